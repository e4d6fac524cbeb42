/*
 * Turns a RealtimeGI text block into a description, and that into scene mapping records and GI
 * data files. The order of the entries carries meaning: a system joins the last atlas, a point
 * joins the last system, and hashes are made from the scene path and list positions.
 * ParseRealtimeGI has to succeed first, since the later steps build on its checks that each system
 * has a point and each atlas a system. The mapping and the files use the same hashes from the
 * description, which ties one to the other.
 */
#include "Tools/DataBuilder/RealtimeGIText.h"

#include "Platform/GI/GIKitUpdateManager.h"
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
    // Scene path "S", kind "input" and index 2 give the key "S:input:2". Inserting an entry ahead
    // of others shifts their indexes and so changes their hashes.
    const std::string key = scenePath + ":" + kind + ":" + std::to_string(index);
    GIKit::Guid words;
    SpookyHash128(key.data(), key.size(), &words.a, &words.b);
    return GuidToHash(words);
}

std::string LinePrefix(const FieldLine& line)
{
    return (line.file.empty() ? std::string() : line.file + ": ") + "line " + std::to_string(line.line) + ": ";
}

// Reads what follows the word "system", which the caller has already taken from the stream. The
// caller also fills in the atlas index and the hashes.
bool ParseSystem(std::istringstream& words, int atlasSize, RealtimeGISystem& system, std::string& problem)
{
    std::string at;
    if (!(words >> system.side >> at >> system.x >> system.y) || at != "at")
    {
        problem = "a system is 'system <side> at <x> <y> [renderer <object path>]'";
        return false;
    }
    std::string rendererWord;
    if (words >> rendererWord)
    {
        // The path is the rest of the line rather than one word, so object names in it may contain
        // spaces.
        system.rendererPath = RestOfLine(words);
        if (rendererWord != "renderer" || system.rendererPath.empty())
        {
            problem = "after the system's place only 'renderer <object path>'";
            return false;
        }
    }
    // The rectangle may touch the atlas's edge: in an atlas of 8, side 4 at x 4 ends at 8 and
    // fits, while x 5 ends at 9 and is refused.
    if (system.side < 2 || system.x < 0 || system.y < 0 || system.x + system.side > atlasSize ||
        system.y + system.side > atlasSize)
    {
        problem = "the system does not lie inside its atlas of " + std::to_string(atlasSize) + " texels";
        return false;
    }
    return true;
}

bool ParseVector(std::istringstream& words, float (&vector)[3])
{
    return bool(words >> vector[0] >> vector[1] >> vector[2]);
}

// Extraction skips white space first, so trailing blanks still count as the end and only a further
// word does not.
bool AtLineEnd(std::istringstream& words)
{
    std::string rest;
    return !(words >> rest);
}

// Answers one message for a missing number, a wrong keyword or surplus words alike, as it shows
// the whole form of the entry.
bool ParsePoint(std::istringstream& words, GIKit::InputWorkspaceDebugPoint& point, std::string& problem)
{
    std::string normalWord;
    if (!ParseVector(words, point.position) || !(words >> normalWord) || normalWord != "normal" ||
        !ParseVector(words, point.normal) || !AtLineEnd(words))
    {
        problem = "a point is 'point <x> <y> <z> normal <x> <y> <z>'";
        return false;
    }
    return true;
}

bool ParseProbe(std::istringstream& words, GIKit::ProbePosition& probe, std::string& problem)
{
    if (!ParseVector(words, probe.position) || !AtLineEnd(words))
    {
        problem = "a probe is 'probe <x> <y> <z>'";
        return false;
    }
    return true;
}
} // namespace

bool ParseRealtimeGI(const ComponentDescription& block, const std::string& scenePath,
                     RealtimeGIDescription& description, std::string& error)
{
    // Stops at the first problem. The description then still holds the entries of the earlier
    // lines, so it is only meant for use after a true result.
    for (const FieldLine& line : block.fields)
    {
        std::istringstream words(line.text);
        std::string entry, problem;
        words >> entry;
        if (entry == "atlas")
        {
            // The hash takes the list's size before the push, so the first atlas has index 0.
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
                // Counts systems through all atlases, not within one, so that two systems of a
                // scene never share a hash key.
                const size_t index = description.systems.size();
                system.atlas = int(description.atlases.size()) - 1;
                system.inputSystemHash = MakeRealtimeGIHash(scenePath, "input", index);
                system.radiositySystemHash = MakeRealtimeGIHash(scenePath, "radiosity", index);
                description.systems.push_back(system);
            }
        }
        else if (entry == "point")
        {
            GIKit::InputWorkspaceDebugPoint point;
            if (description.systems.empty())
                problem = "a point comes after its system";
            else if (ParsePoint(words, point, problem))
                description.systems.back().points.push_back(point);
        }
        else if (entry == "probe")
        {
            GIKit::ProbePosition probe;
            if (ParseProbe(words, probe, problem))
                description.probes.push_back(probe);
        }
        else
            problem = "a RealtimeGI entry is 'atlas', 'system', 'point' or 'probe', not '" + entry + "'";
        if (!problem.empty())
        {
            error = LinePrefix(line) + problem;
            return false;
        }
    }
    // The two checks below concern the block as a whole, so their messages point to its first
    // line. A block without entries passes them, as it has neither systems nor atlases.
    const FieldLine blockLine = block.fields.empty() ? FieldLine{} : block.fields.front();
    for (size_t system = 0; system < description.systems.size(); ++system)
    {
        if (description.systems[system].points.empty())
        {
            error = LinePrefix(blockLine) + "system " + std::to_string(system) + " has no point";
            return false;
        }
    }
    // All probes form one set, hence the fixed index 0. The hash is set even when there are no
    // probes.
    description.probeSetHash = MakeRealtimeGIHash(scenePath, "probes", 0);
    for (size_t atlas = 0; atlas < description.atlases.size(); ++atlas)
    {
        // An atlas without a system would keep the firstSystemId of -1 that AddRealtimeGIToMapping
        // starts it with.
        bool used = false;
        for (const RealtimeGISystem& system : description.systems)
            used |= system.atlas == int(atlas);
        if (!used)
        {
            error = LinePrefix(blockLine) + "atlas " + std::to_string(atlas) + " has no system";
            return false;
        }
    }
    return true;
}

// renderers runs parallel to description.systems: one entry per system, with 0 where the system
// has no renderer. The mapping may already hold records; the new indexes continue after them.
void AddRealtimeGIToMapping(const RealtimeGIDescription& description, const std::vector<InstanceID>& renderers,
                            EnlightenSceneMapping& mapping)
{
    // Taken before the atlases are appended, it turns the description's indexes into the
    // mapping's: with 3 atlases already there, atlas 1 of the description becomes atlas 4.
    const int firstAtlas = int(mapping.GetSystemAtlases().size());
    for (const RealtimeGIAtlas& atlas : description.atlases)
        mapping.GetSystemAtlases().push_back({atlas.size, atlas.hash, -1});
    for (size_t i = 0; i < description.systems.size(); ++i)
    {
        const RealtimeGISystem& system = description.systems[i];
        // The reference stays valid through the loop body because atlases are only appended in the
        // loop above.
        EnlightenSystemAtlasInformation& atlas = mapping.GetSystemAtlases()[size_t(firstAtlas + system.atlas)];
        // A system always joins the last atlas, so the systems of one atlas lie next to each
        // other, and the first one met here has the lowest ID.
        if (atlas.firstSystemId < 0)
            atlas.firstSystemId = int32_t(mapping.GetSystems().size());
        EnlightenSystemInformation record;
        record.atlasIndex = firstAtlas + system.atlas;
        record.atlasOffsetX = system.x;
        record.atlasOffsetY = system.y;
        record.inputSystemHash = system.inputSystemHash;
        record.radiositySystemHash = system.radiositySystemHash;
        // Both this index and the system ID in the renderer record are list sizes read before the
        // matching push, so each names the record about to be added. Pushing the system earlier
        // would make the renderer point one system too far.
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

// With side 2 and 2 points the 4 texels get points 0 0 1 1; with 3 points they get 0 0 1 2.
// Multiplying before dividing spreads the remainder, and the result stays below the number of
// points.
std::vector<int32_t> GetRealtimeGITexelPoints(const RealtimeGISystem& system)
{
    const size_t texels = size_t(system.side) * size_t(system.side);
    std::vector<int32_t> points(texels);
    for (size_t texel = 0; texel < texels; ++texel)
        points[texel] = int32_t(texel * system.points.size() / texels);
    return points;
}

// Stops at the first file that fails, leaving those already written in the folder. A system's
// files all go under its radiosity hash, while the GUID in their kit headers comes from its input
// hash.
bool WriteRealtimeGIFiles(const RealtimeGIDescription& description, const std::string& folder)
{
    for (const RealtimeGISystem& system : description.systems)
    {
        const GIKit::Guid guid = HashToGuid(system.inputSystemHash);
        const Hash128& hash = system.radiositySystemHash;
        // Of the kit's blocks the solve reads the workspace's points and the
        // core's texel points; the core's first block also gives the system
        // its albedo size.
        std::vector<GIDataBlockSource> workspaceBlocks(6, {1, 5, std::vector<uint8_t>(8, 0)});
        // The points replace the first block's payload; the other five keep their eight zero
        // bytes.
        workspaceBlocks[0].payload = EncodeInputPoints(system.points);
        const std::vector<GIDataBlockSource> coreBlocks = {
            {1, 5, EncodeValues(GetRealtimeGITexelPoints(system))}, {2, 5, {}}, {3, 5, {}}};
        const std::vector<GIDataBlockSource> materialBlocks = {{1, 5, {0}}, {2, 5, {0}}};
        if (!WriteGIDataFile(folder, hash, GetGIPlatformExtension(kInputWorkspaceExtension),
                             EncodeGIKitObject<GIKit::InputWorkspace>(MakeGIKitHeader(guid), workspaceBlocks)) ||
            !WriteGIDataFile(folder, hash, kVisibilityExtension, EncodeVisibilityData({0})) ||
            !WriteGIDataFile(folder, hash, GetGIPlatformExtension(kSystemCoreExtension),
                             EncodeGIKitObject<GIKit::RadSystemCore>(
                                 MakeSystemCoreHeader(guid, system.side, system.side), coreBlocks)) ||
            !WriteGIDataFile(
                folder, hash, kAlbedoWorkspaceExtension,
                EncodeGIKitObject<GIKit::TextureAlbedoWorkspaceMaterialData>(MakeGIKitHeader(guid), materialBlocks)) ||
            !WriteGIDataFile(folder, hash, kNormalTextureExtension, EncodeNormalTexture(1, 1, {128, 128, 255, 255})) ||
            !WriteGIDataFile(folder, hash, kChartMapExtension, EncodeChartMap(1, 1, {0})))
            return false;
    }
    // Without probes no probe set file is written, although the description has a hash for it.
    if (description.probes.empty())
        return true;
    // As with the workspace, only the first block carries data, here the probe positions.
    std::vector<GIDataBlockSource> probeBlocks(5, {1, 5, {}});
    probeBlocks[0].payload = EncodeValues(description.probes);
    return WriteGIDataFile(
        folder, description.probeSetHash, GetGIPlatformExtension(kProbeSetCoreExtension),
        EncodeGIKitObject<GIKit::RadProbeSetCore>(MakeProbeSetCoreHeader(HashToGuid(description.probeSetHash),
                                                                         int32_t(description.probes.size()),
                                                                         GIKit::ProbeSet::kCoefficientsPerChannel),
                                                  probeBlocks));
}
