#pragma once

#include "Runtime/Graphics/Procedural/SubstanceTypes.h"

#include <cstdint>
#include <set>
#include <string>

// Generated images of materials with loading behaviour 4 or 5 kept in the
// download cache: one folder per material hash, one "%u.cache" file per
// output (width, height, the kit's two format bytes, the delivered mip count,
// a reserved byte, the pixel byte count L, then L bytes; little-endian), and
// the download cache's "__info" list of the files.

constexpr size_t kProceduralCacheHeaderSize = 12;

// The 16 hash bytes in decimal without separators.
std::string ProceduralCacheKeyText(const Hash128& hash);
// The cache folder, created when missing; empty when there is no cache or
// the folder cannot be made.
std::string ProceduralCacheKey(const SubstanceData& data);
std::string ProceduralCacheFileName(const SubstanceOutput& output);
// True only when every output with a texture was read; fills the system's
// result map and the set of package UIDs read.
bool ReadProceduralCache(SubstanceData& data, std::set<uint32_t>& cached);
void WriteProceduralCache(SubstanceData& data, SubstanceResultMap& results, const std::set<uint32_t>& cached);
// Reads one file into results[output.texture]; the path through the last argument.
bool ReadProceduralCacheFile(const SubstanceOutput& output, const std::string& folder, SubstanceResultMap& results,
                             std::string& path);
bool WriteProceduralCacheFile(const SubstanceOutput& output, const std::string& folder,
                              const GeneratedTextureData& data, std::string& path);
