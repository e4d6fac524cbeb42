#pragma once

#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Core/Hash/Hash128.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the GI data files of a scene's systems and probe sets, laid out as
// the GI runtime reads them (Runtime/GIRuntime/GIDataFiles.h).

// One data block of a kit object file.
struct GIDataBlockSource
{
    uint16_t type = 0;
    uint16_t platform = 0;
    std::vector<uint8_t> payload;
};

// The file bytes of a kit object: magic, kind number, the fixed header (cut
// or padded with zeros to the kind's size) and the blocks in order.
std::vector<uint8_t> EncodeGIKitObject(uint32_t kind, size_t headerBytes, const std::vector<uint8_t>& header,
                                       const std::vector<GIDataBlockSource>& blocks);

template<class Object>
std::vector<uint8_t> EncodeGIKitObject(const std::vector<uint8_t>& header, const std::vector<GIDataBlockSource>& blocks)
{
    return EncodeGIKitObject(Object::kKind, Object::kHeaderBytes, header, blocks);
}

// A fixed header that starts with the identifier.
std::vector<uint8_t> MakeGIKitHeader(const GIKit::Guid& guid);
// A system core's header: identifier and output size.
std::vector<uint8_t> MakeSystemCoreHeader(const GIKit::Guid& guid, int32_t outputWidth, int32_t outputHeight);
// A probe set core's header: identifier, probe count and the coefficients
// per channel its data provides.
std::vector<uint8_t> MakeProbeSetCoreHeader(const GIKit::Guid& guid, int32_t probeCount, int32_t coefficientCount);

// An input workspace's first block: the count, then each point.
std::vector<uint8_t> EncodeInputPoints(const std::vector<GIKit::InputWorkspaceDebugPoint>& points);
// The bytes of the values as they lie in memory: a system core's first block
// from its texels' input points, a probe set core's from its probe positions.
template<class Value>
std::vector<uint8_t> EncodeValues(const std::vector<Value>& values)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(bytes, bytes + values.size() * sizeof(Value));
}

std::vector<uint8_t> EncodeVisibilityData(const std::vector<uint8_t>& data);
// texels: width x height x 4 bytes.
std::vector<uint8_t> EncodeNormalTexture(int32_t width, int32_t height, const std::vector<uint8_t>& texels);
std::vector<uint8_t> EncodeChartMap(int32_t width, int32_t height, const std::vector<int32_t>& identifiers);

// Writes folder/<relative name of the hash and extension>, creating its
// directory; extension is the full one ("rsc.neo" for a system core).
bool WriteGIDataFile(const std::string& folder, const Hash128& hash, const std::string& extension,
                     const std::vector<uint8_t>& bytes);
