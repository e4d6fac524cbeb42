// orvex-databuild <source data folder> <output folder>
//
// Builds the player's data: creates the global managers with the engine's
// own classes, gives them the settings authored in the source folder and
// writes them into "mainData" in the output folder.
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "Tools/DataBuilder/ProjectSettingsText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
bool ReadTagsAndLayers(const std::filesystem::path& sourceFolder, TagsAndLayers& result)
{
    const std::filesystem::path path = sourceFolder / "ProjectSettings" / "Tags.txt";
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        fprintf(stderr, "orvex-databuild: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::string error;
    if (!ParseTagsAndLayers(text, result, error))
    {
        fprintf(stderr, "orvex-databuild: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

void ApplyTagsAndLayers(const TagsAndLayers& settings, TagManager& tagManager)
{
    for (size_t i = 0; i < settings.tags.size(); ++i)
        tagManager.RegisterTag(TagManager::kFirstUserTag + unsigned(i), settings.tags[i].c_str());
    for (const auto& [index, name] : settings.layers)
        tagManager.RegisterLayer(index, name.c_str());
}

// One manager of each global slot whose class this build has, in slot order.
bool CreateGlobalManagers(const TagsAndLayers& settings, std::vector<Object*>& managers)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            fprintf(stderr, "orvex-databuild: the class %s cannot be created\n", ClassIDToName(classID));
            return false;
        }
        manager->Reset();
        if (classID == TagManager::kClassID)
            ApplyTagsAndLayers(settings, *static_cast<TagManager*>(manager));
        managers.push_back(manager);
    }
    return true;
}

bool WriteMainData(const std::vector<Object*>& managers, const std::filesystem::path& outputFolder)
{
    SerializedFileWriter writer;
    writer.AddObjects(managers);
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    const std::filesystem::path path = outputFolder / kMainDataFileName;
    if (!writer.WriteToFile(path.c_str()))
    {
        fprintf(stderr, "orvex-databuild: cannot write %s\n", path.c_str());
        return false;
    }
    printf("orvex-databuild: wrote %s with %zu managers\n", path.c_str(), managers.size());
    return true;
}

bool BuildPlayerData(const TagsAndLayers& settings, const std::filesystem::path& outputFolder)
{
    std::vector<Object*> managers;
    const bool built = CreateGlobalManagers(settings, managers) && WriteMainData(managers, outputFolder);
    for (Object* manager : managers)
        DeleteObject(manager);
    return built;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: orvex-databuild <source data folder> <output folder>\n");
        return 2;
    }
    TagsAndLayers settings;
    if (!ReadTagsAndLayers(argv[1], settings))
        return 1;

    InitializeRuntime();
    InitializeEngine();
    const bool built = BuildPlayerData(settings, argv[2]);
    CleanupEngine();
    CleanupRuntime();
    return built ? 0 : 1;
}
