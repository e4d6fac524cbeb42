// The kit callbacks the engine installs (memory, files, rolloff, the master
// unit and its clock) and the sounds fed by download streams and queues.
#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/Sound/SoundUserData.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstdio>
#include <cstring>

using namespace AudioTest;

// A record of another owner type, as sounds hand the kit.
struct OtherRecordOwner;
// An explicit specialization must be declared before the first use that would instantiate it, and
// in a namespace enclosing the template, so it stands above the unnamed namespace. The owner type
// itself is only declared; the record template needs its name, not its definition.
template<>
const char* SoundUserDataGeneric<OtherRecordOwner>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = OtherRecordOwner]";
}

namespace
{
// The type is a set of bits, and the rows show that the label is not found by testing them one at
// a time: 1 and 2 each give FMODStream, yet 3, which is both together, falls back to FMOD. The
// high bit in 0x10002 is disregarded, so that value is labelled as 2 is.
TEST(AudioKitMemory, EachKitMemoryTypeTakesItsLabel)
{
    const struct
    {
        unsigned type;
        const char* label;
    } cases[] = {{2, "FMODStream"}, {1, "FMODStream"}, {4, "FMODSample"}, {8, "FMODExtraDSP"},
                 {16, "FMOD"},      {0, "FMOD"},       {3, "FMOD"},       {0x10002, "FMODStream"}};
    // The type is streamed into the message because a failing row would otherwise show only two
    // labels.
    for (const auto& c : cases)
        EXPECT_STREQ(GetMemoryLabelName(GetAudioKitMemoryLabel(c.type)), c.label) << c.type;

    // Allocation, reallocation and release are all given the same memory type. The block must be
    // aligned to 16 bytes.
    void* block = AudioMemoryAllocate(100, kAudioKitMemoryStreamDecode);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memset(block, 7, 100);
    // Growing may move the block, so the pointer is replaced. Byte 99 is the last one of the old
    // 100 bytes; finding 7 there shows that the whole old content was carried over.
    block = AudioMemoryReallocate(block, 400, kAudioKitMemoryStreamDecode);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[99], 7);
    AudioMemoryFree(block, kAudioKitMemoryStreamDecode);
}

// Each byte of the file equals its own offset, so the bytes that arrive tell where a read began.
TEST(AudioKitFiles, ReadsPastTheEndReturnWhatExistsWithEndOfFile)
{
    ScopedFileSystem fileSystem;
    const std::string path = WriteTempFile("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    unsigned size = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    ASSERT_EQ(AudioFileOpen(path.c_str(), &size, &handle, &userData), kAudioKitOK);
    EXPECT_EQ(size, 10u);
    uint8_t buffer[16] = {};
    unsigned read = 0;
    EXPECT_EQ(AudioFileRead(handle, buffer, 4, &read, nullptr), kAudioKitOK);
    EXPECT_EQ(read, 4u);
    // The seek is absolute: 4 bytes have been read, and the position becomes 7, not 11. Of the 16
    // bytes then asked for, only 7, 8 and 9 exist, so the read reports 3 bytes together with end
    // of file.
    ASSERT_EQ(AudioFileSeek(handle, 7, nullptr), kAudioKitOK);
    EXPECT_EQ(AudioFileRead(handle, buffer, 16, &read, nullptr), kAudioKitErrFileEOF);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[2], 9);
    EXPECT_EQ(AudioFileClose(handle, nullptr), kAudioKitOK);
    std::remove(path.c_str());

    // The three callbacks do not share one answer for a null handle: closing gives the bad-file
    // code, while reading and seeking give the internal error.
    EXPECT_EQ(AudioFileOpen("/tmp/orvex-audio-no-such-file", &size, &handle, &userData), kAudioKitErrFileNotFound);
    EXPECT_EQ(AudioFileClose(nullptr, nullptr), kAudioKitErrFileBad);
    EXPECT_EQ(AudioFileRead(nullptr, buffer, 1, &read, nullptr), kAudioKitErrInternal);
    EXPECT_EQ(AudioFileSeek(nullptr, 0, nullptr), kAudioKitErrInternal);
}

TEST(AudioKitStreamFiles, AnUnstartedDownloadAndAReadAheadOfItAreNotReadyAndKeepThePosition)
{
    Download download(new TestDownload());
    // The open callback takes only a name, so the download's address travels in its place, cast to
    // a string pointer. It is never a readable path.
    const char* name = reinterpret_cast<const char*>(download.get());
    unsigned size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    EXPECT_EQ(StreamFileOpen(name, &size, &handle, &record), kAudioKitErrNotReady) << "nothing downloaded";
    download->bytes.assign(100, 0xAB);
    EXPECT_EQ(StreamFileOpen(name, &size, &handle, &record), kAudioKitErrNotReady) << "data at progress 0";

    // The total size is not known yet, so it is estimated: 100 bytes at progress 0.25 give 100 /
    // 0.25 = 400. At progress 0 there is nothing to divide by, which is why the open above had to
    // wait even with data present.
    download->progress = 0.25f;
    ASSERT_EQ(StreamFileOpen(name, &size, &handle, &record), kAudioKitOK);
    EXPECT_EQ(size, 400u) << "the downloaded bytes over the progress";
    EXPECT_EQ(handle, download.get());
    uint8_t buffer[200];
    unsigned read = 0;
    // The first read moves the position to 60, which leaves 40 of the 100 downloaded bytes for the
    // second one.
    EXPECT_EQ(StreamFileRead(handle, buffer, 60, &read, record), kAudioKitOK);
    EXPECT_EQ(read, 60u);
    // A read across the downloaded end returns what exists with end of file.
    EXPECT_EQ(StreamFileRead(handle, buffer, 60, &read, record), kAudioKitErrFileEOF);
    EXPECT_EQ(read, 40u);
    // At the downloaded end the next bytes are still to come: not ready, and the position stays.
    read = 99;
    EXPECT_EQ(StreamFileRead(handle, buffer, 10, &read, record), kAudioKitErrNotReady);
    // Bytes 100 to 149 get a different value. Reading 0xCD next shows that the refused read left
    // the position at 100, so the caller can simply try again once more data has come.
    download->bytes.resize(150, 0xCD);
    EXPECT_EQ(StreamFileRead(handle, buffer, 10, &read, record), kAudioKitOK);
    EXPECT_EQ(buffer[0], 0xCD);

    // With 150 bytes present, 151 is out of reach although the download is unfinished. Offset 10
    // lies in the first 100 bytes, hence 0xAB.
    EXPECT_EQ(StreamFileSeek(handle, 151, record), kAudioKitErrFileCouldNotSeek) << "beyond the downloaded bytes";
    EXPECT_EQ(StreamFileSeek(handle, 10, record), kAudioKitOK);
    EXPECT_EQ(StreamFileRead(handle, buffer, 1, &read, record), kAudioKitOK);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(StreamFileClose(handle, record), kAudioKitOK);
    EXPECT_EQ(download->locks, 0) << "every lock is undone";

    // At the end of a finished download a read ends the file.
    download->progress = 1.0f;
    // At progress 1 the estimate is exact: 150 / 1 = 150.
    ASSERT_EQ(StreamFileOpen(name, &size, &handle, &record), kAudioKitOK);
    EXPECT_EQ(size, 150u);
    // Seeking to exactly the end is allowed. The read there gives 0 bytes and end of file; the
    // same position in an unfinished download would answer not ready.
    StreamFileSeek(handle, 150, record);
    EXPECT_EQ(StreamFileRead(handle, buffer, 10, &read, record), kAudioKitErrFileEOF);
    EXPECT_EQ(read, 0u);
    StreamFileClose(handle, record);

    // Here all four callbacks answer a null download with the same code, unlike the plain file
    // callbacks.
    EXPECT_EQ(StreamFileOpen(nullptr, &size, &handle, &record), kAudioKitErrInvalidParam);
    EXPECT_EQ(StreamFileClose(nullptr, nullptr), kAudioKitErrInvalidParam);
    EXPECT_EQ(StreamFileRead(nullptr, buffer, 1, &read, nullptr), kAudioKitErrInvalidParam);
    EXPECT_EQ(StreamFileSeek(nullptr, 0, nullptr), kAudioKitErrInvalidParam);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own while the base
// supplies the kit system and the helpers.
class AudioKitSounds : public KitSystemTest
{
};

// The samples are 16384, which is 16384 / 32768 = 0.5 in the float output, so a wrong format or
// level shows at once.
TEST_F(AudioKitSounds, ASoundFromADownloadStreamPlaysItsBytesWithoutLooping)
{
    Download download(new TestDownload());
    download->bytes = Wav16(std::vector<int16_t>(1000, 16384));
    download->progress = 1.0f;
    AudioKitErrorRecord lastError;
    // Without a kit system the creation returns null instead of reaching into the kit.
    EXPECT_EQ(CreateFMODSoundFromStream(nullptr, download.get(), kAudioKitSoundTypeWAV, kAudioKitFormatPCM16, 48000, 1,
                                        true, false, lastError),
              nullptr);
    // Both ways of loading must give the same mode, user data and samples from the one download,
    // which is reused for the second round.
    for (const bool asStream : {true, false})
    {
        AudioKitSound* sound = CreateFMODSoundFromStream(system, download.get(), kAudioKitSoundTypeWAV,
                                                         kAudioKitFormatPCM16, 48000, 1, asStream, false, lastError);
        ASSERT_NE(sound, nullptr);
        AudioKitMode mode = 0;
        sound->GetMode(&mode);
        EXPECT_EQ(mode & kAudioKitLoopBits, kAudioKitLoopOff);
        EXPECT_TRUE(mode & kAudioKit3D);
        void* userData = nullptr;
        sound->GetUserData(&userData);
        EXPECT_EQ(userData, download.get());
        // The channel starts paused so that the pan level is set before the first block is mixed.
        // At pan level 0 the 3D sound plays as a 2D one, and its position does not change the
        // level.
        AudioKitChannel* channel = Play(sound, true);
        channel->Set3DPanLevel(0.0f);
        channel->SetPaused(false);
        // The output is interleaved stereo, so frame n is at index n * 2. Frame 999 is the last of
        // the 1000, and frame 1000 must be silent; a looping sound would give 0.5 there.
        const std::vector<float> out = Pull(kBlock * 4);
        EXPECT_FLOAT_EQ(out[0], 0.5f);
        EXPECT_FLOAT_EQ(out[999 * 2], 0.5f);
        EXPECT_EQ(out[1000 * 2], 0.0f);
        sound->Release();
    }
    EXPECT_EQ(download->locks, 0);

    // An unstarted download fails the creation with the kit's answer.
    Download empty(new TestDownload());
    EXPECT_EQ(CreateFMODSoundFromStream(system, empty.get(), kAudioKitSoundTypeWAV, kAudioKitFormatPCM16, 48000, 1,
                                        true, false, lastError),
              nullptr);
    // The record is filled by the failed creation, with the code and the kit's text for it.
    EXPECT_EQ(lastError.code, kAudioKitErrNotReady);
    EXPECT_EQ(lastError.text, AudioKitErrorString(kAudioKitErrNotReady));
}

TEST_F(AudioKitSounds, ADownloadSoundsModeFollowsItsStreamCompressedAndRawChoices)
{
    Download download(new TestDownload());
    download->bytes = Wav16(std::vector<int16_t>(64, 100));
    download->progress = 1.0f;
    struct Case
    {
        AudioKitSoundType type;
        bool asStream;
        bool compressed;
        AudioKitMode creation;
        AudioKitMode extra;
    };
    // The first row asks for both a stream and compressed data, and the stream wins. The raw type
    // adds the open-raw flag to what a WAV sample gets.
    const Case cases[] = {
        {kAudioKitSoundTypeWAV, true, true, kAudioKitCreateStream, kAudioKitIgnoreTags},
        {kAudioKitSoundTypeWAV, false, true, kAudioKitCreateCompressedSample, kAudioKitIgnoreTags},
        {kAudioKitSoundTypeWAV, false, false, kAudioKitCreateSample, kAudioKitIgnoreTags},
        {kAudioKitSoundTypeRaw, false, false, kAudioKitCreateSample, kAudioKitIgnoreTags | kAudioKitOpenRaw},
    };
    for (const Case& c : cases)
    {
        AudioKitErrorRecord lastError;
        AudioKitSound* sound = CreateFMODSoundFromStream(system, download.get(), c.type, kAudioKitFormatPCM16, 48000, 1,
                                                         c.asStream, c.compressed, lastError);
        ASSERT_NE(sound, nullptr) << c.type << c.asStream << c.compressed;
        AudioKitMode mode = 0;
        sound->GetMode(&mode);
        // The whole mode word is compared, so a flag that is added by mistake fails the row as
        // well as one that is left out.
        EXPECT_EQ(mode, kAudioKitLoopOff | kAudioKit3D | kAudioKitSoftware | c.creation | c.extra)
            << c.type << c.asStream << c.compressed;
        sound->Release();
    }
}

TEST_F(AudioKitSounds, ASoundFromAQueueIsAnEndless16BitMonoStreamOfTheClip)
{
    // The callback is passed as a plain function pointer, which a lambda can become only without
    // captures. Statics are its way of handing values back to the test.
    static void* seenClip = nullptr;
    static unsigned requested = 0;
    int clip = 0;
    AudioKitErrorRecord lastError;
    AudioKitSound* sound = CreateFMODSoundFromQueue(
        system,
        [](AudioKitSound* queueSound, void* data, unsigned length) {
            // The kit passes only the sound, so the clip has to be found through the sound's user
            // data.
            queueSound->GetUserData(&seenClip);
            requested = length;
            // The length is in bytes, and a 16-bit sample takes two: 1024 bytes would be 512
            // samples. Each is -16384, or -0.5 in the output.
            std::fill(static_cast<int16_t*>(data), static_cast<int16_t*>(data) + length / 2, int16_t(-16384));
            return kAudioKitOK;
        },
        &clip, lastError);
    ASSERT_NE(sound, nullptr);
    AudioKitSoundType type = kAudioKitSoundTypeUnknown;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    int channels = 0;
    sound->GetFormat(&type, &format, &channels);
    EXPECT_EQ(type, kAudioKitSoundTypeUser);
    EXPECT_EQ(format, kAudioKitFormatPCM16);
    EXPECT_EQ(channels, 1);
    float frequency = 0;
    sound->GetDefaults(&frequency, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    AudioKitMode mode = 0;
    sound->GetMode(&mode);
    // All bits of the mode are fixed except the loop bits, which are replaced by loop-off.
    EXPECT_EQ(mode, (33555666u & ~kAudioKitLoopBits) | kAudioKitLoopOff);
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitPCM);
    EXPECT_EQ(length, 0xFFFFFFFFu) << "endless";

    AudioKitChannel* channel = Play(sound, true);
    channel->Set3DPanLevel(0.0f);
    channel->SetPaused(false);
    // Pulling makes the kit ask for data. The signal is constant, so the sample looked at keeps
    // its level whatever rate the sound is converted to.
    const std::vector<float> out = Pull(kBlock);
    EXPECT_EQ(seenClip, &clip);
    EXPECT_EQ(requested % 2, 0u);
    EXPECT_FLOAT_EQ(out[100], -0.5f);
    EXPECT_EQ(CreateFMODSoundFromQueue(nullptr, nullptr, &clip, lastError), nullptr);
}

TEST_F(AudioKitSounds, TheRolloffGivesFullLevelToAChannelWithoutAChannelInstanceRecord)
{
    // The callback replaces the kit's own distance curve for the whole system, so it has to cope
    // with channels that carry no record of the engine.
    ASSERT_EQ(system->Set3DRolloffCallback(&AudioRolloff), kAudioKitOK);
    AudioKitChannel* channel = Play(Constant(1.0f, 4096, kAudioKit3D), true);
    const AudioKitVector far{0, 0, 500};
    channel->Set3DAttributes(&far, nullptr);
    channel->SetPaused(false);
    // The new position takes effect in the system update, so this comes before the pull.
    system->Update();
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 1.0f) << "no user data; the kit's distance is not used";
    EXPECT_EQ(AudioRolloff(channel, 500.0f), 1.0f);

    // User data arrives untyped, and the record's tag tells which owner type it was made for.
    // Without that check another type's record would be read as a channel instance.
    SoundUserDataGeneric<OtherRecordOwner> other;
    channel->SetUserData(&other);
    EXPECT_EQ(AudioRolloff(channel, 500.0f), 1.0f) << "a record of another type";
    SoundUserDataGeneric<SoundChannelInstance> ownerless;
    channel->SetUserData(&ownerless);
    EXPECT_EQ(AudioRolloff(channel, 500.0f), 1.0f) << "a channel-instance record without its instance";
    EXPECT_NE(other.tag, ownerless.tag);
    EXPECT_EQ(AudioRolloff(nullptr, 1.0f), 1.0f);
}

TEST_F(AudioKitSounds, TheMasterUnitCountsEveryFrameMixedOnTheClockAlsoWithEveryChannelPaused)
{
    // Value-initialization leaves the members that are not set below zero or null, so the unit has
    // only a process callback.
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strcpy(definition.name, "MasterDSP");
    definition.process = &MasterDSPProcess;
    AudioEffectHolder* holder = CreateEffectHolder(definition, false);
    AudioKitDSP* master = CreateEffectDSP(*holder, *system, nullptr, nullptr, nullptr);
    // The holder goes before the unit has mixed anything, so the unit must not depend on it once
    // created.
    DestroyEffectHolder(holder);
    ASSERT_NE(master, nullptr);
    AudioKitChannelGroup* group = nullptr;
    system->GetMasterChannelGroup(&group);
    ASSERT_EQ(group->AddDSP(master, nullptr), kAudioKitOK);

    // The clock is global and shared with other tests, so only the difference from here is
    // compared, and the old value is put back at the end.
    const uint64_t start = gAudioClock.tick.load();
    // Two channels show that the clock counts mixed frames and not frames per channel; paused ones
    // show that it runs without any sound playing.
    Play(Constant(1.0f, 4096), true);
    Play(Constant(1.0f, 4096), true);
    Pull(kBlock * 5);
    EXPECT_EQ(gAudioClock.tick.load() - start, kBlock * 5);
    // The block passes through unchanged.
    AudioKitChannel* playing = Play(Constant(0.25f, 4096), true);
    playing->SetPaused(false);
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.25f);
    EXPECT_EQ(gAudioClock.tick.load() - start, kBlock * 6);
    gAudioClock.tick = start;
}

TEST_F(AudioKitSounds, TheKitReadsNamedSoundsThroughTheEngineFileSystemAndMemory)
{
    ScopedFileSystem fileSystem;
    // The kit takes memory callbacks only while no system exists, so the fixture's system is
    // released first and a new one is created after the callbacks are installed.
    system->Release();
    ASSERT_EQ(AudioKitMemoryInitialize(&AudioMemoryAllocate, &AudioMemoryReallocate, &AudioMemoryFree, 0xFFFFFFFFu),
              kAudioKitOK);
    AudioKitSystemCreate(&system);
    system->SetOutput(kAudioKitOutputNoSound);
    system->SetDSPBufferSize(kBlock, 4);
    // The file callbacks are installed before any sound is opened by name, so the path below goes
    // through the engine's file system.
    ASSERT_EQ(system->SetFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, -1), kAudioKitOK);
    ASSERT_EQ(system->Init(4, 0, nullptr), kAudioKitOK);
    const std::string path = WriteTempFile("tone.wav", Wav16(std::vector<int16_t>(2000, -8192)));
    // A sample is read when it is created, while a stream keeps reading as it plays, so the two
    // use the file callbacks in different ways. Both give -8192 / 32768 = -0.25.
    for (AudioKitMode mode : {kAudioKitCreateSample, kAudioKitCreateStream})
    {
        AudioKitSound* sound = nullptr;
        ASSERT_EQ(system->CreateSound(path.c_str(), mode | kAudioKit2D, nullptr, &sound), kAudioKitOK);
        Play(sound);
        EXPECT_FLOAT_EQ(Pull(kBlock)[0], -0.25f);
        sound->Release();
    }
    std::remove(path.c_str());
    // The same order in reverse: the system made with the engine's memory goes first, then the
    // kit's own allocator returns, and a new system is left in the fixture's pointer.
    system->Release();
    AudioKitMemoryInitialize(nullptr, nullptr, nullptr, 0);
    AudioKitSystemCreate(&system);
}
} // namespace
