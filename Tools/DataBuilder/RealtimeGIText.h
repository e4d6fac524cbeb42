#pragma once

#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Tools/DataBuilder/DescriptionText.h"
#include "Tools/DataBuilder/GIDataWriter.h"

#include <string>
#include <vector>

class EnlightenSceneMapping;

// A scene's real-time GI, its top-level block "RealtimeGI", one entry a line:
//
//   RealtimeGI
//     atlas <size>                   a new lightmap atlas of size x size texels
//     system <side> at <x> <y> [renderer <object path>]
//                                    a system of side x side texels at (x, y) in
//                                    the last atlas; the renderer of the object
//                                    draws it
//     point <x> <y> <z> normal <x> <y> <z>
//                                    an input point of the last system: where
//                                    the GI kit's solve lights its surface; the
//                                    points of a system cover its texels row by
//                                    row, in equal shares in their order
//     probe <x> <y> <z>              a light probe of the scene, lit by the kit
//                                    in real time (all probes form one probe set)
//
// The tool adds the atlases and systems to the scene's GI mapping, makes the
// scene's light probes of the probes, and writes the GI data files of each
// system and of the probe set into the scene's GI folder.
struct RealtimeGISystem
{
    int atlas = 0;
    int side = 0;
    int x = 0;
    int y = 0;
    std::vector<GIKit::InputWorkspaceDebugPoint> points;
    // Empty for none.
    std::string rendererPath;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct RealtimeGIAtlas
{
    int size = 0;
    Hash128 hash;
};

struct RealtimeGIDescription
{
    std::vector<RealtimeGIAtlas> atlases;
    std::vector<RealtimeGISystem> systems;
    std::vector<GIKit::ProbePosition> probes;
    // The probe set's hash, made from the scene's path.
    Hash128 probeSetHash;
};

constexpr const char* kRealtimeGIBlockName = "RealtimeGI";

// The block's systems and probes, their hashes made from the scene's path;
// false with the line's problem for an entry it does not understand, a
// system that does not lie inside its atlas or one without points.
bool ParseRealtimeGI(const ComponentDescription& block, const std::string& scenePath,
                     RealtimeGIDescription& description, std::string& error);

// Appends the atlases and the systems to the mapping, with a renderer record
// for each system whose entry of `renderers` is not 0.
void AddRealtimeGIToMapping(const RealtimeGIDescription& description, const std::vector<InstanceID>& renderers,
                            EnlightenSceneMapping& mapping);

// The input point of each texel of a system: its points in equal shares,
// row by row.
std::vector<int32_t> GetRealtimeGITexelPoints(const RealtimeGISystem& system);

// The six GI data files of every system, and the probe set's core when there
// are probes, in folder (the scene's GI folder).
bool WriteRealtimeGIFiles(const RealtimeGIDescription& description, const std::string& folder);
