// Opening sounds: format detection and the suggested type, WAV, our bank,
// Vorbis, MPEG and module files, user-fed and non-blocking sounds, the file
// and memory callbacks.
#include "Platform/Audio/Tests/AudioKitTestSupport.h"
#include "Tools/AudioBank/AudioBankWriter.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

using namespace AudioKitTest;

namespace
{
// Writes the lowest byte first by shifting, so the bytes come out the same whatever the machine's
// own byte order: 48000, or 0xBB80, becomes 80 BB 00 00.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Builds the smallest plain WAV: 12 bytes of RIFF header, 24 of format chunk, 8 of data header,
// then the samples. The default of declaredDataSize means the true size. Another value is written
// into the data header as it is, while the RIFF size still follows the real bytes.
std::vector<uint8_t> MakeWav(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::vector<uint8_t>& data, uint32_t declaredDataSize = UINT32_MAX)
{
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    PutU32(bytes, static_cast<uint32_t>(36 + data.size()));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(bytes, 16);
    PutU16(bytes, formatTag);
    PutU16(bytes, channels);
    PutU32(bytes, rate);
    // Multiplied before the division by 8, so that a width that is not whole bytes is not cut
    // early: 48000 × 1 × 12 / 8 is 72000.
    PutU32(bytes, rate * channels * bits / 8);
    PutU16(bytes, static_cast<uint16_t>(channels * bits / 8));
    PutU16(bytes, bits);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    PutU32(bytes, declaredDataSize != UINT32_MAX ? declaredDataSize : static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    // The cast keeps the bit pattern of negative samples: -16384 becomes 0xC000 and is written as
    // 00 C0.
    for (int16_t s : samples)
        PutU16(bytes, static_cast<uint16_t>(s));
    return bytes;
}

class AudioKitSounds : public KitTest
{
protected:
    // Passes the bytes' address in the place of a file name, and their length in the info, since
    // the pointer alone does not tell it. With the default type the kit finds the format from the
    // bytes.
    AudioKitResult OpenMemory(const std::vector<uint8_t>& bytes, AudioKitMode mode, AudioKitSound** sound,
                              AudioKitSoundType suggested = kAudioKitSoundTypeUnknown)
    {
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned>(bytes.size());
        info.suggestedsoundtype = suggested;
        return system->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | kAudioKitOpenMemory, &info,
                                   sound);
    }

    // Plays the sound at its own rate and returns the left output of frames frames.
    std::vector<float> PlayLeft(AudioKitSound* sound, unsigned frames)
    {
        AudioKitChannel* channel = Play(sound);
        // Set to the output rate, so one source frame gives one output frame whatever rate the
        // sound declares, and left[i] is source frame i. Nothing has been pulled yet, so this
        // holds from the first frame.
        channel->SetFrequency(static_cast<float>(kRate));
        std::vector<float> out = Pull(frames);
        std::vector<float> left(frames);
        for (unsigned i = 0; i < frames; ++i)
            left[i] = out[i * 2];
        return left;
    }
};

double Rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    // No samples give 0, which avoids a division by zero.
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

TEST_F(AudioKitSounds, AWavAskedAsTheBankTypeFailsWithTheFormatErrorAndOpensUntyped)
{
    const std::vector<uint8_t> wav = MakeWav(1, 1, 22050, 16, Pcm16({0, 16384, -16384, 32767}));
    AudioKitSound* sound = nullptr;
    // A suggested type is a demand and not a hint: the kit does not fall back to the WAV reader.
    EXPECT_EQ(OpenMemory(wav, kAudioKitCreateSample, &sound, kAudioKitSoundTypeBank), kAudioKitErrFormat);
    EXPECT_EQ(sound, nullptr);
    ASSERT_EQ(OpenMemory(wav, kAudioKitCreateSample, &sound), kAudioKitOK);
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    int channels = 0;
    sound->GetFormat(&type, &format, &channels);
    EXPECT_EQ(type, kAudioKitSoundTypeWAV);
    EXPECT_EQ(format, kAudioKitFormatPCM16);
    EXPECT_EQ(channels, 1);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    EXPECT_EQ(length, 4u);
    float frequency = 0;
    sound->GetDefaults(&frequency, nullptr);
    // The rate comes from the WAV's header and not from the mixer.
    EXPECT_EQ(frequency, 22050.0f);
    EXPECT_EQ(std::string(AudioKitErrorString(kAudioKitErrFormat)).empty(), false);
    // A number without a text of its own still gets a string, never null.
    EXPECT_STREQ(AudioKitErrorString(96), "Unknown error.");
}

TEST_F(AudioKitSounds, WavSamplesOfEveryFormatDecodeToTheSameLevels)
{
    // Each row holds the levels 0, 0.5 and -0.5 in its own sample format. In 8 bits the middle is
    // 128, so 192 gives (192 - 128) / 128 = 0.5 and 64 gives -0.5.
    const struct
    {
        uint16_t tag, bits;
        std::vector<uint8_t> data;
    } cases[] = {
        {1, 8, {128, 192, 64}},
        {1, 16, {0x00, 0x00, 0x00, 0x40, 0x00, 0xC0}},
        {1, 24, {0, 0, 0, 0, 0, 0x40, 0, 0, 0xC0}},
        {1, 32, {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0xC0}},
        {3, 32, {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF}},
    };
    for (const auto& c : cases)
    {
        AudioKitSound* sound = nullptr;
        ASSERT_EQ(OpenMemory(MakeWav(c.tag, 1, kRate, c.bits, c.data), kAudioKitCreateSample, &sound), kAudioKitOK)
            << c.bits;
        const std::vector<float> left = PlayLeft(sound, kBlock);
        EXPECT_FLOAT_EQ(left[0], 0.0f) << c.bits;
        EXPECT_FLOAT_EQ(left[1], 0.5f) << c.bits;
        EXPECT_FLOAT_EQ(left[2], -0.5f) << c.bits;
        // The sound has three frames, so the fourth one is the silence after its end.
        EXPECT_FLOAT_EQ(left[3], 0.0f) << c.bits;
        sound->Release();
    }
}

TEST_F(AudioKitSounds, MalformedWavFilesFailOrEndWithTheirBytes)
{
    AudioKitSound* sound = nullptr;
    // A data chunk that claims more than the file holds ends with the file.
    std::vector<uint8_t> longData = MakeWav(1, 1, kRate, 16, Pcm16({1, 2, 3}), 1000000);
    ASSERT_EQ(OpenMemory(longData, kAudioKitCreateSample, &sound), kAudioKitOK);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    // The header claims 1000000 bytes, but 6 follow it, which make 3 frames of 2 bytes.
    EXPECT_EQ(length, 3u);
    sound->Release();

    // Each entry has one thing wrong with it, and all must be refused with the format error at the
    // open, before a sound exists.
    const std::vector<std::vector<uint8_t>> refused = {
        MakeWav(1, 0, kRate, 16, Pcm16({1})),                 // no channels
        MakeWav(1, 1, 0, 16, Pcm16({1})),                     // no rate
        MakeWav(1, 1, kRate, 12, Pcm16({1})),                 // a width the kit does not read
        MakeWav(2, 1, kRate, 16, Pcm16({1})),                 // a compressed form
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, // no chunks
        {1, 2, 3, 4, 5, 6, 7, 8},                             // nothing the kit knows
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(OpenMemory(refused[i], kAudioKitCreateSample, &sound), kAudioKitErrFormat) << i;
    // A fmt chunk that claims more than the file holds.
    std::vector<uint8_t> hugeFormat = MakeWav(1, 1, kRate, 16, Pcm16({1}));
    // Bytes 16 to 19 hold the format chunk's size, after 12 bytes of RIFF header and 4 of chunk
    // name. The two low bytes make it 65535 in a file of 46 bytes.
    hugeFormat[16] = 0xFF;
    hugeFormat[17] = 0xFF;
    EXPECT_EQ(OpenMemory(hugeFormat, kAudioKitCreateSample, &sound), kAudioKitErrFormat);
}

// Two sub-sounds written out byte by byte, so that the reader and the writer
// cannot agree on a wrong layout.
const std::vector<uint8_t> kHandWrittenBank = {
    'O', 'V', 'X', 'B', 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
    // 16-bit mono at 48000 Hz, 2 frames, no loop, at 80, 4 bytes
    2, 0, 0, 0, 1, 0, 0, 0, 0x80, 0xBB, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 4, 0, 0, 0,
    // float stereo at 24000 Hz, 1 frame, no loop, at 84, 8 bytes
    5, 0, 0, 0, 2, 0, 0, 0, 0xC0, 0x5D, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 84, 0, 0, 0, 8, 0, 0, 0,
    // samples
    0x00, 0x40, 0x00, 0xC0, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBE};

TEST_F(AudioKitSounds, TheBankHoldsPCMSubSoundsAndTheWriterWritesItsLayout)
{
    // The same two sub-sounds as in the hand-written bytes, given to the writer as entries.
    std::vector<AudioBankEntry> entries(2);
    entries[0].format = kAudioKitFormatPCM16;
    entries[0].channels = 1;
    entries[0].frequency = 48000;
    entries[0].samples = {0x00, 0x40, 0x00, 0xC0};
    entries[1].format = kAudioKitFormatPCMFloat;
    entries[1].channels = 2;
    entries[1].frequency = 24000;
    entries[1].samples = {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBE};
    EXPECT_EQ(WriteAudioBank(entries), kHandWrittenBank);
    // Leaves 7 bytes where one float stereo frame takes 8. The writer answers with no bytes at all
    // and not with a shortened bank.
    entries[1].samples.pop_back();
    EXPECT_TRUE(WriteAudioBank(entries).empty()) << "samples that are not whole frames";

    // The same bytes are opened decoded and as a stream, and both must give the same samples.
    for (AudioKitMode mode : {kAudioKitCreateSample, kAudioKitCreateStream})
    {
        AudioKitSound* bank = nullptr;
        ASSERT_EQ(OpenMemory(kHandWrittenBank, mode, &bank, kAudioKitSoundTypeBank), kAudioKitOK);
        int count = 0;
        bank->GetNumSubSounds(&count);
        ASSERT_EQ(count, 2);
        AudioKitChannel* channel = nullptr;
        EXPECT_EQ(system->PlaySound(-1, bank, false, &channel), kAudioKitErrSubsounds) << "the container itself";
        AudioKitSound* first = nullptr;
        AudioKitSound* second = nullptr;
        ASSERT_EQ(bank->GetSubSound(0, &first), kAudioKitOK);
        ASSERT_EQ(bank->GetSubSound(1, &second), kAudioKitOK);
        EXPECT_EQ(bank->GetSubSound(2, &second), kAudioKitErrSubsounds);
        // The failed call above was given the same pointer, so the second sub-sound is fetched
        // again before it is used.
        bank->GetSubSound(1, &second);
        std::vector<float> left = PlayLeft(first, kBlock);
        EXPECT_FLOAT_EQ(left[0], 0.5f);
        EXPECT_FLOAT_EQ(left[1], -0.5f);
        // The first sub-sound has two frames. A value here would mean that reading ran on into the
        // bytes of the second one.
        EXPECT_FLOAT_EQ(left[2], 0.0f);
        AudioKitChannel* stereo = Play(second);
        // Played at the output rate and not at its 24000 Hz, so no interpolation touches its
        // single frame.
        stereo->SetFrequency(kRate);
        const std::vector<float> out = Pull(kBlock);
        EXPECT_FLOAT_EQ(out[0], 0.25f);
        EXPECT_FLOAT_EQ(out[1], -0.25f);
        float frequency = 0;
        second->GetDefaults(&frequency, nullptr);
        // The channel's new frequency leaves the sound's default as it was.
        EXPECT_EQ(frequency, 24000.0f);
        // Releasing the container releases its sub-sounds and stops their channels.
        bank->Release();
        bool playing = true;
        // The channel was still known to the test when its container went, so its handle must
        // answer as stale.
        EXPECT_EQ(stereo->IsPlaying(&playing), kAudioKitErrInvalidHandle);
    }
}

TEST_F(AudioKitSounds, BankTablesThatDoNotFitTheirBytesAreRefused)
{
    // Copies the good bank and changes one byte, so a refusal can come from that change alone.
    auto corrupt = [](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = kHandWrittenBank;
        bytes[at] = value;
        return bytes;
    };
    // The header takes 16 bytes and the first entry starts there. Its data is at 80 with 4 bytes,
    // and the whole bank has 92: moved to 90, the data would end at 94. A size of 6 does not match
    // 2 frames of 2 bytes, a loop start of 3 lies behind 2 frames, and 200 entries of 32 bytes
    // would need 6400.
    const std::vector<std::vector<uint8_t>> refused = {
        corrupt(4, 2),        // another version
        corrupt(8, 200),      // more entries than the bytes hold
        corrupt(16, 9),       // an unknown sample format
        corrupt(20, 0),       // no channels
        corrupt(40, 90),      // data past the end
        corrupt(44, 6),       // a size that is not frames × channels × sample size
        corrupt(32, 3),       // a loop start past the last frame
        {'O', 'V', 'X', 'B'}, // a header cut short
    };
    AudioKitSound* sound = nullptr;
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(OpenMemory(refused[i], kAudioKitCreateSample, &sound), kAudioKitErrFormat) << i;
}

TEST_F(AudioKitSounds, AVorbisFileStreamsAndDecodesAsASample)
{
    const std::string path = TempPath("tone.ogg");
    // Errors are sent into the captured text, so an empty answer means that sox wrote the file
    // without a complaint, and a failure shows its message in the test's output.
    ASSERT_EQ(RunCommand("sox -n -r 48000 -c 1 '" + path + "' synth 0.5 sine 440 vol 0.5 2>&1"), "");
    // Both ways of opening must agree on type, length and level.
    for (AudioKitMode mode : {kAudioKitCreateStream, kAudioKitCreateSample})
    {
        AudioKitSound* sound = nullptr;
        ASSERT_EQ(system->CreateSound(path.c_str(), mode | kAudioKit2D, nullptr, &sound), kAudioKitOK);
        AudioKitSoundType type = kAudioKitSoundTypeUnknown;
        int channels = 0;
        sound->GetFormat(&type, nullptr, &channels);
        EXPECT_EQ(type, kAudioKitSoundTypeOggVorbis);
        EXPECT_EQ(channels, 1);
        unsigned length = 0;
        sound->GetLength(&length, kAudioKitTimeUnitMS);
        // Half a second, with 2 ms of room for how the length is rounded.
        EXPECT_NEAR(length, 500, 2);
        const std::vector<float> left = PlayLeft(sound, 8192);
        // 8192 frames hold about 75 periods of the tone, enough for the RMS of a sine with peak
        // 0.5, about 0.354. The tolerance leaves room for the lossy coding.
        EXPECT_NEAR(Rms(left), 0.5 / std::sqrt(2.0), 0.02);
        sound->Release();
    }
    std::remove(path.c_str());
}

// MPEG-1 layer III frames at 128 kbit/s and 44100 Hz, mono, with empty side
// information: they decode to silence.
std::vector<uint8_t> SilentMpegFrames(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
    {
        const size_t start = bytes.size();
        bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0xC4});
        // A frame takes 144 × 128000 / 44100 bytes, cut to 417. The resize fills all of it behind
        // the 4 header bytes with zeros, so the next header starts where a decoder looks for it.
        bytes.resize(start + 417, 0);
    }
    return bytes;
}

TEST_F(AudioKitSounds, MpegFramesAreFoundAndDecoded)
{
    const std::vector<uint8_t> mpeg = SilentMpegFrames(20);
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(OpenMemory(mpeg, kAudioKitCreateSample, &sound), kAudioKitOK);
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    int channels = 0;
    sound->GetFormat(&type, nullptr, &channels);
    EXPECT_EQ(type, kAudioKitSoundTypeMPEG);
    EXPECT_EQ(channels, 1);
    float frequency = 0;
    sound->GetDefaults(&frequency, nullptr);
    EXPECT_EQ(frequency, 44100.0f);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    // The 20 frames hold at most 23040 samples. Half of that is asked for, which leaves room for
    // how a decoder counts the first and last frames.
    EXPECT_GT(length, 1152u * 10);
    // Behind other bytes, only the search finds them.
    std::vector<uint8_t> late(100, 0x11);
    late.insert(late.end(), mpeg.begin(), mpeg.end());
    EXPECT_EQ(OpenMemory(late, kAudioKitCreateSample, &sound), kAudioKitErrFormat);
    EXPECT_EQ(OpenMemory(late, kAudioKitCreateSample | kAudioKitMpegSearch, &sound, kAudioKitSoundTypeMPEG),
              kAudioKitOK);
}

// A length from the bytes' header is a claim: a few frames that claim a
// hundred thousand decode to what they hold, in a buffer of about that size.
TEST_F(AudioKitSounds, ADecodedLengthTheHeaderOverstatesTakesOnlyTheMemoryOfWhatDecodes)
{
    // The memory callbacks are changed while no system exists, so that no buffer is allocated by
    // one pair of functions and freed by the other.
    system->Release();
    system = nullptr;
    // Static because the allocation callback captures nothing. It keeps the largest single
    // request, since one oversized buffer is what the test looks for.
    static size_t largest;
    largest = 0;
    ASSERT_EQ(AudioKitMemoryInitialize(
                  [](unsigned size, unsigned) {
                      largest = std::max<size_t>(largest, size);
                      return std::malloc(size);
                  },
                  nullptr, [](void* ptr, unsigned) { std::free(ptr); }, kAudioKitMemorySampleData),
              kAudioKitOK);
    ASSERT_EQ(StartSystem(kAudioKitOutputNoSound), kAudioKitOK);
    // A first frame whose "Xing" record (after the mono side information)
    // claims 100000 frames: 115 million samples.
    std::vector<uint8_t> mpeg = SilentMpegFrames(21);
    // Offset 21 is behind the 4 header bytes and the 17 bytes of mono side information. The
    // literal contains zero bytes, so its length is given: 4 for the tag, 4 for the flags and 4
    // for the frame count, highest byte first.
    std::memcpy(mpeg.data() + 21, "Xing\0\0\0\x01\0\x01\x86\xA0", 12);
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(OpenMemory(mpeg, kAudioKitCreateSample, &sound), kAudioKitOK);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    // The file has 21 frames of 1152 samples, so the length must come from decoding and not from
    // the record.
    EXPECT_LE(length, 1152u * 21);
    // The limit is 262144 bytes. The claimed length would take about 460 million bytes as floats.
    EXPECT_LE(largest, 65536u * sizeof(float)) << "no buffer for the claimed length";
    // Released before the callbacks are reset, so its memory goes back through the functions that
    // gave it.
    system->Release();
    system = nullptr;
    AudioKitMemoryInitialize(nullptr, nullptr, nullptr, 0);
}

// A four-channel module: one sample (a square wave, 64 bytes) that the first
// row plays.
std::vector<uint8_t> SquareModule()
{
    // The fixed part of a module: 20 bytes of title, 31 sample records of 30 bytes, 2 single
    // bytes, 128 bytes of pattern order and the 4-byte tag, 1084 in all. What is not set below
    // stays zero, so the other 30 samples are empty and the order plays pattern 0.
    std::vector<uint8_t> bytes(1084, 0);
    std::memcpy(bytes.data(), "square", 6);
    uint8_t* sample = bytes.data() + 20;
    std::memcpy(sample, "wave", 4);
    // 32 words are the 64 bytes appended at the end. The two must agree, or the sample would run
    // past the module's bytes.
    sample[23] = 32; // length in words, big-endian
    sample[25] = 64; // volume
    sample[29] = 32; // loop length in words: loops the whole sample
    bytes[950] = 1;  // song length
    bytes[951] = 127;
    // The tag is what marks the format: it sits behind everything else in the header, not at the
    // start of the file.
    std::memcpy(bytes.data() + 1080, "M.K.", 4);
    // One pattern has 64 rows of 4 channels with 4 bytes per note, which makes 1024. Only the
    // first note is filled in.
    std::vector<uint8_t> pattern(1024, 0);
    pattern[0] = 0x01; // period 428, sample 1
    pattern[1] = 0xAC;
    // The upper half of this byte is the low part of the sample number, so 0x10 selects sample 1.
    pattern[2] = 0x10;
    bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    // Module samples are signed bytes: the first half is 96 and the second half -96, one period of
    // the square.
    for (int i = 0; i < 64; ++i)
        bytes.push_back(i < 32 ? 0x60 : 0xA0);
    return bytes;
}

TEST_F(AudioKitSounds, ATrackerModuleIsFoundByItsHeaderAndPlaysOnEachChannel)
{
    const std::vector<uint8_t> module = SquareModule();
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(OpenMemory(module, kAudioKitCreateSample, &sound), kAudioKitOK);
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    sound->GetFormat(&type, nullptr, nullptr);
    EXPECT_EQ(type, kAudioKitSoundTypeMOD);
    // The bound only shows that something is heard; the exact level depends on how the module
    // player mixes.
    EXPECT_GT(Rms(PlayLeft(sound, 4096)), 0.01);
    // A tracker module of another kind is not accepted in place of the type asked for.
    EXPECT_EQ(OpenMemory(module, kAudioKitCreateSample, &sound, kAudioKitSoundTypeXM), kAudioKitErrFormat);
}

TEST_F(AudioKitSounds, AUserFedStreamIsSilentWhileItsReaderIsNotReady)
{
    // Shared by the test and the read callback, which takes the same lock before it touches the
    // samples.
    struct Queue
    {
        std::mutex lock;
        std::deque<int16_t> samples;
    };
    static Queue queue;
    // No sound exists yet that could read the queue, so this needs no lock. It empties what an
    // earlier run may have left in the static.
    queue.samples.clear();
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    // The largest length there is, so the stream does not reach an end while the test runs.
    info.length = 0xFFFFFFFFu;
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = kAudioKitFormatPCM16;
    info.pcmreadcallback = [](AudioKitSound*, void* data, unsigned length) {
        std::lock_guard<std::mutex> guard(queue.lock);
        // The length is in bytes and a sample takes 2. The callback gives all or nothing: with too
        // few samples it leaves the queue as it is, so none are lost before the next try.
        if (queue.samples.size() * 2 < length)
            return kAudioKitErrNotReady;
        auto* out = static_cast<int16_t*>(data);
        for (unsigned i = 0; i < length / 2; ++i)
        {
            out[i] = queue.samples.front();
            queue.samples.pop_front();
        }
        return kAudioKitOK;
    };
    // The queue-fed mode: its number carries the stream and sample bits but no user bit.
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(nullptr, 33555666u, &info, &sound), kAudioKitOK);
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    sound->GetFormat(&type, nullptr, nullptr);
    EXPECT_EQ(type, kAudioKitSoundTypeUser);
    AudioKitChannel* channel = Play(sound);
    std::vector<float> out = Pull(kBlock);
    // Not being ready gives silence and not an error or an end, which is why the channel must
    // still be playing below.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    bool playing = false;
    channel->IsPlaying(&playing);
    EXPECT_TRUE(playing) << "a starved stream waits";
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // One second of the level 16384 / 32768 = 0.5, far more than the next pull needs.
        queue.samples.assign(kRate, 16384);
    }
    out = Pull(kBlock * 4);
    // The left sample of frame kBlock * 2. The first two blocks are not checked, since silence
    // from before may still come out first.
    EXPECT_FLOAT_EQ(out[kBlock * 2 * 2], 0.5f);
}

TEST_F(AudioKitSounds, AUserFedStreamsPositionCallbackDecidesWhetherTheChannelMoves)
{
    // The loop sets what the position callback will answer, and the callback notes the position it
    // was asked for. Both are static because the callback captures nothing.
    static AudioKitResult answer = kAudioKitOK;
    static unsigned asked = 0;
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    info.length = 0xFFFFFFFFu;
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = kAudioKitFormatPCM16;
    info.pcmreadcallback = [](AudioKitSound*, void* data, unsigned length) {
        // Nothing is listened to in this test, so the stream is fed zeros.
        std::memset(data, 0, length);
        return kAudioKitOK;
    };
    info.pcmsetposcallback = [](AudioKitSound*, int, unsigned position, AudioKitTimeUnit) {
        asked = position;
        return answer;
    };
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(nullptr, kAudioKit2D | kAudioKitCreateStream | kAudioKitOpenUser, &info, &sound),
              kAudioKitOK);
    AudioKitChannel* channel = Play(sound, true);
    // A callback that is not ready stops the move, and SetPosition passes that answer on. Another
    // error, such as a bad file, does not: the call still answers OK, just as it does when the
    // callback agrees.
    const struct
    {
        AudioKitResult answer;
        unsigned position;
        AudioKitResult result;
    } cases[] = {{kAudioKitErrNotReady, 300, kAudioKitErrNotReady},
                 {kAudioKitErrFileBad, 400, kAudioKitOK},
                 {kAudioKitOK, 500, kAudioKitOK}};
    for (const auto& test : cases)
    {
        answer = test.answer;
        EXPECT_EQ(channel->SetPosition(test.position, kAudioKitTimeUnitPCM), test.result) << test.position;
        // The three positions differ, so a match shows that this very call reached the callback,
        // also in the case that is refused.
        EXPECT_EQ(asked, test.position);
    }
}

TEST_F(AudioKitSounds, AChannelAnswersTheThreeDSettingsItWasGiven)
{
    const std::vector<float> samples(64, 0.5f);
    AudioKitChannel* channel = Play(RawSound(samples, 1, kAudioKit3D), true);
    // The four values are read back further down without an Update or a pull in between: they
    // belong to the channel as soon as they are set.
    ASSERT_EQ(channel->Set3DMinMaxDistance(2.0f, 8.0f), kAudioKitOK);
    ASSERT_EQ(channel->Set3DSpread(180.0f), kAudioKitOK);
    ASSERT_EQ(channel->Set3DPanLevel(0.25f), kAudioKitOK);
    ASSERT_EQ(channel->Set3DDopplerLevel(3.0f), kAudioKitOK);
    // Just past the full circle. The refused value must not replace the 180 set before, which is
    // read back below.
    EXPECT_EQ(channel->Set3DSpread(361.0f), kAudioKitErrInvalidParam);
    // All start at zero and none of the expected values is zero, so a getter that writes nothing
    // would be noticed.
    float minimum = 0, maximum = 0, spread = 0, panLevel = 0, doppler = 0;
    EXPECT_EQ(channel->Get3DMinMaxDistance(&minimum, &maximum), kAudioKitOK);
    EXPECT_EQ(channel->Get3DSpread(&spread), kAudioKitOK);
    EXPECT_EQ(channel->Get3DPanLevel(&panLevel), kAudioKitOK);
    EXPECT_EQ(channel->Get3DDopplerLevel(&doppler), kAudioKitOK);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 8.0f);
    EXPECT_EQ(spread, 180.0f);
    EXPECT_EQ(panLevel, 0.25f);
    EXPECT_EQ(doppler, 3.0f);
}

TEST_F(AudioKitSounds, ANonBlockingOpenIsReadyOrFailedOnALaterUpdate)
{
    const std::vector<uint8_t> wav = MakeWav(1, 1, kRate, 16, Pcm16(std::vector<int16_t>(4800, 1000)));
    // Bytes that begin like none of the formats the kit reads.
    const std::vector<uint8_t> junk(64, 0x5A);
    AudioKitSound* good = nullptr;
    AudioKitSound* bad = nullptr;
    AudioKitSound* dropped = nullptr;
    ASSERT_EQ(OpenMemory(wav, kAudioKitCreateSample | kAudioKitNonBlocking, &good), kAudioKitOK);
    // The call itself succeeds even for these bytes, because nothing has been judged yet. The
    // failure shows up later in the open state.
    ASSERT_EQ(OpenMemory(junk, kAudioKitCreateSample | kAudioKitNonBlocking, &bad), kAudioKitOK);
    ASSERT_EQ(OpenMemory(wav, kAudioKitCreateSample | kAudioKitNonBlocking, &dropped), kAudioKitOK);
    AudioKitOpenState state = kAudioKitOpenStateReady;
    good->GetOpenState(&state);
    // No Update has run yet, so the state is still loading however fast the open was. That keeps
    // this check free of timing.
    EXPECT_EQ(state, kAudioKitOpenStateLoading) << "loading until an update";
    AudioKitChannel* channel = nullptr;
    EXPECT_EQ(system->PlaySound(-1, good, false, &channel), kAudioKitErrNotReady);
    // From here on the pointer is not used again, since the sound may go at any later Update.
    EXPECT_EQ(dropped->Release(), kAudioKitOK) << "released while it loads: freed once the open ends";

    AudioKitOpenState goodState = kAudioKitOpenStateLoading;
    AudioKitOpenState badState = kAudioKitOpenStateLoading;
    // The open finishes at its own pace, so the loop polls for up to 10 seconds and then lets the
    // checks below fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((goodState == kAudioKitOpenStateLoading || badState == kAudioKitOpenStateLoading) &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The states change in here, so a loop that only slept would wait for nothing.
        system->Update();
        good->GetOpenState(&goodState);
        bad->GetOpenState(&badState);
    }
    EXPECT_EQ(goodState, kAudioKitOpenStateReady);
    EXPECT_EQ(badState, kAudioKitOpenStateError);
    EXPECT_EQ(system->PlaySound(-1, good, false, &channel), kAudioKitOK);
    // Playing a sound that failed to open answers with the error of the open, here the format, and
    // not with a general one.
    EXPECT_EQ(system->PlaySound(-1, bad, false, &channel), kAudioKitErrFormat);
}

TEST_F(AudioKitSounds, TheSystemFileCallbacksReadNamedSoundsInsideTheirWindow)
{
    // One open file: its own copy of the bytes and its own read position, so two opens would not
    // disturb each other.
    struct File
    {
        std::vector<uint8_t> bytes;
        unsigned position = 0;
    };
    // What the callbacks serve and what they note are static, since the callbacks capture nothing.
    // Both are filled anew below, so a repeated run starts clean.
    static std::vector<uint8_t> disk;
    static std::vector<std::string> calls;
    calls.clear();
    // A data file with a WAV inside it, 10 bytes in.
    const std::vector<uint8_t> wav = MakeWav(1, 1, kRate, 16, Pcm16({16384, 16384, 16384}));
    // 10 bytes before and 7 bytes after the WAV. All are 0xEE, so a read outside the window would
    // not look like silence.
    disk.assign(10, 0xEE);
    disk.insert(disk.end(), wav.begin(), wav.end());
    disk.insert(disk.end(), 7, 0xEE);
    ASSERT_EQ(system->SetFileSystem(
                  [](const char* name, unsigned* size, void** handle, void**) {
                      calls.push_back(std::string("open ") + name);
                      *size = static_cast<unsigned>(disk.size());
                      *handle = new File{disk};
                      return kAudioKitOK;
                  },
                  [](void* handle, void*) {
                      calls.push_back("close");
                      // Pairs with the new in the open callback: the handle is owned by whoever
                      // opened it until this call.
                      delete static_cast<File*>(handle);
                      return kAudioKitOK;
                  },
                  [](void* handle, void* buffer, unsigned size, unsigned* read, void*) {
                      // Reads no further than the end of the file. A short read still delivers its
                      // bytes and reports their number, and says with the end-of-file answer that
                      // there are no more.
                      File& file = *static_cast<File*>(handle);
                      *read = std::min<unsigned>(size, static_cast<unsigned>(file.bytes.size()) - file.position);
                      std::memcpy(buffer, file.bytes.data() + file.position, *read);
                      file.position += *read;
                      return *read < size ? kAudioKitErrFileEOF : kAudioKitOK;
                  },
                  [](void* handle, unsigned position, void*) {
                      // The position counts from the start of the whole file, so the kit has to
                      // add the window's offset itself.
                      static_cast<File*>(handle)->position = position;
                      return kAudioKitOK;
                  },
                  -1),
              kAudioKitOK);
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    // The window covers the 50 bytes of the WAV, from byte 10 up to byte 60 of 67. Offsets inside
    // the WAV count from its start.
    info.fileoffset = 10;
    info.length = static_cast<unsigned>(wav.size());
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system->CreateSound("data/sounds.resource", kAudioKitCreateStream, &info, &sound), kAudioKitOK);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    EXPECT_EQ(length, 3u);
    const std::vector<float> left = PlayLeft(sound, kBlock);
    EXPECT_FLOAT_EQ(left[2], 0.5f);
    // The WAV has three frames. A fourth one that is not zero would have been read from the filler
    // behind it.
    EXPECT_EQ(left[3], 0.0f) << "nothing of the bytes after the window";
    // Released before the calls are compared, because the stream keeps its file open until then.
    sound->Release();
    // One open and one close: finding the format and streaming the samples share the same handle.
    EXPECT_EQ(calls, (std::vector<std::string>{"open data/sounds.resource", "close"}));
}

TEST_F(AudioKitSounds, TheKitsLargeBuffersGoThroughTheMemoryCallbacksByType)
{
    // No system may hold memory while the callbacks change, so the fixture's system goes first and
    // a new one starts with them in place.
    system->Release();
    system = nullptr;
    static std::vector<unsigned> types;
    types.clear();
    ASSERT_EQ(AudioKitMemoryInitialize(
                  [](unsigned size, unsigned type) {
                      // Notes the type of every request that reaches the callback, whatever it is,
                      // so that one outside the mask is seen below.
                      types.push_back(type);
                      return std::malloc(size);
                  },
                  nullptr, [](void* ptr, unsigned) { std::free(ptr); }, kAudioKitMemorySampleData),
              kAudioKitOK);
    ASSERT_EQ(StartSystem(kAudioKitOutputNoSound), kAudioKitOK);
    // Makes the kit allocate a sample buffer, the one request this test needs.
    RawSound(Sine(100), 1);
    // The system gives its buffers back before the callbacks are taken away.
    system->Release();
    system = nullptr;
    AudioKitMemoryInitialize(nullptr, nullptr, nullptr, 0);
    // Without this check the loop below would pass with no call at all.
    ASSERT_FALSE(types.empty());
    for (unsigned type : types)
        EXPECT_EQ(type, kAudioKitMemorySampleData) << "only the types in the mask";
}
} // namespace
