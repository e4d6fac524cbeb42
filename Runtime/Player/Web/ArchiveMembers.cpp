/*
 * Turns the name of an archive's source into an "archive:/" path and routes each member under such
 * a path to the system that will open it, chosen by the extension of its file name.
 */
#include "Runtime/Player/Web/ArchiveMembers.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

std::string GetArchiveRootPath(std::string_view sourceName)
{
    return "archive:/" + GetArchiveFolderName(sourceName);
}

std::string GetArchiveFolderName(std::string_view sourceName)
{
    if (sourceName.starts_with("CustomAssetBundle") || sourceName.starts_with("CAB"))
        return std::string(sourceName) + "/";
    // "BuildPlayer-Level1.sharedAssets" becomes "BuildPlayer-Level1/".
    if (sourceName.starts_with("BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(sourceName)) + "/";
    return std::string();
}

bool IsSerializedFileExtension(std::string_view fileName)
{
    const std::string extension = GetPathNameExtension(fileName);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

void RegisterArchiveMember(const std::string& archivePath, const std::string& location)
{
    // Just the last component is tested, so a dot in a folder name is not taken for an extension.
    if (IsSerializedFileExtension(GetLastPathNameComponent(archivePath)))
    {
        if (PersistentManager* files = GetPersistentManager())
            files->SetPathRedirect(archivePath.c_str(), location.c_str());
        return;
    }
    GetArchiveFileSystem().AddRedirect(archivePath.c_str(), location.c_str());
}
