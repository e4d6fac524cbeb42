#pragma once

#include "Platform/Net/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <vector>

// Writes or reads the values of a state, with optional delta compression.
// With a new-state buffer (delta mode) every value is compared with the state
// last sent or received (the previous state, in host form: bools and bytes 1
// byte, integers and floats 4, view IDs 12, blocks a 4-byte length and the
// bytes) and carries a change bit on the wire; the buffer collects the state
// as it ends up after this operation. Without one, values go out in full.
class StateBitPacker
{
public:
    // previous may be null (size 0): reading past its end gives 0.
    StateBitPacker(BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
                   bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float tolerance);
    void Serialize(Vector3f& value, float tolerance);
    void Serialize(Quaternionf& value, float tolerance);
    void Serialize(NetworkViewID& value);
    // A block of the given length. Compared as NUL-terminated text; read
    // unchanged, the previous block is delivered (at most length bytes).
    void Serialize(char* data, int32_t length);

    bool IsReading() const { return m_Reading; }
    // A writing packer wrote something that differs from the previous state
    // (always, without delta compression).
    bool HasChanged() const { return m_Changed; }
    // Cleared when a read ran out of data.
    bool ReadOK() const { return m_ReadOK; }
    BitStream& GetStream() { return m_Stream; }

private:
    bool DeltaMode() const { return m_NewState != nullptr; }
    template<class T>
    T ReadPrevious();
    template<class T>
    void AppendNew(const T& value);
    // Reads the change bit; a stream without one keeps the previous value.
    bool ReadChangeBit();
    template<class T>
    void ReadWhole(T& value);

    BitStream& m_Stream;
    std::vector<uint8_t>* m_NewState;
    const uint8_t* m_Previous;
    size_t m_PreviousSize;
    size_t m_PreviousRead = 0;
    bool m_Reading;
    bool m_Changed;
    bool m_ReadOK = true;
};
