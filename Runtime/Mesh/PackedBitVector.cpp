/*
 * Packs arrays of floats, integers and quaternions into tight bit streams and unpacks them again.
 * Floats become codes spread evenly over the range from their minimum to their maximum, integers
 * use the width of the largest value, and quaternions take a fixed 32 bits. The encoders size and
 * zero the byte array before writing, because codes are ORed into it, lowest bit first. The
 * decoders check the array's size before reading and return false, with the destination untouched,
 * if it does not fit the item count.
 */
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

// Rounds up to whole bytes: 3 items of 5 bits are 15 bits and take 2 bytes. The 64-bit product
// holds even the largest item count at 32 bits.
uint64_t ByteCount(uint64_t items, uint32_t bits)
{
    return (items * bits + 7) / 8;
}

// The shift is done in 64 bits because a width of 32 is allowed, and shifting a 32-bit value that
// far is undefined.
uint64_t MaxCode(uint32_t bits)
{
    return (uint64_t(1) << bits) - 1;
}

class BitWriter
{
public:
    BitWriter(dynamic_array<uint8_t>& bytes, uint32_t bits) : m_Bytes(bytes), m_Bits(bits) {}

    // Splits a code at byte borders. The 5-bit code 22 (binary 10110) written at bit 6 puts its
    // low bits 10 at the top of that byte and 101 at the bottom of the next. With a width of zero
    // nothing is touched, so the empty array is never indexed.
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
    // Items have equal width, so reading can start at any of them: item 5 of 6 bits begins at bit
    // 30.
    BitReader(const dynamic_array<uint8_t>& bytes, uint32_t bits, uint64_t firstItem)
        : m_Bytes(bytes), m_Bits(bits), m_Position(firstItem * bits)
    {
    }

    // Mirrors BitWriter::Write, collecting the low bits first. A width of zero yields 0 without
    // reading a byte.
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
    // A largest value of 5 gives 3 bits. If all values are zero the width is 0 and no bytes are
    // stored; the item count alone brings the zeros back.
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
    // BitReader does no bounds check of its own, so the size must be proved here. The destination
    // needs room for m_NumItems values.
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
    // The order of these transfers is the stored layout, so reordering them would misread existing
    // data. The aligns follow the byte array and the single-byte width, which can end off a
    // boundary.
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

template<class TransferFunction>
void PackedQuatVector::Serialize(TransferFunction& transfer)
{
    // No width is stored, since each quaternion takes the same 32 bits.
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

INSTANTIATE_OBJECT_SERIALIZE(PackedBitVector)
INSTANTIATE_OBJECT_SERIALIZE(PackedIntVector)
INSTANTIATE_OBJECT_SERIALIZE(PackedQuatVector)

void EncodeFloats(PackedBitVector& vector, const float* source, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t chunkCount, int bitSize, bool adjustBitSize)
{
    // The stride counts bytes between chunk starts, so a channel can be read straight out of
    // interleaved vertices.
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
    // With adjustment the requested size acts as a number of fraction bits, and the range adds or
    // removes bits. A request of 8 becomes 12 for a range of 10 and 5 for a range of 0.1.
    if (adjustBitSize && vector.m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(vector.m_Range)));
    // A requested size that the adjustment drives below zero packs nothing.
    bitSize = std::clamp(bitSize, 0, kMaxBitSize);
    // Equal values need no codes, as m_Start alone restores them.
    if (maximum == minimum)
        bitSize = 0;
    vector.m_BitSize = uint8_t(bitSize);
    vector.m_Data.clear();
    vector.m_Data.resize(size_t(ByteCount(vector.m_NumItems, vector.m_BitSize)), 0);
    if (bitSize == 0)
        return;
    // A double is needed because a float cannot hold the larger codes of a 32-bit width exactly.
    const double scale = double(MaxCode(uint32_t(bitSize)));
    BitWriter writer(vector.m_Data, uint32_t(bitSize));
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (uint32_t item = 0; item < itemsPerChunk; ++item)
        {
            const double t = vector.m_Range > 0.0f
                                 ? std::clamp((valueAt(chunk, item) - vector.m_Start) / vector.m_Range, 0.0f, 1.0f)
                                 : 0.0;
            // Adding a half rounds to the nearest code. With 8 bits over -1 to 1, the value 0
            // scales to 127.5 and is stored as 128, which decodes to about 0.004.
            writer.Write(uint64_t(scale * t + 0.5));
        }
    }
}

bool DecodeFloats(const PackedBitVector& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t firstItem, int64_t chunkCount)
{
    if (!vector.IsConsistent() || itemsPerChunk == 0)
        return false;
    // A negative count asks for as many whole chunks as the entire vector holds, whatever
    // firstItem is: 12 items in chunks of 3 give 4.
    if (chunkCount < 0)
        chunkCount = vector.m_NumItems / itemsPerChunk;
    // firstItem counts single floats, not chunks.
    if (uint64_t(firstItem) + uint64_t(chunkCount) * itemsPerChunk > vector.m_NumItems)
        return false;
    const uint32_t bits = vector.m_BitSize;
    // At zero bits the highest code is 0, and dividing by it would spoil the result; any finite
    // scale works there, as each code reads as 0 and gives m_Start.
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

namespace
{
constexpr uint32_t kQuatLargestBits = 3;

// The component after the largest gets 9 bits, the other two 10.
uint32_t QuatComponentBits(int component, int largest)
{
    // The index wraps round: if w is the largest, x gets 9 bits while y and z get 10.
    return component == (largest + 1) % 4 ? 9 : 10;
}
} // namespace

void EncodeQuaternions(PackedQuatVector& vector, const Quaternionf* source, uint32_t count)
{
    vector.m_NumItems = count;
    vector.m_Data.clear();
    // Three bits of head plus 9, 10 and 10 for the other components make exactly 4 bytes.
    vector.m_Data.resize(size_t(count) * 4, 0);
    // Codes of three widths follow one another.
    uint64_t position = 0;
    auto write = [&](uint64_t code, uint32_t bits) {
        for (uint32_t b = 0; b < bits; ++b, ++position)
        {
            if (code >> b & 1)
                vector.m_Data[size_t(position / 8)] |= uint8_t(1u << (position % 8));
        }
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const float q[4] = {source[i].x, source[i].y, source[i].z, source[i].w};
        const float a[4] = {std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2]), std::fabs(q[3])};
        // Ties go to the lower index, so four equal components pick x.
        int largest = 0;
        if (a[3] > std::max({a[2], a[1], a[0]}))
            largest = 3;
        else if (a[2] > std::max(a[1], a[0]))
            largest = 2;
        else if (a[1] > a[0])
            largest = 1;
        // The low two bits name the largest component and the third holds its sign. Its size is
        // not stored: the decoder derives it from unit length, so the input must be normalized.
        write(uint32_t(largest) + (q[largest] < 0.0f ? 4 : 0), kQuatLargestBits);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = QuatComponentBits(k, largest);
            // Maps -1 to 1 onto 0 to 1. The conversion below drops the fraction, so 0 in 10 bits
            // scales to 511.5, is stored as 511 and decodes to about -0.001.
            const float t = std::clamp((q[k] + 1.0f) / 2.0f, 0.0f, 1.0f);
            write(uint32_t(float(MaxCode(bits)) * t), bits);
        }
    }
}

bool DecodeQuaternions(const PackedQuatVector& vector, Quaternionf* destination)
{
    if (!vector.IsConsistent())
        return false;
    uint64_t position = 0;
    auto read = [&](uint32_t bits) {
        uint32_t code = 0;
        for (uint32_t b = 0; b < bits; ++b, ++position)
            code |= uint32_t(vector.m_Data[size_t(position / 8)] >> (position % 8) & 1) << b;
        return code;
    };
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        const uint32_t head = read(kQuatLargestBits);
        const int largest = int(head & 3);
        float q[4];
        float sum = 0.0f;
        // The components must be read in the order they were written, skipping the largest,
        // because their widths depend on it.
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = QuatComponentBits(k, largest);
            q[k] = float(double(read(bits)) / (double(MaxCode(bits)) / 2.0) - 1.0);
            sum += q[k] * q[k];
        }
        // Rounding can push the others' squares past one; the largest is then zero.
        q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        // The square root is never negative, so the sign has to come from the head.
        if (head & 4)
            q[largest] = -q[largest];
        destination[i] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}
