#pragma once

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
//     system <side> at <x> <y> radiance <#RRGGBB[AA]> [renderer <object path>]
//                                    a system of side x side texels at (x, y) in
//                                    the last atlas, which the GI kit's solve
//                                    gives that radiance; the renderer of the
//                                    object draws it
//
// The tool adds the atlases and systems to the scene's GI mapping and writes
// each system's GI data files into the scene's GI folder.
struct RealtimeGISystem
{
    int atlas = 0;
    int side = 0;
    int x = 0;
    int y = 0;
    GIRadiance radiance = {};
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
};

constexpr const char* kRealtimeGIBlockName = "RealtimeGI";

// The block's systems, their hashes made from the scene's path; false with the
// line's problem for an entry it does not understand or a system that does
// not lie inside its atlas.
bool ParseRealtimeGI(const ComponentDescription& block, const std::string& scenePath,
                     RealtimeGIDescription& description, std::string& error);

// Appends the atlases and the systems to the mapping, with a renderer record
// for each system whose entry of `renderers` is not 0.
void AddRealtimeGIToMapping(const RealtimeGIDescription& description, const std::vector<InstanceID>& renderers,
                            EnlightenSceneMapping& mapping);

// The six GI data files of every system, in folder (the scene's GI folder).
bool WriteRealtimeGIFiles(const RealtimeGIDescription& description, const std::string& folder);
