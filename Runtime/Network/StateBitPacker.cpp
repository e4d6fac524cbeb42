/*
 * Converts values to or from a bit stream while walking a remembered previous state with a byte
 * cursor. In delta mode each Serialize call consumes its value's bytes from the previous state,
 * decides or reads whether the value changed, and appends the resulting value to the new state.
 * Both sides must therefore make the same calls in the same order, or the cursor and the stream
 * drift apart. Read failures do not stop the sequence: they clear m_ReadOK, and in delta mode the
 * value falls back to the previous one.
 */
#include "Runtime/Network/StateBitPacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

// A null previous forces the size to 0, so the bounds checks keep the pointer from being read. A
// writer without a new state starts as changed because it has nothing to compare with.
StateBitPacker::StateBitPacker(BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous,
                               size_t previousSize, bool reading)
    : m_Stream(stream), m_NewState(newState), m_Previous(previous), m_PreviousSize(previous ? previousSize : 0),
      m_Reading(reading), m_Changed(newState == nullptr && !reading)
{
}

// The cursor moves even when the value does not fit, so later values do not pick up misplaced
// bytes. With a 5-byte state and the cursor at 2, a 4-byte read gives 0 and leaves the cursor at
// 6, past the end for whatever follows.
template<class T>
T StateBitPacker::ReadPrevious()
{
    T value{};
    // memcpy is needed because a value may start at an unaligned offset, for instance after a
    // bool's single byte.
    if (m_PreviousRead + sizeof(T) <= m_PreviousSize)
        std::memcpy(&value, m_Previous + m_PreviousRead, sizeof(T));
    m_PreviousRead += sizeof(T);
    return value;
}

// Dereferences m_NewState, so callers must be in delta mode.
template<class T>
void StateBitPacker::AppendNew(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_NewState->insert(m_NewState->end(), bytes, bytes + sizeof(T));
}

bool StateBitPacker::ReadChangeBit()
{
    bool changed = false;
    if (!m_Stream.ReadBit(changed))
        m_ReadOK = false;
    return changed;
}

template<class T>
void StateBitPacker::ReadWhole(T& value)
{
    if (!m_Stream.Read(value))
        m_ReadOK = false;
}

void StateBitPacker::Serialize(bool& value)
{
    if (!DeltaMode())
    {
        // The read stands before the && so that the bit is consumed even after an earlier failure.
        if (m_Reading)
            m_ReadOK = m_Stream.ReadBit(value) && m_ReadOK;
        else
            m_Stream.WriteBit(value);
        return;
    }
    // A bool needs no change bit: its own value takes one bit, and the previous value serves for
    // change detection and as the fallback.
    const bool previous = ReadPrevious<uint8_t>() != 0;
    if (m_Reading)
    {
        bool read = previous;
        if (!m_Stream.ReadBit(read))
        {
            m_ReadOK = false;
            read = previous;
        }
        value = read;
    }
    else
    {
        m_Stream.WriteBit(value);
        m_Changed = m_Changed || value != previous;
    }
    AppendNew<uint8_t>(value ? 1 : 0);
}

namespace
{
// Values that the packer compares exactly and sends whole.
template<class T>
void SerializeExact(StateBitPacker& packer, BitStream& stream, T& value, T previous, bool delta, bool& changed,
                    bool& readOK)
{
    if (packer.IsReading())
    {
        if (!delta)
        {
            readOK = stream.Read(value) && readOK;
            return;
        }
        bool bit = false;
        if (!stream.ReadBit(bit))
        {
            readOK = false;
            value = previous;
            return;
        }
        if (!bit)
            value = previous;
        else if (!stream.Read(value))
        {
            readOK = false;
            value = previous;
        }
        return;
    }
    if (!delta)
    {
        stream.Write(value);
        return;
    }
    const bool differs = value != previous;
    stream.WriteBit(differs);
    if (differs)
    {
        stream.Write(value);
        changed = true;
    }
}
} // namespace

void StateBitPacker::Serialize(uint8_t& value)
{
    const uint8_t previous = DeltaMode() ? ReadPrevious<uint8_t>() : 0;
    SerializeExact(*this, m_Stream, value, previous, DeltaMode(), m_Changed, m_ReadOK);
    if (DeltaMode())
        AppendNew(value);
}

void StateBitPacker::Serialize(int32_t& value)
{
    const int32_t previous = DeltaMode() ? ReadPrevious<int32_t>() : 0;
    SerializeExact(*this, m_Stream, value, previous, DeltaMode(), m_Changed, m_ReadOK);
    if (DeltaMode())
        AppendNew(value);
}

// With tolerance 0.1 and a previous 1.0, writing 1.06 sends a clear bit and stores 1.0; writing
// 1.12 next differs by 0.12 and is sent. A NaN difference fails the <= test and so counts as
// changed.
void StateBitPacker::Serialize(float& value, float tolerance)
{
    if (!DeltaMode())
    {
        if (m_Reading)
            ReadWhole(value);
        else
            m_Stream.Write(value);
        return;
    }
    const float previous = ReadPrevious<float>();
    if (m_Reading)
    {
        if (ReadChangeBit())
        {
            if (!m_Stream.Read(value))
            {
                m_ReadOK = false;
                value = previous;
            }
        }
        else
            value = previous;
        AppendNew(value);
        return;
    }
    // Unchanged values keep the previous one in the new state, so that small
    // steps add up until they pass the tolerance.
    const bool changed = !(std::fabs(value - previous) <= tolerance);
    m_Stream.WriteBit(changed);
    if (changed)
    {
        m_Stream.Write(value);
        m_Changed = true;
    }
    AppendNew(changed ? value : previous);
}

// Components are compared separately: if y alone moved, the stream gets three change bits and one
// float.
void StateBitPacker::Serialize(Vector3f& value, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        Serialize(value[i], tolerance);
}

void StateBitPacker::Serialize(Quaternionf& value, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        Serialize(value[i], tolerance);
}

void StateBitPacker::Serialize(NetworkViewID& value)
{
    NetworkViewID previous;
    if (DeltaMode())
    {
        previous.levelPrefix = ReadPrevious<uint32_t>();
        previous.id = ReadPrevious<uint32_t>();
        previous.isSceneID = ReadPrevious<uint32_t>();
    }
    if (m_Reading)
    {
        const bool whole = !DeltaMode() || ReadChangeBit();
        // After an earlier failure the ID is not read at all, since the stream position can no
        // longer be relied on; delta mode then restores the previous ID.
        if (whole && m_ReadOK && !value.Read(m_Stream))
            m_ReadOK = false;
        if (DeltaMode() && (!whole || !m_ReadOK))
            value = previous;
    }
    else if (!DeltaMode())
        value.Write(m_Stream);
    else
    {
        const bool changed = !(value == previous);
        m_Stream.WriteBit(changed);
        if (changed)
        {
            value.Write(m_Stream);
            m_Changed = true;
        }
    }
    if (DeltaMode())
    {
        AppendNew(value.levelPrefix);
        AppendNew(value.id);
        AppendNew(value.isSceneID);
    }
}

// A zero or negative length is treated as an empty block.
void StateBitPacker::Serialize(char* data, int32_t length)
{
    const size_t size = length > 0 ? size_t(length) : 0;
    // The previous block: its stored length, bounded by what the previous state holds.
    std::string_view previous;
    if (DeltaMode())
    {
        const uint32_t stored = ReadPrevious<uint32_t>();
        // Both start and length are clamped. In a 10-byte state whose block claims 8 bytes at
        // offset 4, 6 are available; the cursor still moves to 12, so later values read as 0.
        const size_t start = std::min(m_PreviousRead, m_PreviousSize);
        const size_t available = std::min<size_t>(stored, m_PreviousSize - start);
        previous = std::string_view(reinterpret_cast<const char*>(m_Previous) + start, available);
        m_PreviousRead += stored;
    }
    auto asText = [](std::string_view block) { return block.substr(0, std::min(block.find('\0'), block.size())); };
    bool sendWhole = !DeltaMode();
    if (m_Reading)
    {
        if (DeltaMode())
            sendWhole = ReadChangeBit();
        if (sendWhole && !m_Stream.ReadBytes(data, size))
        {
            m_ReadOK = false;
            sendWhole = false;
        }
        if (!sendWhole && DeltaMode())
        {
            // Clearing first pads a shorter previous block: 3 old bytes in an 8-byte buffer leave
            // 5 zeros.
            std::memset(data, 0, size);
            std::memcpy(data, previous.data(), std::min(size, previous.size()));
        }
    }
    else if (!DeltaMode())
        m_Stream.WriteBytes(data, size);
    else
    {
        sendWhole = asText(std::string_view(data, size)) != asText(previous);
        m_Stream.WriteBit(sendWhole);
        if (sendWhole)
        {
            m_Stream.WriteBytes(data, size);
            m_Changed = true;
        }
    }
    if (!DeltaMode())
        return;
    // When no text was sent, the writer stores the old block, including bytes behind the NUL that
    // the comparison ignored. A reader stores what it delivered in data.
    const bool keepPrevious = !m_Reading && !sendWhole;
    const std::string_view kept = keepPrevious ? previous : std::string_view(data, size);
    AppendNew(uint32_t(kept.size()));
    m_NewState->insert(m_NewState->end(), kept.begin(), kept.end());
}
