// The audio settings: their stored layout (read from hand-written bytes in
// both byte orders), their defaults and the ranges a read is clamped to.
#include "Runtime/Audio/AudioManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Builds a stored object by hand, one field after another. Each method appends and returns the
// object, so a chain of calls reads in stored order. The byte order affects only the 4-byte
// values, which include the length in front of a text; characters and flags are the same in both
// orders.
struct Bytes
{
    std::vector<uint8_t> bytes;
    // Has to be set before the first value is added, since bytes already written are not turned
    // round.
    bool swapped = false;

    // The low byte goes first, or the high byte when swapped: 44100 is 0xAC44, stored as 44 AC 00
    // 00 or as 00 00 AC 44.
    Bytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (swapped ? 8 * (3 - i) : 8 * i)));
        return *this;
    }
    Bytes& F32(float value)
    {
        uint32_t bits;
        // Copies the float's bit pattern without converting its value, so 0.5 becomes 0x3F000000
        // and then follows the same byte order as an integer.
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    // A 4-byte length, the characters, zeros up to a multiple of 4.
    Bytes& Text(const char* text)
    {
        const size_t length = std::strlen(text);
        U32(static_cast<uint32_t>(length));
        bytes.insert(bytes.end(), text, text + length);
        // Rounds the whole buffer up, not the text alone. After the 32 bytes of numbers in
        // StoredSettings, "Spatial" takes 4 + 7 bytes, and 43 becomes 44.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        return *this;
    }
    // One byte, padded to 4.
    Bytes& Flag(bool value)
    {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(value), 0, 0, 0});
        return *this;
    }
};

// Volume, rolloff and Doppler factor come first, then speaker mode, sample rate, buffer size,
// virtual and real voices, and last the plugin name and the disable switch. All ten differ from
// the defaults, and no two numbers are equal, so a skipped or exchanged field shows up in the
// tests.
std::vector<uint8_t> StoredSettings(bool swapped)
{
    Bytes out{{}, swapped};
    out.F32(0.5f).F32(2.0f).F32(3.0f);
    out.U32(5).U32(44100).U32(1024).U32(100).U32(16);
    out.Text("Spatial").Flag(true);
    return out.bytes;
}

TEST(AudioSettings, TypeTreeHasTheStoredLayout)
{
    ScopedObject<AudioManager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(AudioManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "AudioManager");
    // Each row gives depth, type, name, size in bytes and flags. The size is -1 where it depends
    // on the content, as for the string and its array. The order of the rows at depth 1 is the
    // order in which StoredSettings writes its fields.
    EXPECT_EQ(DumpTypeTree(tree, 3), "1 float m_Volume 4 0x800\n"
                                     "1 float Rolloff Scale 4 0x0\n"
                                     "1 float Doppler Factor 4 0x0\n"
                                     "1 int Default Speaker Mode 4 0x0\n"
                                     "1 int m_SampleRate 4 0x0\n"
                                     "1 int m_DSPBufferSize 4 0x0\n"
                                     "1 int m_VirtualVoiceCount 4 0x0\n"
                                     "1 int m_RealVoiceCount 4 0x0\n"
                                     "1 string m_SpatializerPlugin -1 0x8000\n"
                                     "2 Array Array -1 0x4000\n"
                                     "3 int size 4 0x0\n"
                                     "3 char data 1 0x0\n"
                                     "1 bool m_DisableAudio 1 0x4000\n");
}

TEST(AudioSettings, BothByteOrdersReadTheTenFieldsAndWriteThemBack)
{
    for (const bool swapped : {false, true})
    {
        const std::vector<uint8_t> bytes = StoredSettings(swapped);
        ScopedObject<AudioManager> manager;
        const size_t end = swapped
                               ? ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, *manager, kSerializeSwapBytes)
                               : ReadObjectFromBytes(bytes, *manager);
        // The reader has to stop exactly at the end: a missed field or missed padding would leave
        // it short even if the values read so far were right.
        EXPECT_EQ(end, bytes.size()) << swapped;
        EXPECT_EQ(manager->GetVolume(), 0.5f);
        EXPECT_EQ(manager->GetRolloffScale(), 2.0f);
        EXPECT_EQ(manager->GetDopplerFactor(), 3.0f);
        const AudioOutputSettings& output = manager->GetOutputSettings();
        EXPECT_EQ(output.speakerMode, 5);
        EXPECT_EQ(output.sampleRate, 44100);
        EXPECT_EQ(output.dspBufferSize, 1024);
        EXPECT_EQ(output.virtualVoiceCount, 100);
        EXPECT_EQ(output.realVoiceCount, 16);
        EXPECT_STREQ(manager->GetSpatializerPlugin().c_str(), "Spatial");
        EXPECT_TRUE(manager->IsAudioDisabled());
        if (!swapped)
        {
            // Only the unswapped bytes are compared, because the object is written back in that
            // order.
            EXPECT_EQ(WriteObjectToBytes(*manager), bytes);
        }
    }
}

TEST(AudioSettings, ResetGivesTheDefaults)
{
    ScopedObject<AudioManager> manager;
    // Loads values that all differ from the defaults, so that Reset has something to undo in each
    // field.
    ReadObjectFromBytes(StoredSettings(false), *manager);
    manager->Reset();
    EXPECT_EQ(manager->GetVolume(), 1.0f);
    EXPECT_EQ(manager->GetRolloffScale(), 1.0f);
    EXPECT_EQ(manager->GetDopplerFactor(), 1.0f);
    // In the order speaker mode, sample rate, buffer size, virtual voices, real voices.
    EXPECT_EQ(manager->GetOutputSettings(), (AudioOutputSettings{2, 0, 0, 512, 32}));
    EXPECT_TRUE(manager->GetSpatializerPlugin().empty());
    EXPECT_FALSE(manager->IsAudioDisabled());
}

TEST(AudioSettings, ReadValuesAreClampedToTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float volume, rolloff, doppler;
        AudioOutputSettings stored;
        float expectedVolume, expectedRolloff, expectedDoppler;
        AudioOutputSettings expected;
    };
    // The first two rows go past the limits. Speaker mode is held to 1 to 7, sample rate to 0 to
    // 96000, buffer size to 0 to 8192, virtual voices to 1 to 4095 and real voices to 1 to 255. A
    // rolloff that is not a number becomes 0. The third row lies within the ranges, partly right
    // on a limit, and has to come through unchanged.
    const Case cases[] = {
        {1.5f, 11.0f, -1.0f, {0, -1, -5, 0, 300}, 1.0f, 10.0f, 0.0f, {1, 0, 0, 1, 255}},
        {-0.5f, nan, 10.0f, {9, 100000, 9000, 5000, 0}, 0.0f, 0.0f, 10.0f, {7, 96000, 8192, 4095, 1}},
        {0.25f, 0.5f, 2.0f, {7, 22050, 256, 4095, 255}, 0.25f, 0.5f, 2.0f, {7, 22050, 256, 4095, 255}},
    };
    for (const Case& test : cases)
    {
        ScopedObject<AudioManager> stored;
        stored->SetVolume(test.volume);
        stored->SetOutputSettings(test.stored);
        Bytes rolloffAndDoppler;
        rolloffAndDoppler.F32(test.rolloff).F32(test.doppler);
        std::vector<uint8_t> bytes = WriteObjectToBytes(*stored);
        // Rolloff and Doppler factor are written straight into the stored bytes. They follow the
        // 4-byte volume, so the two floats replace bytes 4 to 11.
        std::copy(rolloffAndDoppler.bytes.begin(), rolloffAndDoppler.bytes.end(), bytes.begin() + 4);

        // A second object does the reading, so the expected values can come only from the bytes
        // and not from what was set on the first.
        ScopedObject<AudioManager> manager;
        ReadObjectFromBytes(bytes, *manager);
        manager->CheckConsistency();
        EXPECT_EQ(manager->GetVolume(), test.expectedVolume) << test.volume;
        EXPECT_EQ(manager->GetRolloffScale(), test.expectedRolloff) << test.rolloff;
        EXPECT_EQ(manager->GetDopplerFactor(), test.expectedDoppler) << test.doppler;
        const AudioOutputSettings& output = manager->GetOutputSettings();
        EXPECT_EQ(output.speakerMode, test.expected.speakerMode);
        EXPECT_EQ(output.sampleRate, test.expected.sampleRate);
        EXPECT_EQ(output.dspBufferSize, test.expected.dspBufferSize);
        EXPECT_EQ(output.virtualVoiceCount, test.expected.virtualVoiceCount);
        EXPECT_EQ(output.realVoiceCount, test.expected.realVoiceCount);
    }
}

// Settings stored without the spatializer and the switch that disables audio.
struct OlderSettings
{
    float volume = 0.75f;
    float rolloff = 1.0f;
    float doppler = 1.0f;
    // Speaker mode, sample rate, buffer size, virtual voices and real voices, in the order
    // Serialize hands them over.
    int32_t output[5] = {1, 0, 512, 64, 8};

    // Gives the stored tree the same root type as the real settings object.
    static const char* GetTypeString() { return "AudioManager"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The names have to be spelled exactly as in the manager's own type tree, spaces included,
        // because the converting reader pairs fields by name.
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(rolloff, "Rolloff Scale");
        transfer.Transfer(doppler, "Doppler Factor");
        transfer.Transfer(output[0], "Default Speaker Mode");
        transfer.Transfer(output[1], "m_SampleRate");
        transfer.Transfer(output[2], "m_DSPBufferSize");
        transfer.Transfer(output[3], "m_VirtualVoiceCount");
        transfer.Transfer(output[4], "m_RealVoiceCount");
    }
};

TEST(AudioSettings, TheConvertingReaderKeepsWhatTheStoredTreeLacks)
{
    OlderSettings stored;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ScopedObject<AudioManager> manager;
    // Set before the read, so that a reader that cleared fields missing from the stored tree would
    // be noticed.
    manager->SetSpatializerPlugin("Kept");
    ReadObjectMatching(tree, WriteToBytes(stored), *manager);
    EXPECT_EQ(manager->GetVolume(), 0.75f);
    EXPECT_EQ(manager->GetOutputSettings(), (AudioOutputSettings{1, 0, 512, 64, 8}));
    EXPECT_STREQ(manager->GetSpatializerPlugin().c_str(), "Kept");
    // The stored tree has no such switch, so it keeps the value the new object started with.
    EXPECT_FALSE(manager->IsAudioDisabled());
}
} // namespace
