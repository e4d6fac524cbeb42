#include "Runtime/Mesh/PackedBitVector.h"

#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
constexpr int kMaxBitSize = 32;

uint64_t ByteCount(uint64_t items, uint32_t bits)
{
    return (items * bits + 7) / 8;
}

uint64_t MaxCode(uint32_t bits)
{
    return (uint64_t(1) << bits) - 1;
}

class BitWriter
{
public:
    BitWriter(dynamic_array<uint8_t>& bytes, uint32_t bits) : m_Bytes(bytes), m_Bits(bits) {}

    void Write(uint64_t code)
    {
        for (uint32_t written = 0; written < m_Bits;)
        {
            const uint32_t bitInByte = uint32_t(m_Position % 8);
            const uint32_t take = std::min(m_Bits - written, 8 - bitInByte);
            const uint64_t part = (code >> written) & ((1u << take) - 1);
            m_Bytes[size_t(m_Position / 8)] |= uint8_t(part << bitInByte);
            written += take;
            m_Position += take;
        }
    }

private:
    dynamic_array<uint8_t>& m_Bytes;
    uint32_t m_Bits;
    uint64_t m_Position = 0;
};

class BitReader
{
public:
    BitReader(const dynamic_array<uint8_t>& bytes, uint32_t bits, uint64_t firstItem)
        : m_Bytes(bytes), m_Bits(bits), m_Position(firstItem * bits)
    {
    }

    uint32_t Read()
    {
        uint64_t code = 0;
        for (uint32_t read = 0; read < m_Bits;)
        {
            const uint32_t bitInByte = uint32_t(m_Position % 8);
            const uint32_t take = std::min(m_Bits - read, 8 - bitInByte);
            const uint64_t part = (m_Bytes[size_t(m_Position / 8)] >> bitInByte) & ((1u << take) - 1);
            code |= part << read;
            read += take;
            m_Position += take;
        }
        return uint32_t(code);
    }

private:
    const dynamic_array<uint8_t>& m_Bytes;
    uint32_t m_Bits;
    uint64_t m_Position;
};

template<class T>
void EncodeIntsImpl(PackedIntVector& vector, const T* source, uint32_t count)
{
    const uint32_t largest = count == 0 ? 0 : uint32_t(*std::max_element(source, source + count));
    vector.m_BitSize = uint8_t(largest == 0 ? 0 : std::bit_width(largest));
    vector.m_NumItems = count;
    vector.m_Data.clear();
    vector.m_Data.resize(size_t(ByteCount(count, vector.m_BitSize)), 0);
    BitWriter writer(vector.m_Data, vector.m_BitSize);
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(source[i]);
}

template<class T>
bool DecodeIntsImpl(const PackedIntVector& vector, T* destination)
{
    if (!vector.IsConsistent())
        return false;
    BitReader reader(vector.m_Data, vector.m_BitSize, 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        destination[i] = T(reader.Read());
    return true;
}
} // namespace

bool PackedBitVector::IsConsistent() const
{
    return m_BitSize <= kMaxBitSize && m_Data.size() == ByteCount(m_NumItems, m_BitSize);
}

bool PackedIntVector::IsConsistent() const
{
    return m_BitSize <= kMaxBitSize && m_Data.size() == ByteCount(m_NumItems, m_BitSize);
}

template<class TransferFunction>
void PackedBitVector::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template<class TransferFunction>
void PackedIntVector::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

INSTANTIATE_OBJECT_SERIALIZE(PackedBitVector)
INSTANTIATE_OBJECT_SERIALIZE(PackedIntVector)

void EncodeFloats(PackedBitVector& vector, const float* source, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t chunkCount, int bitSize, bool adjustBitSize)
{
    auto valueAt = [&](uint32_t chunk, uint32_t item) {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(source) +
                                              size_t(chunk) * chunkStride)[item];
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (uint32_t item = 0; item < itemsPerChunk; ++item)
        {
            minimum = std::min(minimum, valueAt(chunk, item));
            maximum = std::max(maximum, valueAt(chunk, item));
        }
    }
    vector.m_NumItems = itemsPerChunk * chunkCount;
    vector.m_Range = maximum - minimum;
    vector.m_Start = minimum;
    if (adjustBitSize && vector.m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(vector.m_Range)));
    // A requested size that the adjustment drives below zero packs nothing.
    bitSize = std::clamp(bitSize, 0, kMaxBitSize);
    if (maximum == minimum)
        bitSize = 0;
    vector.m_BitSize = uint8_t(bitSize);
    vector.m_Data.clear();
    vector.m_Data.resize(size_t(ByteCount(vector.m_NumItems, vector.m_BitSize)), 0);
    if (bitSize == 0)
        return;
    const double scale = double(MaxCode(uint32_t(bitSize)));
    BitWriter writer(vector.m_Data, uint32_t(bitSize));
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (uint32_t item = 0; item < itemsPerChunk; ++item)
        {
            const double t = vector.m_Range > 0.0f
                                 ? std::clamp((valueAt(chunk, item) - vector.m_Start) / vector.m_Range, 0.0f, 1.0f)
                                 : 0.0;
            writer.Write(uint64_t(scale * t + 0.5));
        }
    }
}

bool DecodeFloats(const PackedBitVector& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t firstItem, int64_t chunkCount)
{
    if (!vector.IsConsistent() || itemsPerChunk == 0)
        return false;
    if (chunkCount < 0)
        chunkCount = vector.m_NumItems / itemsPerChunk;
    if (uint64_t(firstItem) + uint64_t(chunkCount) * itemsPerChunk > vector.m_NumItems)
        return false;
    const uint32_t bits = vector.m_BitSize;
    const double scale = bits == 0 ? double(vector.m_Range) : double(vector.m_Range) / double(MaxCode(bits));
    BitReader reader(vector.m_Data, bits, firstItem);
    uint8_t* chunk = reinterpret_cast<uint8_t*>(destination);
    for (int64_t c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        float* values = reinterpret_cast<float*>(chunk);
        for (uint32_t item = 0; item < itemsPerChunk; ++item)
            values[item] = float(double(reader.Read()) * scale + double(vector.m_Start));
    }
    return true;
}

void EncodeInts(PackedIntVector& vector, const uint32_t* source, uint32_t count)
{
    EncodeIntsImpl(vector, source, count);
}

void EncodeInts(PackedIntVector& vector, const uint16_t* source, uint32_t count)
{
    EncodeIntsImpl(vector, source, count);
}

bool DecodeInts(const PackedIntVector& vector, uint32_t* destination)
{
    return DecodeIntsImpl(vector, destination);
}

bool DecodeInts(const PackedIntVector& vector, uint16_t* destination)
{
    return DecodeIntsImpl(vector, destination);
}
