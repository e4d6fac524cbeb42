#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <cstddef>
#include <cstdint>

// Small unsigned codes packed bit after bit, least significant bit first, into
// exactly ceil(items x bits / 8) bytes. The float form quantises values over
// [start, start + range]; the integer form stores the values' low bits.
struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};

    // The bytes hold exactly the items at the bit size, and the bit size is at most 32.
    bool IsConsistent() const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

// The integer form: no range or start.
struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};

    bool IsConsistent() const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

// The quaternion form: 32 bits per quaternion.
struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};

    bool IsConsistent() const { return m_Data.size() == size_t(m_NumItems) * 4; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

// Packs itemsPerChunk floats at the start of each of chunkCount chunks spaced
// chunkStride bytes apart. With adjustBitSize the bit size grows by
// ceil(log2(range)) so that wide ranges keep their precision.
void EncodeFloats(PackedBitVector& vector, const float* source, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t chunkCount, int bitSize, bool adjustBitSize);
// Unpacks into the same strided layout from item firstItem on; chunkCount -1
// means every chunk the vector holds. False, writing nothing, when the items
// asked for lie beyond the vector or its bytes.
bool DecodeFloats(const PackedBitVector& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
                  uint32_t firstItem, int64_t chunkCount = -1);

void EncodeInts(PackedIntVector& vector, const uint32_t* source, uint32_t count);
void EncodeInts(PackedIntVector& vector, const uint16_t* source, uint32_t count);
// m_NumItems values; false, writing nothing, when the bytes are inconsistent.
bool DecodeInts(const PackedIntVector& vector, uint32_t* destination);
bool DecodeInts(const PackedIntVector& vector, uint16_t* destination);

// Unit quaternions as the largest component's index and sign in 3 bits and
// the other three in 9 or 10 bits; the largest is rebuilt from the others.
void EncodeQuaternions(PackedQuatVector& vector, const Quaternionf* source, uint32_t count);
// m_NumItems quaternions; false, writing nothing, when the bytes are inconsistent.
bool DecodeQuaternions(const PackedQuatVector& vector, Quaternionf* destination);
