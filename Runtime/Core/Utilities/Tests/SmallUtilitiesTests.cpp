/*
 * Pins down the observable results of several small utilities: text forms of identifiers, the
 * random sequence, half-float tables, colour parsing, deferred calls and the copy buffer. Expected
 * values are mostly literals or are worked out in the test, so a change of byte order, constants
 * or rounding shows up as a mismatch. Two helpers support this: FloatToHalf applies the tables the
 * way a converter has to, and RecordingCall logs when a call runs and when it is deleted.
 */
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Utilities/DeferredMainThreadCalls.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/HalfFloat.h"
#include "Runtime/Core/Utilities/HtmlColor.h"
#include "Runtime/Core/Utilities/Random.h"
#include "Runtime/Core/Utilities/SystemCopyBuffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>

// The nibbles of a word come out lowest first, so 0x12345678 prints as "87654321", while the words
// themselves keep their order from data[0] to data[3].
TEST(GUID, TextFormReadsEachWordLeastSignificantNibbleFirst)
{
    GUID guid;
    guid.data[0] = 0x12345678;
    guid.data[3] = 0xFFFFFFFF;
    EXPECT_EQ("87654321"
              "0000000000000000"
              "ffffffff",
              GUIDToString(guid));
}

TEST(GUID, GeneratedIdentifiersAreDistinct)
{
    GUID a = GenerateGUID();
    GUID b = GenerateGUID();
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a == b);
}

TEST(Hash128, TextFormIsBytesInOrder)
{
    Hash128 hash;
    EXPECT_EQ(EngineString(32, '0'), Hash128ToString(hash));
    // Multiplying by 17 repeats the index as both hex digits, for example 10 * 17 = 170 = 0xAA, so
    // a swapped nibble would go unnoticed here but a swapped byte would not.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ("00112233445566778899aabbccddeeff", Hash128ToString(hash));
}

TEST(Random, XorshiftSequenceFromSeed)
{
    Rand random(5);
    EXPECT_EQ(5u, random.x);
    EXPECT_EQ(5u * 1812433253u + 1u, random.y);
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32. The constants here
    // are that rule unrolled: 88293849 is the multiplier squared, and 1812433254 is the multiplier
    // plus 1.
    EXPECT_EQ(5u * 88293849u + 1812433254u, random.z);
    EXPECT_EQ(5u * 1790253981u + 1900727103u, random.w);

    // One step by hand.
    uint32_t t = random.x ^ (random.x << 11);
    uint32_t expected = random.w ^ (random.w >> 19) ^ t ^ (t >> 8);
    // The step is taken on a copy so that random still holds the seeded state and GetFloat below
    // consumes the very same step; its low 23 bits are scaled by about 2^-23.
    Rand copy = random;
    EXPECT_EQ(expected, copy.Get());
    EXPECT_FLOAT_EQ(static_cast<float>(expected & 0x7FFFFF) * 1.192093e-7f, random.GetFloat());
}

TEST(Random, GlobalGeneratorIsReproducibleAfterSeeding)
{
    SeedGlobalRandom(1234);
    float first[8];
    for (float& value : first)
    {
        value = GlobalRandomValue();
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    SeedGlobalRandom(1234);
    for (float value : first)
        EXPECT_EQ(value, GlobalRandomValue());
}

namespace
{
uint16_t FloatToHalf(const FloatToHalfTables& tables, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    return static_cast<uint16_t>(sign | (tables.base[exponent] + (mantissa >> tables.shift[exponent])));
}
} // namespace

TEST(HalfFloat, TablesConvertRepresentableValuesExactly)
{
    FloatToHalfTables tables;
    BuildFloatToHalfTables(tables);
    EXPECT_TRUE(tables.ready);

    // The cases cover the edges of the half range: 65504 is the largest finite value, 2^-14 the
    // smallest normal and 2^-24 the smallest subnormal. Values beyond either end must become
    // infinity or zero although their mantissa bits are not zero.
    const std::pair<float, uint16_t> cases[] = {
        {0.0f, 0x0000},     {1.0f, 0x3C00},           {-2.0f, 0xC000},          {0.5f, 0x3800},
        {65504.0f, 0x7BFF}, {6.1035156e-05f, 0x0400}, {5.9604645e-08f, 0x0001}, {3.0517578e-05f, 0x0200},
        {1e-10f, 0x0000},   {1e10f, 0x7C00},          {-1e10f, 0xFC00},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(half, FloatToHalf(tables, value)) << value;
    EXPECT_EQ(0x7C00, FloatToHalf(tables, __builtin_inff()));
    EXPECT_GT(FloatToHalf(tables, __builtin_nanf("")), 0x7C00); // NaN stays NaN
}

TEST(HtmlColor, HexForms)
{
    struct Case
    {
        const char* text;
        ColorRGBA32 color;
    };
    // Short forms double each digit, so the 8 in "#f008" becomes alpha 0x88, and a form without
    // alpha is opaque.
    const Case cases[] = {
        {"#F00", {255, 0, 0, 255}},
        {"#f008", {255, 0, 0, 0x88}},
        {"#ff000080", {255, 0, 0, 128}},
        {"#12aB3c", {0x12, 0xAB, 0x3C, 255}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 color;
        EXPECT_TRUE(ParseHtmlColor(c.text, color)) << c.text;
        EXPECT_EQ(c.color, color) << c.text;
    }
    // Digit counts other than 3, 4, 6 and 8 are refused, as are non-hex digits and an unknown
    // name.
    for (const char* bad : {"#", "#ff", "#ff000", "#ff0000800", "#gg0000", "#12345", "nothex"})
    {
        ColorRGBA32 color;
        EXPECT_FALSE(ParseHtmlColor(bad, color)) << bad;
    }
}

TEST(HtmlColor, NamesIgnoreASCIICase)
{
    ColorRGBA32 color;
    EXPECT_TRUE(ParseHtmlColor("RED", color));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), color);
    EXPECT_TRUE(ParseHtmlColor("LightBlue", color));
    EXPECT_EQ(ColorRGBA32(173, 216, 230, 255), color);
    EXPECT_TRUE(ParseHtmlColor("grey", color));
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), color);
    EXPECT_FALSE(ParseHtmlColor("gray", color));
    // A failed parse overwrites the output with opaque white; the value left from "grey" must not
    // survive.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), color);
}

namespace
{
// The log is held by reference and must outlive the call, because the destructor writes to it too.
class RecordingCall : public DeferredMainThreadCall
{
public:
    RecordingCall(std::vector<std::string>& log, const char* name, bool queueAnother)
        : m_Log(log), m_Name(name), m_QueueAnother(queueAnother)
    {
    }
    ~RecordingCall() override { m_Log.push_back(std::string("~") + m_Name); }
    void Run() override
    {
        m_Log.push_back(m_Name);
        if (m_QueueAnother)
            QueueDeferredMainThreadCall(new RecordingCall(m_Log, "later", false));
    }

private:
    std::vector<std::string>& m_Log;
    const char* m_Name;
    bool m_QueueAnother;
};
} // namespace

TEST(DeferredMainThreadCalls, RunInOrderOnceThenDeleted)
{
    std::vector<std::string> log;
    QueueDeferredMainThreadCall(new RecordingCall(log, "a", true));
    QueueDeferredMainThreadCall(new RecordingCall(log, "b", false));
    RunDeferredMainThreadCalls();
    // "~a" before "b" shows that a call is deleted right after it runs, not after the whole batch.
    EXPECT_EQ((std::vector<std::string>{"a", "~a", "b", "~b"}), log);
    RunDeferredMainThreadCalls(); // the call queued while running comes a frame later
    EXPECT_EQ((std::vector<std::string>{"a", "~a", "b", "~b", "later", "~later"}), log);
    RunDeferredMainThreadCalls();
    EXPECT_EQ(6u, log.size());
}

TEST(SystemCopyBuffer, HoldsTheLastText)
{
    SetSystemCopyBuffer("copied");
    EXPECT_EQ("copied", GetSystemCopyBuffer());
    // A null text empties the buffer instead of keeping "copied".
    SetSystemCopyBuffer(nullptr);
    EXPECT_EQ("", GetSystemCopyBuffer());
}
