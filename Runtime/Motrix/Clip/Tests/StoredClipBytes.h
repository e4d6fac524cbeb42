/*
 * StoredBytes appends primitive values to a byte buffer, and the two Write functions use it to lay
 * out a whole muscle constant. The order of their calls is the layout, so a field moved there
 * changes what the readers are tested against. StoredConstant carries the parts that tests vary;
 * the rest is written as fixed neutral values.
 */
#pragma once

// Stored bytes written by hand, field by field as the file layout has them,
// in either byte order, so that the engine's writer and readers are checked
// against the layout rather than against each other.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace motrix::test
{
// Byte order is settled per value at the time it is appended, so m_Swapped is fixed on
// construction. Single bytes, text and padding are the same in both orders.
class StoredBytes
{
public:
    explicit StoredBytes(bool swapped = false) : m_Swapped(swapped) {}

    StoredBytes& U32(uint32_t value)
    {
        if (m_Swapped)
            value = __builtin_bswap32(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
        return *this;
    }
    StoredBytes& I32(int32_t value) { return U32(uint32_t(value)); }
    // Goes through U32 as a bit pattern, so floats are swapped just like integers.
    StoredBytes& F32(float value)
    {
        uint32_t word;
        memcpy(&word, &value, 4);
        return U32(word);
    }
    StoredBytes& U16(uint16_t value)
    {
        if (m_Swapped)
            value = __builtin_bswap16(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 2);
        return *this;
    }
    StoredBytes& U8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    // Swaps all eight bytes as one value; two swapped U32 calls would leave the halves in the
    // wrong order.
    StoredBytes& I64(int64_t value)
    {
        uint64_t word = uint64_t(value);
        if (m_Swapped)
            word = __builtin_bswap64(word);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 8);
        return *this;
    }
    // Pads with zeros to a multiple of 4, counted from the start of the buffer and not of the last
    // field.
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // The length leaves out the padding, and no terminator is written: "abc" takes 4 + 3 + 1 = 8
    // bytes.
    StoredBytes& String(const std::string& text)
    {
        I32(int32_t(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    // n floats of the same value.
    StoredBytes& Floats(int n, float value)
    {
        for (int i = 0; i < n; ++i)
            F32(value);
        return *this;
    }
    // Twelve floats: a zero translation of four, the rotation (0, 0, 0, 1) and a scale of four
    // ones.
    StoredBytes& Identity()
    {
        Floats(4, 0.0f).Floats(3, 0.0f).F32(1.0f);
        return Floats(4, 1.0f);
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    bool m_Swapped;
    std::vector<uint8_t> m_Bytes;
};

// What the hand-written constant holds; everything else has its default.
struct StoredConstant
{
    // One entry per slot, -1 for no curve. The writer stores the vector's own size, so a test may
    // make it longer or shorter.
    std::vector<int32_t> indexArray = std::vector<int32_t>(155, -1);
    std::vector<uint32_t> stream;
    uint32_t streamedCurves = 0;
    int32_t denseFrames = 0;
    uint32_t denseCurves = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    std::vector<float> samples;
    std::vector<float> constants;
    // ID, type ID, kind, index per value.
    std::vector<std::vector<uint32_t>> binding;
    // Start and stop value in turn for each curve, so the size is twice the number of curves.
    std::vector<float> startStop;
    float startTime = 0.0f;
    float stopTime = 1.0f;
    float cycleOffset = 0.0f;
    bool loopTime = false;
    bool loopBlend = false;
};

// A neutral human pose: identity transforms, zero values, the fixed arrays
// with their counts.
inline void WriteNeutralHumanPose(StoredBytes& out)
{
    out.Identity().Floats(8, 0.0f);
    // A fixed array is stored with its count in front, just as one of variable length is.
    out.I32(4);
    for (int goal = 0; goal < 4; ++goal)
        out.Identity().Floats(7, 0.0f);
    for (int hand = 0; hand < 2; ++hand)
        out.Identity().I32(20).Floats(20, 0.0f).Floats(4, 0.0f);
    out.I32(52).Floats(52, 0.0f);
    // The count is of entries with four floats each, hence 7 * 4 = 28 floats.
    out.I32(7).Floats(28, 0.0f);
}

inline void WriteStoredConstant(StoredBytes& out, const StoredConstant& constant)
{
    WriteNeutralHumanPose(out);
    out.Identity().Identity().Identity().Floats(4, 0.0f);
    // m_Clip: the streamed, dense and constant curves, then the binding.
    out.I32(int32_t(constant.stream.size()));
    for (uint32_t word : constant.stream)
        out.U32(word);
    out.U32(constant.streamedCurves);
    out.I32(constant.denseFrames).U32(constant.denseCurves).F32(constant.sampleRate).F32(constant.beginTime);
    out.I32(int32_t(constant.samples.size()));
    for (float sample : constant.samples)
        out.F32(sample);
    out.I32(int32_t(constant.constants.size()));
    for (float value : constant.constants)
        out.F32(value);
    // Counts the bindings and not their words; each binding adds four.
    out.I32(int32_t(constant.binding.size()));
    for (const std::vector<uint32_t>& value : constant.binding)
    {
        for (uint32_t field : value)
            out.U32(field);
    }
    out.F32(constant.startTime).F32(constant.stopTime).F32(0.0f).F32(0.0f).F32(constant.cycleOffset).F32(0.0f);
    out.I32(int32_t(constant.indexArray.size()));
    for (int32_t index : constant.indexArray)
        out.I32(index);
    // The stored count is of pairs: ten floats make 5.
    out.I32(int32_t(constant.startStop.size() / 2));
    for (float value : constant.startStop)
        out.F32(value);
    // One byte per flag in stored order. The eighth is set even in a default constant, which is
    // why the tests expect m_KeepOriginalPositionY there.
    const bool flags[10] = {false, constant.loopTime, constant.loopBlend, false, false, false, false, true, false,
                            false};
    for (bool flag : flags)
        out.U8(flag ? 1 : 0);
    // Ten flag bytes are followed by two zeros to reach a multiple of 4.
    out.Align();
}
} // namespace motrix::test
