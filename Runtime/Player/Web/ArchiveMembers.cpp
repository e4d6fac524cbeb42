#include "Runtime/Player/Web/ArchiveMembers.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

bool IsSerializedFileExtension(std::string_view fileName)
{
    const std::string extension = GetPathNameExtension(fileName);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

void RegisterArchiveMember(const std::string& archivePath, const std::string& location)
{
    if (IsSerializedFileExtension(GetLastPathNameComponent(archivePath)))
    {
        if (PersistentManager* files = GetPersistentManager())
            files->SetPathRedirect(archivePath.c_str(), location.c_str());
        return;
    }
    GetArchiveFileSystem().AddRedirect(archivePath.c_str(), location.c_str());
}
