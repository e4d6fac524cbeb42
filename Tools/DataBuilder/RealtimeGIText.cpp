#include "Tools/DataBuilder/RealtimeGIText.h"

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"
#include "Tools/DataBuilder/SourceText.h"

#include <sstream>

namespace
{
// Stable across builds: the scene's path, what the hash is of and its index.
Hash128 MakeRealtimeGIHash(const std::string& scenePath, const char* kind, size_t index)
{
    const std::string key = scenePath + ":" + kind + ":" + std::to_string(index);
    GIKit::Guid words;
    SpookyHash128(key.data(), key.size(), &words.a, &words.b);
    return GuidToHash(words);
}

std::string LinePrefix(const FieldLine& line)
{
    return (line.file.empty() ? std::string() : line.file + ": ") + "line " + std::to_string(line.line) + ": ";
}

bool ParseSystem(std::istringstream& words, int atlasSize, RealtimeGISystem& system, std::string& problem)
{
    std::string at, radianceWord, colour;
    if (!(words >> system.side >> at >> system.x >> system.y >> radianceWord >> colour) || at != "at" ||
        radianceWord != "radiance" || !ParseHexColor(colour, system.radiance.data()))
    {
        problem = "a system is 'system <side> at <x> <y> radiance <#RRGGBB[AA]> [renderer <object path>]'";
        return false;
    }
    std::string rendererWord;
    if (words >> rendererWord)
    {
        system.rendererPath = RestOfLine(words);
        if (rendererWord != "renderer" || system.rendererPath.empty())
        {
            problem = "after the radiance only 'renderer <object path>'";
            return false;
        }
    }
    if (system.side < 2 || system.x < 0 || system.y < 0 || system.x + system.side > atlasSize ||
        system.y + system.side > atlasSize)
    {
        problem = "the system does not lie inside its atlas of " + std::to_string(atlasSize) + " texels";
        return false;
    }
    return true;
}
} // namespace

bool ParseRealtimeGI(const ComponentDescription& block, const std::string& scenePath,
                     RealtimeGIDescription& description, std::string& error)
{
    for (const FieldLine& line : block.fields)
    {
        std::istringstream words(line.text);
        std::string entry, problem;
        words >> entry;
        if (entry == "atlas")
        {
            int size = 0;
            if (!(words >> size) || size < 2)
                problem = "an atlas is 'atlas <size>', 2 texels or more";
            else
                description.atlases.push_back(
                    {size, MakeRealtimeGIHash(scenePath, "atlas", description.atlases.size())});
        }
        else if (entry == "system")
        {
            RealtimeGISystem system;
            if (description.atlases.empty())
                problem = "a system comes after its atlas";
            else if (ParseSystem(words, description.atlases.back().size, system, problem))
            {
                const size_t index = description.systems.size();
                system.atlas = int(description.atlases.size()) - 1;
                system.inputSystemHash = MakeRealtimeGIHash(scenePath, "input", index);
                system.radiositySystemHash = MakeRealtimeGIHash(scenePath, "radiosity", index);
                description.systems.push_back(system);
            }
        }
        else
            problem = "a RealtimeGI entry is 'atlas' or 'system', not '" + entry + "'";
        if (!problem.empty())
        {
            error = LinePrefix(line) + problem;
            return false;
        }
    }
    for (size_t atlas = 0; atlas < description.atlases.size(); ++atlas)
    {
        bool used = false;
        for (const RealtimeGISystem& system : description.systems)
            used |= system.atlas == int(atlas);
        if (!used)
        {
            error = LinePrefix(block.fields.empty() ? FieldLine{} : block.fields.front()) + "atlas " +
                    std::to_string(atlas) + " has no system";
            return false;
        }
    }
    return true;
}

void AddRealtimeGIToMapping(const RealtimeGIDescription& description, const std::vector<InstanceID>& renderers,
                            EnlightenSceneMapping& mapping)
{
    const int firstAtlas = int(mapping.GetSystemAtlases().size());
    for (const RealtimeGIAtlas& atlas : description.atlases)
        mapping.GetSystemAtlases().push_back({atlas.size, atlas.hash, -1});
    for (size_t i = 0; i < description.systems.size(); ++i)
    {
        const RealtimeGISystem& system = description.systems[i];
        EnlightenSystemAtlasInformation& atlas = mapping.GetSystemAtlases()[size_t(firstAtlas + system.atlas)];
        if (atlas.firstSystemId < 0)
            atlas.firstSystemId = int32_t(mapping.GetSystems().size());
        EnlightenSystemInformation record;
        record.atlasIndex = firstAtlas + system.atlas;
        record.atlasOffsetX = system.x;
        record.atlasOffsetY = system.y;
        record.inputSystemHash = system.inputSystemHash;
        record.radiositySystemHash = system.radiositySystemHash;
        record.rendererIndex = uint32_t(mapping.GetRenderers().size());
        if (renderers[i] != InstanceID(0))
        {
            // The renderer's realtime lightmap UVs cover the system's rectangle.
            mapping.GetRenderers().push_back(
                {PPtr<Object>(renderers[i]), Vector4f(1, 1, 0, 0), int32_t(mapping.GetSystems().size()), {}});
            record.rendererSize = 1;
        }
        mapping.GetSystems().push_back(record);
    }
}

bool WriteRealtimeGIFiles(const RealtimeGIDescription& description, const std::string& folder)
{
    for (const RealtimeGISystem& system : description.systems)
    {
        const GIKit::Guid guid = HashToGuid(system.inputSystemHash);
        const Hash128& hash = system.radiositySystemHash;
        // The kit's own blocks carry nothing the stand-in solve reads; the
        // core's first block gives the system its albedo size.
        const std::vector<GIDataBlockSource> workspaceBlocks(6, {1, 5, std::vector<uint8_t>(8, 0)});
        const std::vector<GIDataBlockSource> coreBlocks = {{1, 5, std::vector<uint8_t>(16, 0)}, {2, 5, {}}, {3, 5, {}}};
        const std::vector<GIDataBlockSource> materialBlocks = {{1, 5, {0}}, {2, 5, {0}}};
        if (!WriteGIDataFile(folder, hash, GetGIPlatformExtension(kInputWorkspaceExtension),
                             EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader(guid), workspaceBlocks)) ||
            !WriteGIDataFile(folder, hash, kVisibilityExtension, EncodeVisibilityData({0})) ||
            !WriteGIDataFile(folder, hash, GetGIPlatformExtension(kSystemCoreExtension),
                             EncodeGIKitObject<GIKit::RadSystemCore>(
                                 MakeSystemCoreHeader(guid, system.side, system.side, system.radiance), coreBlocks)) ||
            !WriteGIDataFile(
                folder, hash, kAlbedoWorkspaceExtension,
                EncodeGIKitObject<GIKit::TextureAlbedoWorkspaceMaterialData>(MakeGIKitHeader(guid), materialBlocks)) ||
            !WriteGIDataFile(folder, hash, kNormalTextureExtension, EncodeNormalTexture(1, 1, {128, 128, 255, 255})) ||
            !WriteGIDataFile(folder, hash, kChartMapExtension, EncodeChartMap(1, 1, {0})))
            return false;
    }
    return true;
}
