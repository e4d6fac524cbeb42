/*
 * Builds small clips by hand for tests. StreamWords encodes frames of keys into the words of a
 * streamed clip, and TestClip copies these words, dense samples and constants into blocks of its
 * own arena. The setters return the object, so calls can be chained, and what Get returns is valid
 * only while the TestClip lives.
 */
#pragma once

#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include <cstring>
#include <vector>

namespace motrix::test
{
// One key of a streamed frame.
struct StreamKey
{
    // In the key {0, 0, 0, 1, 10} at time 0, c3 is the value at that time and c2 the slope, so
    // time 0.5 gives 10.5.
    uint32_t curve;
    float c0;
    float c1;
    float c2;
    float c3;
};

// The words of a key stream, frame by frame.
class StreamWords
{
public:
    // A frame takes two words, its time and its key count, and five more per key: two keys make 12
    // words.
    StreamWords& Frame(float time, const std::vector<StreamKey>& keys)
    {
        m_Words.push_back(Word(time));
        m_Words.push_back(uint32_t(keys.size()));
        for (const StreamKey& key : keys)
        {
            m_Words.push_back(key.curve);
            for (float c : {key.c0, key.c1, key.c2, key.c3})
                m_Words.push_back(Word(c));
        }
        return *this;
    }
    const std::vector<uint32_t>& Words() const { return m_Words; }

private:
    static uint32_t Word(float value)
    {
        // Keeps the float's bit pattern; a plain conversion would store 1.0f as the integer 1.
        uint32_t word;
        memcpy(&word, &value, sizeof(word));
        return word;
    }

    std::vector<uint32_t> m_Words;
};

// A clip made by hand in an arena of its own.
class TestClip
{
public:
    TestClip() : m_Clip(memory::NewRecord<Clip>(&m_Arena, 8)) {}

    Clip& Get() { return *m_Clip; }
    memory::ChainedAllocator& Arena() { return m_Arena; }

    TestClip& Streamed(uint32_t curveCount, const StreamWords& stream)
    {
        Fill(m_Clip->m_StreamedClip.data, stream.Words());
        m_Clip->m_StreamedClip.curveCount = curveCount;
        return *this;
    }
    TestClip& Dense(int32_t frames, uint32_t curves, float rate, float begin, const std::vector<float>& samples)
    {
        DenseClip& dense = m_Clip->m_DenseClip;
        dense.m_FrameCount = frames;
        dense.m_CurveCount = curves;
        dense.m_SampleRate = rate;
        dense.m_BeginTime = begin;
        Fill(dense.m_SampleArray, samples);
        return *this;
    }
    TestClip& Constants(const std::vector<float>& values)
    {
        Fill(m_Clip->m_ConstantClip.data, values);
        return *this;
    }

    // Copies bytes, so T must be trivially copyable. An empty vector gives count 0 and a null
    // block without asking the arena for memory.
    template<class T>
    void Fill(OffsetArray<T>& array, const std::vector<T>& values)
    {
        T* block = values.empty() ? nullptr : static_cast<T*>(m_Arena.Allocate(sizeof(T) * values.size(), alignof(T)));
        if (block != nullptr)
            memcpy(static_cast<void*>(block), values.data(), sizeof(T) * values.size());
        array.m_Count = uint32_t(values.size());
        array.m_Data.Set(block);
    }

private:
    // Must stay declared before m_Clip, whose initialiser in the constructor already allocates
    // from it.
    memory::ChainedAllocator m_Arena{4096};
    Clip* m_Clip;
};
} // namespace motrix::test
