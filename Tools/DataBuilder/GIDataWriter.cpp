/*
 * Packs GI data into byte vectors and writes them to files named by a hash. The encoders append
 * values one after another without padding, so the type of each value decides how many bytes it
 * takes. A header builder's result, and payloads from the other encoders, go into
 * EncodeGIKitObject, whose bytes can then go to WriteGIDataFile.
 */
#include "Tools/DataBuilder/GIDataWriter.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GIRuntime/GIDataFiles.h"

#include <cstring>

namespace
{
template<class Value>
void Append(std::vector<uint8_t>& bytes, Value value)
{
    // Copies the value as it lies in memory, so the bytes follow the host's byte order, and Value
    // has to be trivially copyable.
    uint8_t raw[sizeof(Value)];
    std::memcpy(raw, &value, sizeof(Value));
    bytes.insert(bytes.end(), raw, raw + sizeof(Value));
}
} // namespace

std::vector<uint8_t> EncodeGIKitObject(uint32_t kind, size_t headerBytes, const std::vector<uint8_t>& header,
                                       const std::vector<GIDataBlockSource>& blocks)
{
    std::vector<uint8_t> bytes;
    Append(bytes, GIKit::kObjectFileMagic);
    Append(bytes, kind);
    std::vector<uint8_t> fixed(header);
    // Growing fills with zeros and shrinking drops the tail, so the blocks start at the same
    // offset whatever header came in.
    fixed.resize(headerBytes);
    bytes.insert(bytes.end(), fixed.begin(), fixed.end());
    // Each block takes 2 bytes of type, 2 of platform and 4 of size before its payload: 10 payload
    // bytes make 18. No block count is written and nothing is aligned in between.
    for (const GIDataBlockSource& block : blocks)
    {
        Append(bytes, block.type);
        Append(bytes, block.platform);
        Append(bytes, int32_t(block.payload.size()));
        bytes.insert(bytes.end(), block.payload.begin(), block.payload.end());
    }
    return bytes;
}

std::vector<uint8_t> MakeGIKitHeader(const GIKit::Guid& guid)
{
    std::vector<uint8_t> header;
    Append(header, guid.a);
    Append(header, guid.b);
    return header;
}

namespace
{
// The identifier, then two 32-bit values at the offset.
std::vector<uint8_t> MakeHeaderWithPair(const GIKit::Guid& guid, size_t offset, int32_t first, int32_t second)
{
    std::vector<uint8_t> header = MakeGIKitHeader(guid);
    // The offset must not be smaller than the identifier, or this would cut it short; the gap up
    // to the offset becomes zeros.
    header.resize(offset);
    Append(header, first);
    Append(header, second);
    return header;
}
} // namespace

std::vector<uint8_t> MakeSystemCoreHeader(const GIKit::Guid& guid, int32_t outputWidth, int32_t outputHeight)
{
    return MakeHeaderWithPair(guid, GIKit::kSystemCoreOutputWidthOffset, outputWidth, outputHeight);
}

std::vector<uint8_t> MakeProbeSetCoreHeader(const GIKit::Guid& guid, int32_t probeCount, int32_t coefficientCount)
{
    return MakeHeaderWithPair(guid, GIKit::kProbeSetCoreProbeCountOffset, probeCount, coefficientCount);
}

std::vector<uint8_t> EncodeInputPoints(const std::vector<GIKit::InputWorkspaceDebugPoint>& points)
{
    std::vector<uint8_t> bytes;
    Append(bytes, int32_t(points.size()));
    for (const GIKit::InputWorkspaceDebugPoint& point : points)
    {
        for (float value : point.position)
            Append(bytes, value);
        for (float value : point.normal)
            Append(bytes, value);
    }
    return bytes;
}

std::vector<uint8_t> EncodeVisibilityData(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes;
    Append(bytes, int32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> EncodeNormalTexture(int32_t width, int32_t height, const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> bytes;
    Append(bytes, width);
    Append(bytes, height);
    // No texel count is stored or checked, so the caller has to match the size: 2 x 2 takes 16
    // texel bytes, 24 in all.
    bytes.insert(bytes.end(), texels.begin(), texels.end());
    return bytes;
}

std::vector<uint8_t> EncodeChartMap(int32_t width, int32_t height, const std::vector<int32_t>& identifiers)
{
    std::vector<uint8_t> bytes;
    Append(bytes, width);
    Append(bytes, height);
    for (int32_t identifier : identifiers)
        Append(bytes, identifier);
    return bytes;
}

bool WriteGIDataFile(const std::string& folder, const Hash128& hash, const std::string& extension,
                     const std::vector<uint8_t>& bytes)
{
    std::string path = AppendPathName(folder, MakeGIDataFileName(hash, extension.c_str()));
    // The directory comes from the full path, not from folder, because the generated name may hold
    // a subdirectory itself.
    if (!GetFileSystem().CreateDirectoryRecursive(ParentPathName(path).c_str()))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path.c_str());
}
