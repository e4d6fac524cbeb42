// The sound manager and its handles: sharing, opening as a bank then
// untyped, releasing in the update after the last handle went, playing a
// disposed sound, streams played twice, channels of sounds still loading, a
// sound unloaded while it loads, and the main-thread rule.
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace AudioTest;

namespace
{
// The two base modes of these tests. A sample is held whole in memory, while a stream is read as
// it plays and so serves one channel at a time.
constexpr AudioKitMode kSampleMode = kAudioKit2D | kAudioKitCreateSample;
constexpr AudioKitMode kStreamMode = kAudioKit2D | kAudioKitCreateStream;

// Fixture whose banks hold two sub-sounds of equal length. Sub-sound 1 is the 880 Hz sine, so a
// test can tell from the output samples which one was opened.
class SoundManagerTest : public SoundTest
{
protected:
    StreamedResource Bank(const char* name, size_t frames = 4096)
    {
        return Resource(name, FloatBank({Sine(frames), Sine(frames, 880.0)}));
    }
};

TEST_F(SoundManagerTest, OneShareableResourceIsOpenedOnceAndForceNewOpensItAgain)
{
    const StreamedResource resource = Bank("shared.bank");
    // The first request loads before it returns, as the mode has no non-blocking flag. The second,
    // with the same resource, sub-sound, mode and flags, must yield the very same instance.
    SoundHandle first = Sounds().GetHandle(resource, 0, kSampleMode, kSoundHandleShareable, {});
    ASSERT_EQ(first->GetLoadState(), SoundHandle::kLoaded);
    SoundHandle second = Sounds().GetHandle(resource, 0, kSampleMode, kSoundHandleShareable, {});
    EXPECT_EQ(second.GetInstance(), first.GetInstance());
    // Another sub-sound, mode, a sound that may not be shared, or forceNew: a sound of its own.
    const struct
    {
        int subSound;
        AudioKitMode mode;
        uint32_t flags;
        bool forceNew;
    } others[] = {{1, kSampleMode, kSoundHandleShareable, false},
                  {0, kSampleMode | kAudioKitLoopNormal, kSoundHandleShareable, false},
                  {0, kSampleMode, kSoundHandleShareable, true}};
    for (const auto& other : others)
    {
        // Each entry differs from the first request in one respect, so a mismatch points at the
        // part of the lookup that failed.
        SoundHandle handle = Sounds().GetHandle(resource, other.subSound, other.mode, other.flags, {}, other.forceNew);
        EXPECT_EQ(handle->GetLoadState(), SoundHandle::kLoaded);
        EXPECT_NE(handle.GetInstance(), first.GetInstance());
    }
    // A sound that may not be shared is not found again.
    const StreamedResource alone = Bank("alone.bank");
    SoundHandle unshared = Sounds().GetHandle(alone, 0, kSampleMode, 0, {});
    EXPECT_NE(Sounds().GetHandle(alone, 0, kSampleMode, 0, {}).GetInstance(), unshared.GetInstance());
    // Whole milliseconds, as the kit counts them.
    EXPECT_EQ(first->GetLengthMS(), 85.0f);
}

TEST_F(SoundManagerTest, AResourceThatIsNoBankOpensUntypedAndOneThatCannotOpenIsReported)
{
    SoundHandle wav =
        Sounds().GetHandle(Resource("plain.wav", Wav16(std::vector<int16_t>(480, 8192))), -1, kSampleMode, 0, {});
    // The resource is a plain WAV file, so the attempt to open it as a bank fails first. That
    // failure is expected and must leave the console empty.
    EXPECT_EQ(wav->GetLoadState(), SoundHandle::kLoaded);
    // 480 samples in 10 ms make 48000 a second. At that rate the 4096 frames of a bank last 85.33
    // ms, which the sharing test sees cut to 85.
    EXPECT_FLOAT_EQ(wav->GetLengthMS(), 10.0f);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();

    const StreamedResource garbage = Resource("garbage.bin", std::vector<uint8_t>(64, 0x5A));
    SoundHandle none = Sounds().GetHandle(garbage, -1, kSampleMode, 0, {});
    EXPECT_FALSE(none.IsValid());
    // An invalid handle can still be dereferenced: it answers as unloaded, and it gives out an
    // invalid channel instead of failing.
    EXPECT_EQ(none->GetLoadState(), SoundHandle::kUnloaded);
    EXPECT_FALSE(none.CreateChannel(false).IsValid());
    EXPECT_EQ(console.Count(std::string("Error: Cannot create FMOD::Sound instance for resource ") +
                            garbage.m_Source.c_str() + ", (" + AudioKitErrorString(kAudioKitErrFormat) + ")"),
              1)
        << console.Text();
}

TEST_F(SoundManagerTest, TheLastHandleOrChannelToGoLeavesTheSoundToTheNextUpdate)
{
    SoundHandle sound = Sounds().GetHandle(Bank("dropped.bank"), 0, kSampleMode, 0, {});
    // The raw pointer lets the test look at the instance after the handles are gone. It may be
    // read only until the update that releases the sound.
    SoundHandle::Instance* instance = sound.GetInstance();
    SoundHandle copy = sound;
    sound.Release();
    EXPECT_FALSE(instance->IsDisposed()) << "a handle is left";
    // The channel is made before the last handle goes, so the sound passes from being held by a
    // handle to being held by the channel alone.
    SoundChannel channel = copy.CreateChannel(true);
    copy.Release();
    EXPECT_FALSE(instance->IsDisposed()) << "its channel keeps the sound";
    // Stopping drops the last reference. The channel handle turns invalid and the sound is marked
    // disposed within this call, but the release itself waits for Update.
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(instance->IsDisposed());
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 0u) << "not released before the update";
    Sounds().Update();
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 1u);
    EXPECT_EQ(Sounds().GetStatistics().loadedCount, 0u);
}

TEST_F(SoundManagerTest, PlayingADisposedSoundThatAHandleStillReachesIsReported)
{
    SoundHandle sound = Sounds().GetHandle(Bank("disposed.bank"), 0, kSampleMode, 0, {});
    // Disposes the sound directly although a handle still refers to it, a state that dropping
    // handles alone cannot reach.
    Sounds().DisposeSound(sound.GetInstance());
    EXPECT_FALSE(sound.CreateChannel(false).IsValid());
    EXPECT_EQ(console.Count("Error: Trying to play disposed sound!\n"), 1) << console.Text();
}

TEST_F(SoundManagerTest, AStreamPlayedTwiceOpensACloneThatTheHandleThenReaches)
{
    SoundHandle clip = Sounds().GetHandle(Bank("stream.bank"), 0, kStreamMode, kSoundHandleInstancePerChannel, {});
    // Taken before any channel exists, because the second CreateChannel makes the handle point at
    // another instance.
    SoundHandle::Instance* original = clip.GetInstance();
    SoundChannel first = clip.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    // The first channel occupies the stream, so this call opens a second sound on the same
    // resource and moves the handle over to it.
    SoundChannel second = clip.CreateChannel(true);
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* clone = clip.GetInstance();
    EXPECT_NE(clone, original);
    EXPECT_EQ(second->GetSound().GetInstance(), clone);
    bool playing = false;
    EXPECT_EQ(first->isPlaying(&playing), kAudioKitOK);
    EXPECT_TRUE(playing) << "each stream keeps its own channel";

    // Nothing reaches the first sound once its channel went.
    first->Stop();
    EXPECT_TRUE(original->IsDisposed());
    EXPECT_FALSE(clone->IsDisposed());

    // Unloading takes every sound of the stream, and their channels.
    SoundHandle third = Sounds().GetHandle(Bank("stream2.bank"), 0, kStreamMode, kSoundHandleInstancePerChannel, {});
    SoundChannel a = third.CreateChannel(true);
    SoundChannel b = third.CreateChannel(true);
    // The handle now refers to the clone, yet unloading through it must also reach the sound that
    // the first channel plays.
    Sounds().DynamicUnload(third.GetInstance());
    EXPECT_FALSE(third.IsValid());
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    Sounds().Update();
    // The three are the first clip's original, whose channel was stopped, and both sounds of the
    // second stream. The first clip's clone is not among them, as its handle and channel are still
    // alive.
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 3u);
}

TEST_F(SoundManagerTest, ChannelsOfASoundStillLoadingStartOnceItHasLoaded)
{
    SoundHandle sound = Sounds().GetHandle(Bank("loading.bank"), 1, kSampleMode | kAudioKitNonBlocking, 0, {});
    // The non-blocking mode returns before the bank is open, so the channels below are created on
    // a sound that cannot play yet.
    ASSERT_EQ(sound->GetLoadState(), SoundHandle::kLoadingContainer);
    EXPECT_EQ(sound->GetLengthMS(), 0.0f);
    SoundChannel playing = sound.CreateChannel(false);
    SoundChannel stopped = sound.CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    EXPECT_TRUE(playing->IsPending());
    // Starts as true so that the false checked below must have been written by the call.
    bool isPlaying = true;
    EXPECT_EQ(playing->isPlaying(&isPlaying), kAudioKitOK);
    EXPECT_FALSE(isPlaying);
    // Stopped while it still waits. Its handle stays usable, so the test can check after loading
    // that it was never given a kit channel.
    stopped->Stop();
    EXPECT_TRUE(stopped->IsStopped());

    UpdateUntilOpened(sound);
    ASSERT_EQ(sound->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_FALSE(playing->IsPending());
    ASSERT_NE(playing->GetFMODChannel(), nullptr);
    EXPECT_EQ(playing->isPlaying(&isPlaying), kAudioKitOK);
    EXPECT_TRUE(isPlaying);
    bool paused = true;
    playing->GetFMODChannel()->GetPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(stopped->IsPending()) << "dropped from the waiting channels";
    EXPECT_EQ(stopped->GetFMODChannel(), nullptr) << "never started";
    const std::vector<float> out = Pull(1024);
    // The output is interleaved stereo, so index 200 is the left sample of frame 100. It matches
    // sub-sound 1 at the same frame, which shows both the right sub-sound and a start at its first
    // frame.
    EXPECT_FLOAT_EQ(out[2 * 100], Sine(4096, 880.0)[100]);

    // A sound whose every waiting channel was stopped is not kept, though a
    // handle is left: it goes in the update that saw it load.
    SoundHandle unwanted = Sounds().GetHandle(Bank("unwanted.bank"), 0, kSampleMode | kAudioKitNonBlocking, 0, {});
    // The only waiting channel is stopped at once, which leaves the sound with a handle but nobody
    // waiting to hear it.
    unwanted.CreateChannel(false)->Stop();
    UpdateUntilOpened(unwanted);
    EXPECT_FALSE(unwanted.IsValid());
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 1u);
}

TEST_F(SoundManagerTest, ASoundThatFailsToOpenWhileLoadingIsDisposedAndItsChannelsNeverStart)
{
    SoundHandle sound = Sounds().GetHandle(Resource("bad.bin", std::vector<uint8_t>(64, 0x5A)), 0,
                                           kSampleMode | kAudioKitNonBlocking, 0, {});
    // Unlike the blocking open of the same bytes, this one starts with a valid handle, because the
    // failure shows only once loading has ended.
    ASSERT_TRUE(sound.IsValid());
    SoundChannel channel = sound.CreateChannel(false);
    // Disposed and released in the update that sees the failure, the waiting channel with it.
    UpdateUntilOpened(sound);
    EXPECT_FALSE(sound.IsValid());
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 1u);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(sound.CreateChannel(false).IsValid());
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

// Live blocks of the kit's sample data, counted on the way to the engine's allocator.
std::atomic<int> gSampleBlocks{0};

// Stands in for the engine's allocator and counts sample data only; other memory types pass
// through uncounted. The counter is atomic because the kit may allocate and free on its own
// threads.
void* CountingAllocate(unsigned size, unsigned type)
{
    if (type == kAudioKitMemorySampleData)
        ++gSampleBlocks;
    return AudioMemoryAllocate(size, type);
}

void CountingFree(void* ptr, unsigned type)
{
    // Freeing null releases no block, so counting it would push the total below the number of live
    // blocks.
    if (type == kAudioKitMemorySampleData && ptr != nullptr)
        --gSampleBlocks;
    AudioMemoryFree(ptr, type);
}

TEST_F(SoundManagerTest, ASoundUnloadedWhileLoadingIsReleasedOnceOpenedAndFlushingDoesNotWaitForIt)
{
    // The counting hooks go in before the sound is requested, so that its sample block is counted
    // both when it is allocated and when it is freed.
    AudioKitMemoryInitialize(&CountingAllocate, &AudioMemoryReallocate, &CountingFree, 0xFFFFFFFFu);
    gSampleBlocks = 0;
    // 48000 frames instead of the usual 4096 give the loader more work, so the unload below finds
    // the sound still loading.
    SoundHandle sound = Sounds().GetHandle(Bank("unloaded.bank", 48000), 0, kSampleMode | kAudioKitNonBlocking, 0, {});
    ASSERT_EQ(sound->GetLoadState(), SoundHandle::kLoadingContainer);
    Sounds().DynamicUnload(sound.GetInstance());
    EXPECT_FALSE(sound.IsValid());
    Sounds().Update();
    EXPECT_EQ(Sounds().GetStatistics().disposedVisited, 1u);
    // The update visits the disposed sound but keeps it, since it is still being opened.
    EXPECT_EQ(Sounds().GetStatistics().disposedKept, 1u) << "it was still loading";
    Sounds().FlushDisposedSounds();
    // Only the kit is updated here, not the sound manager, so the block must be freed without the
    // manager's further help. The wait sleeps 1 ms a round and gives up after 2000 rounds, about
    // two seconds, rather than hang.
    for (int i = 0; i < 2000 && gSampleBlocks.load() != 0; ++i)
    {
        Kit().Update();
        usleep(1000);
    }
    EXPECT_EQ(gSampleBlocks.load(), 0) << "the kit freed the sound once opened";
}

TEST_F(SoundManagerTest, CallsOffTheMainThreadEndTheProcess)
{
    // The kit's threads run: the child runs this test again on its own.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the removed print hook and the redirected output
    // do not touch this one. The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            // The message goes where the death test looks.
            SetConsolePrintHook(nullptr);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::thread other([this] { Sounds().Update(); });
            other.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
    // The flag holds for the whole process, so the former style is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
}
} // namespace
