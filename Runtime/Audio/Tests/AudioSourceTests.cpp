// Audio clips, audio sources and the listener on a started audio manager
// whose output the tests pull.
#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioComponentUtility.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/FakeNativePluginAudioEffects.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace AudioTest;

namespace AudioComponentTest
{
// Clips of float banks, and game objects with audio components, all gone
// after the test.
class AudioComponentTest : public SoundTest
{
protected:
    // Game objects go before clips, so that no source outlives the clip it refers to, and the base
    // tears down last because both still belong to its audio manager.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        for (AudioClip* clip : m_Clips)
            DeleteObject(clip);
        SoundTest::TearDown();
    }

    // The samples become a float bank of their own, named after the number of clips so far, so
    // that two clips in one test do not share a resource. The clip is registered for deletion in
    // TearDown; a test must not delete it itself.
    AudioClip* Clip(const std::vector<float>& samples, bool preload = true)
    {
        AudioClip* clip =
            static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Resource = Resource(("clip" + std::to_string(m_Clips.size())).c_str(), FloatBank({samples}));
        clip->m_Channels = 1;
        clip->m_Frequency = kRate;
        clip->m_Length = float(samples.size()) / kRate;
        clip->m_PreloadAudioData = preload;
        // The awake comes after the fields because it acts on them: with preload set it opens the
        // sound at once, without it the clip stays unloaded until LoadAudioData.
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(clip);
        return clip;
    }

    // The class name and T must name the same component, since the cast is unchecked. The
    // component already exists at the origin when the position is set, which is why the motion
    // tests awaken sources again.
    template<class T>
    T& Add(const char* className, const Vector3f& position = Vector3f())
    {
        GameObject* gameObject = CreateGameObject(className, "Transform", className, nullptr);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        // Component 0 is the Transform, so the requested one is at index 1.
        return *static_cast<T*>(gameObject->GetComponentAtIndex(1));
    }

    // A null clip is allowed and gives a source that can only play a filter.
    AudioSource& Source(AudioClip* clip, const Vector3f& position = Vector3f())
    {
        AudioSource& source = Add<AudioSource>("AudioSource", position);
        source.SetAudioClip(clip);
        return source;
    }

    AudioListener& Listener(const Vector3f& position = Vector3f())
    {
        return Add<AudioListener>("AudioListener", position);
    }

    // A download of a 0.1-second WAV file, as far as the progress says.
    static Download ToneDownload(float progress)
    {
        Download download(new TestDownload());
        download->url = "http://example.invalid/sounds/Tone.WAV";
        // 4800 samples of 16384 are a constant 0.5 of full scale. All bytes are there whatever the
        // progress says; only the progress number marks the download as unfinished.
        download->bytes = Wav16(std::vector<int16_t>(4800, 16384));
        download->progress = progress;
        return download;
    }

    // The run-time clip the audio module makes of the download.
    AudioClip* ClipFromDownload(AudioModule& module, TestDownload& download)
    {
        AudioClip* clip = module.CreateAudioClipFromStream(download, 0, 0, 0);
        // Refused downloads give null, which must not reach the list that TearDown deletes.
        if (clip != nullptr)
            m_Clips.push_back(clip);
        return clip;
    }

    static AudioKitChannel* KitChannel(const SoundChannel& channel)
    {
        // A valid handle can still lead to no kit channel, for example while its sound is loading,
        // so null does not by itself mean that the channel has ended.
        return channel.IsValid() ? channel->GetFMODChannel() : nullptr;
    }

    uint64_t DelayOf(const SoundChannel& channel)
    {
        unsigned high = 0;
        unsigned low = 0;
        EXPECT_EQ(KitChannel(channel)->GetDelay(kAudioKitDelayDSPClockStart, &high, &low), kAudioKitOK);
        // The kit reports the 64-bit clock tick in two 32-bit halves.
        return (uint64_t(high) << 32) | low;
    }

    // The largest sample of either output channel over the frames.
    float Peak(unsigned frames)
    {
        // Measuring consumes output: each call pulls the frames and moves the mix forward. Tests
        // also call this just to skip ahead, ignoring the result.
        float peak = 0.0f;
        for (float sample : Pull(frames))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    std::vector<AudioClip*> m_Clips;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(AudioComponentTest, AClipThatIsNotPreloadedLoadsAndUnloadsOnDemandOnce)
{
    AudioClip* onDemand = Clip(Sine(1000), false);
    // Without preload the awake opens nothing, so the first LoadAudioData does the work and
    // returns true. A second call finds the clip loaded and returns false; unloading answers in
    // the same way.
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_EQ(onDemand->GetLoadState(), SoundHandle::kUnloaded);
    EXPECT_TRUE(onDemand->LoadAudioData());
    EXPECT_EQ(onDemand->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_FALSE(onDemand->LoadAudioData());
    EXPECT_TRUE(onDemand->UnloadAudioData());
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_FALSE(onDemand->UnloadAudioData());

    AudioClip* preloaded = Clip(Sine(1000));
    // Clearing first ties the message checked below to the refused unload.
    console.Clear();
    EXPECT_FALSE(preloaded->UnloadAudioData());
    EXPECT_TRUE(
        console.Contains("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."));
    EXPECT_EQ(preloaded->GetLoadState(), SoundHandle::kLoaded);
}

// Leaving play mode reads again the clips that preload their data or were
// not loaded on demand, and unloads the ones loaded on demand.
TEST_F(AudioComponentTest, LeavingPlayModeReloadsPreloadedClipsAndUnloadsOnDemandOnes)
{
    AudioClip* preloaded = Clip(Sine(1000));
    AudioClip* onDemand = Clip(Sine(1000), false);
    ASSERT_TRUE(onDemand->LoadAudioData());
    // A preloaded clip enters the modified list only when registered, while LoadAudioData has put
    // the on-demand clip there by itself, as the two list checks below confirm.
    Sounds().RegisterModifiedClip(*preloaded);
    // The address is kept just for comparison. A different instance afterwards proves that the
    // sound was opened again rather than left alone.
    const SoundHandle::Instance* before = preloaded->GetSound().GetInstance();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(preloaded->m_ModifiedClipNode.IsInList());
    ASSERT_TRUE(onDemand->m_ModifiedClipNode.IsInList());

    // The player never leaves play mode: the test raises the list.
    GetGlobalCallbacks().exitPlayMode.Invoke();
    EXPECT_FALSE(preloaded->m_ModifiedClipNode.IsInList());
    EXPECT_TRUE(preloaded->GetSound().IsValid());
    EXPECT_NE(preloaded->GetSound().GetInstance(), before) << "opened again";
    EXPECT_FALSE(onDemand->m_ModifiedClipNode.IsInList());
    // The on-demand mark must be cleared along with the sound; otherwise the load below would take
    // the clip for already loaded and return false.
    EXPECT_FALSE(onDemand->IsLoadedOnDemand());
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_TRUE(onDemand->LoadAudioData()) << "it can be loaded on demand again";

    // A restart of the kit makes another sound manager, which takes the
    // list's entry over from the one that goes.
    const int registered = GetGlobalCallbacks().exitPlayMode.GetCount();
    manager->ResetSoundSystem();
    // An equal count shows that the old manager's entry was neither lost nor left beside the new
    // one.
    EXPECT_EQ(GetGlobalCallbacks().exitPlayMode.GetCount(), registered);
}

TEST_F(AudioComponentTest, ShortStreamsStayInMemoryAndCompressedMultichannelClipsStream)
{
    // A stream of 0.3 s is held in memory and one of 0.5 s is streamed. Six channels in
    // compression format 1 stream although memory was asked for, while format 0 keeps the clip in
    // memory.
    const struct
    {
        int channels;
        float length;
        int loadType;
        int compressionFormat;
        int effective;
        AudioKitMode creation;
    } kCases[] = {
        {2, 0.3f, SampleClip::kStreaming, 0, SampleClip::kCompressedInMemory, kAudioKitCreateCompressedSample},
        {2, 0.5f, SampleClip::kStreaming, 0, SampleClip::kStreaming, kAudioKitCreateStream},
        {6, 2.0f, SampleClip::kCompressedInMemory, 1, SampleClip::kStreaming, kAudioKitCreateStream},
        {6, 2.0f, SampleClip::kCompressedInMemory, 0, SampleClip::kCompressedInMemory, kAudioKitCreateCompressedSample},
        {1, 2.0f, SampleClip::kDecompressOnLoad, 0, SampleClip::kDecompressOnLoad, kAudioKitCreateSample},
    };
    // One clip serves all rows. Nothing is opened: both getters compute their answer from the
    // fields at the time of the call, so rewriting the fields is enough.
    AudioClip* clip = Clip(Sine(10), false);
    for (const auto& c : kCases)
    {
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_LoadType = c.loadType;
        clip->m_CompressionFormat = c.compressionFormat;
        EXPECT_EQ(clip->GetEffectiveLoadType(), c.effective) << c.channels << " channels, " << c.length << " s";
        // The software, 3D and loop bits are common to all rows; only the creation bit follows the
        // effective load type.
        EXPECT_EQ(clip->GetSoundMode(), kAudioKitSoftware | kAudioKit3D | kAudioKitLoopNormal | c.creation);
    }
}

TEST_F(AudioComponentTest, HardwareFormatsTrackerMusicAndBackgroundLoadingPickTheSoundMode)
{
    // The modes are written as raw numbers, so a changed constant shows here as well. Formats 4, 5
    // and 8 expect 0x32 where the others have 0x52, background loading adds 0x10000, and tracker
    // music adds 0x4000 instead, even when both are asked for.
    const struct
    {
        int compressionFormat;
        bool tracker;
        bool background;
        unsigned mode;
    } kCases[] = {
        {0, false, false, 0x52 | 0x100},
        {4, false, false, 0x32 | 0x100},
        {5, false, false, 0x32 | 0x100},
        {8, false, false, 0x32 | 0x100},
        {7, false, false, 0x52 | 0x100},
        {0, false, true, 0x52 | 0x100 | 0x10000},
        // Tracker music never loads in the background.
        {0, true, true, 0x52 | 0x100 | 0x4000},
        {0, true, false, 0x52 | 0x100 | 0x4000},
    };
    AudioClip* clip = Clip(Sine(10), false);
    clip->m_Length = 2.0f;
    for (const auto& c : kCases)
    {
        clip->m_CompressionFormat = c.compressionFormat;
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        EXPECT_EQ(unsigned(clip->GetSoundMode()), c.mode)
            << c.compressionFormat << " tracker " << c.tracker << " background " << c.background;
    }

    // The data is still a plain float bank; only the flag makes it count as tracker music. That is
    // enough for the reload to report the conflict and to load at once instead of in the
    // background.
    AudioClip* tracker = Clip(Sine(1000));
    tracker->m_IsTrackerFormat = true;
    tracker->m_LoadInBackground = true;
    console.Clear();
    EXPECT_TRUE(tracker->ReloadSound());
    EXPECT_EQ(console.Count("At present background loading of tracked music files is not supported and will "
                            "therefore block the system. Consider changing the load type of the AudioClip such that "
                            "it is loaded when the scene is initialized."),
              1)
        << console.Text();
    EXPECT_EQ(tracker->GetLoadState(), SoundHandle::kLoaded) << "loaded at once";
}

TEST_F(AudioComponentTest, AClipsChannelStartsAtTheGivenClockTickOrAtOnce)
{
    AudioClip* clip = Clip(Sine(1000));
    // The second start has 3 in its high half and 12345 in its low one, so a tick cut to 32 bits
    // or with its halves exchanged would fail.
    for (const uint64_t start : {uint64_t(0), (uint64_t(3) << 32) | 12345u})
    {
        SoundChannel channel = clip->CreateChannel(true, start);
        ASSERT_TRUE(channel.IsValid());
        ASSERT_NE(channel->GetFMODChannel(), nullptr);
        // Starting from 1 shows that the kit really wrote the zeros of the immediate start.
        unsigned high = 1;
        unsigned low = 1;
        ASSERT_EQ(channel->GetFMODChannel()->GetDelay(kAudioKitDelayDSPClockStart, &high, &low), kAudioKitOK);
        EXPECT_EQ((uint64_t(high) << 32) | low, start);
        channel->Stop();
    }
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

TEST_F(AudioComponentTest, WithAudioDisabledClipsAnswerWithoutTheKit)
{
    AudioClip* onDemand = Clip(Sine(1000), false);
    AudioClip* preloaded = Clip(Sine(1000));
    ASSERT_EQ(preloaded->GetLoadState(), SoundHandle::kLoaded);
    // The preloaded clip has a loaded sound at this point, so the loop covers both a clip that
    // loses its sound and one that never had any.
    manager->SetDisableAudio(true);
    for (AudioClip* clip : {onDemand, preloaded})
    {
        EXPECT_EQ(clip->GetLoadState(), SoundHandle::kUnloaded);
        // With audio disabled, loading and unloading report success without doing anything, so
        // callers do not see a failure. Creating a channel and reloading still fail.
        EXPECT_TRUE(clip->LoadAudioData());
        EXPECT_TRUE(clip->UnloadAudioData());
        EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
        EXPECT_FALSE(clip->ReloadSound());
        // The length comes from the clip's own field and needs no open sound.
        EXPECT_EQ(clip->GetLength(), 1000.0f / kRate);
    }
    EXPECT_FALSE(onDemand->IsLoadedOnDemand()) << "nothing was loaded";
    // Audio is switched on again before the fixture tears down.
    manager->SetDisableAudio(false);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

// Opened on the main thread or in the background, the sound that plays gets the loop points.
TEST_F(AudioComponentTest, APaddedClipLoopsPastItsDecoderPadding)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "opened in the background" : "opened at once");
        // The bank holds a full second but the length is then set to 0.05 s, so the loop end below
        // can only come from the length field.
        AudioClip* clip = Clip(Sine(kRate), false);
        clip->m_CompressionFormat = 7;
        clip->m_Length = 0.05f;
        clip->m_LoadInBackground = background;
        ASSERT_TRUE(clip->LoadAudioData());
        // In the background case LoadAudioData returns before the sound is open; the loop points
        // can be read only after the updates have finished opening it.
        UpdateUntilOpened(clip->GetSound());
        ASSERT_EQ(clip->GetSound()->GetLoadState(), SoundHandle::kLoaded);
        unsigned start = 0;
        unsigned end = 0;
        ASSERT_EQ(clip->GetSound()->GetSound()->GetLoopPoints(&start, kAudioKitTimeUnitPCM, &end, kAudioKitTimeUnitPCM),
                  kAudioKitOK);
        // The loop skips 2112 frames of decoder padding at the front. Its end is moved by the same
        // amount: 0.05 s at 48000 are 2400 frames, which gives 4512.
        EXPECT_EQ(start, 2112u);
        EXPECT_EQ(end, 2400u + 2112u);
    }
}

// Clips made at run time from a download, through the audio module.
TEST_F(AudioComponentTest, ARunTimeClipFromADownloadOpensOnceTheDownloadHasFinished)
{
    AudioModule module;
    // At half progress the clip is created but its sound is not opened, even though the bytes are
    // complete.
    Download download = ToneDownload(0.5f);
    AudioClip* clip = ClipFromDownload(module, *download);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    // No type was passed, so it was taken from the URL, whose ending is in capitals.
    EXPECT_EQ(clip->GetLegacyData()->soundType, kAudioKitSoundTypeWAV);
    EXPECT_FALSE(clip->GetSound().IsValid()) << "the download has not finished";
    EXPECT_EQ(clip->GetLegacyData()->state, 3);

    download->progress = 1.0f;
    // Nothing reopens the clip by itself in this test: after the progress changes, the reload is
    // what opens the sound and fills in the length, 4800 samples or 0.1 s.
    EXPECT_TRUE(clip->ReloadSound());
    EXPECT_EQ(clip->GetLegacyData()->state, 0);
    EXPECT_FLOAT_EQ(clip->GetLength(), 0.1f);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // With a pan level of 0 distance and direction do not scale the sound, so the sample value of
    // 0.5 arrives unchanged at the output.
    KitChannel(channel)->Set3DPanLevel(0.0f);
    EXPECT_NEAR(Peak(kBlock), 0.5f, 1e-4);

    // A clip read from a file has no queue.
    console.Clear();
    AudioClip* fromFile = Clip(Sine(100));
    // The call must fail before it writes anything, so a tiny buffer is enough.
    uint8_t bytes[4];
    void* destination = bytes;
    EXPECT_FALSE(fromFile->GetQueuedAudioData(&destination, sizeof(bytes)));
    EXPECT_TRUE(console.Contains(
        "Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy AudioClip!"));
}

// A clip fed through its queue: silent while the queue is short, then the
// 16-bit samples pushed into it; only such a clip takes bytes.
TEST_F(AudioComponentTest, AQueueFedClipPlaysTheBytesPushedIntoIt)
{
    auto* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The clip is made by hand, so it is registered at once: an assertion that ends the test early
    // still leaves it to TearDown.
    m_Clips.push_back(clip);
    const int feeder = 0;
    ASSERT_TRUE(clip->InitQueue(&feeder));
    EXPECT_EQ(clip->GetLength(), 0.0f) << "a queue has no length";
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    KitChannel(channel)->Set3DPanLevel(0.0f);
    // The channel already runs on an empty queue and gives silence instead of failing.
    EXPECT_EQ(Peak(kBlock), 0.0f) << "nothing queued yet";

    // 16384 out of 32768 gives the peak of 0.5 expected below.
    const std::vector<int16_t> samples(22050, 16384);
    ASSERT_TRUE(clip->QueueAudioData(samples.data(), unsigned(samples.size() * sizeof(int16_t))));
    float peak = 0.0f;
    // The bytes do not have to be heard in the very next block, so up to 8 blocks are pulled until
    // the first sound appears.
    for (int block = 0; block < 8 && peak == 0.0f; ++block)
        peak = Peak(kBlock);
    EXPECT_NEAR(peak, 0.5f, 1e-3);

    console.Clear();
    // A clip read from a file refuses the bytes, whatever their number.
    EXPECT_FALSE(Clip(Sine(100))->QueueAudioData(samples.data(), 2));
    EXPECT_TRUE(console.Contains("AudioClip::QueueAudioData needs a clip fed through its queue")) << console.Text();
}

TEST_F(AudioComponentTest, ARunTimeClipNeedsATypeThatCanPlayAsAsked)
{
    // A sound type of 0 means that the type is taken from the URL's ending, and a given type wins
    // over the ending: a .wav address passed as MOD is refused as a tracker file. A null error
    // marks a row that must give a clip.
    const struct
    {
        const char* url;
        int asStream;
        int soundType;
        const char* error;
    } cases[] = {
        {"http://example.invalid/sound", 0, 0,
         "Unable to determine the audio type from the URL (http://example.invalid/sound) . Please specify the type."},
        {"http://example.invalid/song.xm", 1, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://example.invalid/sound.wav", 1, kAudioKitSoundTypeMOD,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://example.invalid/music.Ogg", 0, 0, "Streaming of 'Ogg' on this platform is not supported"},
        {"http://example.invalid/song.xm", 0, 0, nullptr},
        {"http://example.invalid/sound", 1, kAudioKitSoundTypeWAV, nullptr},
    };
    AudioModule module;
    for (const auto& c : cases)
    {
        Download download(new TestDownload());
        download->url = c.url;
        console.Clear();
        AudioClip* clip = module.CreateAudioClipFromStream(*download, c.asStream, 0, c.soundType);
        if (c.error != nullptr)
        {
            // A refusal is a null clip plus one of the messages above; no half-made clip is left
            // to delete.
            EXPECT_EQ(clip, nullptr) << c.url;
            EXPECT_TRUE(console.Contains(c.error)) << console.Text();
        }
        else
        {
            ASSERT_NE(clip, nullptr) << c.url;
            m_Clips.push_back(clip);
        }
    }
}

TEST_F(AudioComponentTest, PlayingADisabledSourceWarnsAndChangesNothing)
{
    AudioSource& source = Source(Clip(Sine(4800)));
    // The source has been given its clip while enabled, so the disabled state is the sole reason
    // for the refusal.
    source.SetEnabled(false);
    console.Clear();
    source.Play(0.0);
    EXPECT_TRUE(console.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioComponentTest, PlayWithNeitherClipNorFilterDoesNothingAndSaysNothing)
{
    // A missing clip is an ordinary state rather than a mistake, so unlike a disabled source it
    // gives no warning.
    AudioSource& source = Source(nullptr);
    console.Clear();
    source.Play(0.0);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioComponentTest, SettingTheCurrentClipStopsNothingWhileAnotherClipStopsEverything)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.Play(0.0);
    source.PlayOneShot(*clip, 1.0f);
    // This copy of the handle shows whether the channel itself ended; asking the source alone
    // could not tell an ended channel from one that was merely let go.
    const SoundChannel main = source.GetChannel();
    ASSERT_TRUE(main.IsValid());
    // Setting the same clip must return without stopping, or a script that assigns its clip every
    // frame would never be heard for long.
    source.SetAudioClip(clip);
    EXPECT_TRUE(main.IsValid());
    EXPECT_EQ(source.GetOneShotChannels().size(), 1u);

    AudioClip* other = Clip(Sine(kRate));
    // A different clip stops the one-shots too, although they do not depend on the source's own
    // clip.
    source.SetAudioClip(other);
    EXPECT_FALSE(main.IsValid());
    EXPECT_TRUE(source.GetOneShotChannels().empty());
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.GetAudioClip(), other);
}

TEST_F(AudioComponentTest, SpatializeWithoutAPluginWarnsAtEveryPlayAndStillPlays)
{
    const char* warning = "Failed to initialize spatializer. No plugin has been selected. Please check that the "
                          "project audio settings and the plugin importer settings have been set up correctly.";
    AudioSource& source = Source(Clip(Sine(kRate)));
    source.SetSpatialize(true);
    console.Clear();
    source.Play(0.0);
    // One play may report the failure more than once, so the test compares counts before and after
    // the second play and does not expect an exact number.
    const int afterFirst = console.Count(warning);
    EXPECT_GT(afterFirst, 0) << console.Text();
    source.Play(0.0);
    EXPECT_GT(console.Count(warning), afterFirst) << "the warning repeats at every play";
    // Play leaves the channel paused; the manager's update is what starts it.
    manager->Update();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_GT(Peak(1024), 0.1f);
}

// A spatializer whose distance callback halves the engine's attenuation.
int32_t HalvingSpatializerCreate(AudioEffectState* state)
{
    // The lambda captures nothing, so it converts to the plain function pointer the plugin
    // interface holds. The host must have set spatializerData before calling create. The callback
    // ignores the distance and works on the attenuation the engine has already computed.
    static_cast<AudioSpatializerData*>(state->spatializerData)->distanceAttenuation =
        [](AudioEffectState*, float* attenuation, float, float engineAttenuation) {
            *attenuation = engineAttenuation * 0.5f;
            return int32_t(0);
        };
    return 0;
}

TEST_F(AudioComponentTest, WithASpatializerTheKitNeitherPansNorSpreadsAndThePluginAttenuates)
{
    FakeNativePluginAudioEffects plugins;
    AudioEffectDefinition spatializer{};
    spatializer.structSize = sizeof(AudioEffectDefinition);
    std::strcpy(spatializer.name, "Halving");
    spatializer.flags = kAudioEffectIsSpatializer;
    spatializer.create = &HalvingSpatializerCreate;
    // The list holds a pointer to the definition above, so the definition must be filled in before
    // the plugin is selected by name.
    plugins.plugins = {{&spatializer}};
    manager->SetSpatializerPlugin("Halving");

    Listener();
    AudioSource& source = Source(Clip(Sine(kRate)), Vector3f(2.0f, 0.0f, 0.0f));
    // With one key the curve has the same value at any distance. A spread of 0.25 means 90 of 360
    // degrees, and the pan level of 1 makes the source fully 3D.
    source.GetCustomCurve(AudioSource::kCurveSpread).GetKeys()[0].value = 0.25f;
    source.GetCustomCurve(AudioSource::kCurvePanLevel).GetKeys()[0].value = 1.0f;
    source.SetSpatialize(true);
    ASSERT_NE(source.GetSpatializerData(), nullptr);
    // The listener is at the origin and the source at 2, where logarithmic rolloff from a minimum
    // of 1 gives 1 / 2. The callback halves that to 0.25.
    EXPECT_EQ(source.GetDistanceAttenuation(), 0.25f) << "log rolloff at 2 is 0.5, halved by the plugin";
    source.SetVolume(0.8f);
    source.Play(0.0);
    manager->Update();
    const SoundChannel channel = source.GetChannel();
    ASSERT_TRUE(channel.IsValid());
    float level = -1.0f;
    float spread = -1.0f;
    float volume = -1.0f;
    ASSERT_EQ(KitChannel(channel)->Get3DPanLevel(&level), kAudioKitOK);
    ASSERT_EQ(KitChannel(channel)->Get3DSpread(&spread), kAudioKitOK);
    ASSERT_EQ(KitChannel(channel)->GetVolume(&volume), kAudioKitOK);
    // The kit gets fixed values here, level 0 and spread 180, so that it does not position the
    // sound a second time. The curve values go to the plugin's data instead, as the checks below
    // show.
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(spread, 180.0f);
    // A full spatial blend scales the volume by the plugin's attenuation.
    EXPECT_FLOAT_EQ(volume, 0.8f * 0.25f);
    const AudioSpatializerData& data = *source.GetSpatializerData();
    EXPECT_EQ(data.spatialBlend, 1.0f);
    EXPECT_EQ(data.spread, 90.0f);
    EXPECT_EQ(data.sourceMatrix[12], 2.0f) << "the source's world matrix";

    // Switching off drops the plugin's data at once, but the running channel keeps the fixed
    // values until the next update sends the curves' own level 1 and 90 degrees.
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerData(), nullptr);
    manager->Update();
    ASSERT_EQ(KitChannel(channel)->Get3DPanLevel(&level), kAudioKitOK);
    ASSERT_EQ(KitChannel(channel)->Get3DSpread(&spread), kAudioKitOK);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(spread, 90.0f);
}

TEST_F(AudioComponentTest, BypassingEffectsPutsTheDryGroupDirectlyUnderTheOutput)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    AudioKitChannelGroup* parent = nullptr;
    ASSERT_EQ(source.GetDryGroup()->GetParentGroup(&parent), kAudioKitOK);
    // Normally the dry group feeds the wet group, which feeds the output. Effects sitting on the
    // wet group are therefore skipped once the dry group goes past it.
    EXPECT_EQ(parent, source.GetWetGroup());
    ASSERT_EQ(source.GetWetGroup()->GetParentGroup(&parent), kAudioKitOK);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());

    source.SetBypassEffects(true);
    // The flag is set first and this call then moves the groups to match it.
    source.ApplyOutputGroups();
    ASSERT_EQ(source.GetDryGroup()->GetParentGroup(&parent), kAudioKitOK);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());
    ASSERT_EQ(source.GetWetGroup()->GetParentGroup(&parent), kAudioKitOK);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume()) << "the wet group keeps its parent";
}

TEST_F(AudioComponentTest, PlayRestartsARunningChannelResumesAPausedOneAndLeavesOneShotsPlaying)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.Play(0.0);
    EXPECT_TRUE(source.IsPlaying());
    // Play only queues the start: the source already counts as playing while its channel waits,
    // paused, for the manager's update.
    EXPECT_EQ(source.GetChannel()->m_Paused, true);
    manager->Update();
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    source.PlayOneShot(*clip, 0.5f);
    // The handle is taken before the second play so that the replaced channel can be recognised.
    const SoundChannel first = source.GetChannel();

    source.Play(0.0);
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotChannels().size(), 1u);

    // The update starts the restarted channel first; the pause that follows then catches a running
    // channel, not one still waiting in the queue.
    manager->Update();
    manager->SetPlayerPaused(true);
    const SoundChannel paused = source.GetChannel();
    ASSERT_TRUE(paused->m_Paused);
    // A play on a channel halted by the player's pause keeps that channel and its position. It
    // does not restart it, and the sound continues when the pause ends.
    source.Play(0.0);
    EXPECT_TRUE(paused.IsValid());
    EXPECT_TRUE(source.GetChannel() == paused);
    manager->SetPlayerPaused(false);
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    EXPECT_TRUE(source.IsPlaying());

    // True also stops the one-shots; with false they would play on.
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.GetOneShotChannels().empty());
}

TEST_F(AudioComponentTest, OneShotsFollowLaterSettingsAndNeverLoop)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.PlayOneShot(*clip, 0.5f);
    source.PlayOneShot(*clip, 1.0f);
    EXPECT_EQ(source.GetOneShotChannels().size(), 2u);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FALSE(source.GetChannel().IsValid());

    // All three settings change after the one-shots have started, so the loop below sees whether
    // the source passes changes on to running channels.
    source.SetVolume(0.4f);
    source.SetMute(true);
    source.SetLoop(true);
    // The list runs from the newest one-shot to the oldest: the second call's scale 1 comes first,
    // then the 0.5 of the first.
    const float scales[] = {1.0f, 0.5f};
    int index = 0;
    for (const SoundChannel& channel : source.GetOneShotChannels())
    {
        AudioKitMode mode = 0;
        bool mute = false;
        float volume = 0.0f;
        ASSERT_EQ(KitChannel(channel)->GetMode(&mode), kAudioKitOK);
        KitChannel(channel)->GetMute(&mute);
        KitChannel(channel)->GetVolume(&volume);
        // The source was set to loop, yet its one-shots stay off; a looping one-shot would never
        // end by itself.
        EXPECT_EQ(mode & kAudioKitLoopBits, kAudioKitLoopOff);
        EXPECT_TRUE(mute);
        // The source's volume multiplies each one-shot's own scale: 0.4 for the first entry and
        // 0.2 for the second.
        EXPECT_FLOAT_EQ(volume, 0.4f * scales[index++]);
    }
    // This makes sure the loop ran for both channels; an empty list would otherwise pass unseen.
    EXPECT_EQ(index, 2);
}

TEST_F(AudioComponentTest, ADelayedPlayStartsOneSecondAfterTheQueueRunsAndLaterByAPause)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    // A negative argument is a delay in seconds, here one second.
    source.Play(-1.0);
    // Pulling a block moves the clock on between the play and the update. The expected start then
    // shows that the delay counts from the update, not from the call to Play.
    Pull(kBlock);
    const uint64_t queued = manager->GetDSPClock();
    manager->Update();
    EXPECT_EQ(DelayOf(source.GetChannel()), queued + kRate);

    manager->SetPlayerPaused(true);
    // Four blocks go by while the player is paused, and the pending start moves back by just as
    // many frames, so the wait does not run down during a pause.
    Pull(kBlock * 4);
    manager->SetPlayerPaused(false);
    EXPECT_EQ(DelayOf(source.GetChannel()), queued + kRate + kBlock * 4);
}

TEST_F(AudioComponentTest, InfiniteAndNaNPitchesAreIgnoredAndLargeOnesKept)
{
    AudioSource& source = Source(Clip(Sine(100)));
    console.Clear();
    source.SetPitch(std::numeric_limits<float>::infinity());
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    // Both attempts leave the previous pitch of 1 in place instead of replacing it with some
    // limit.
    EXPECT_EQ(source.GetPitch(), 1.0f);
    EXPECT_TRUE(console.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(console.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    // The setter does not clamp: 5 stays, although CheckConsistency would bring a stored pitch
    // down to 3.
    source.SetPitch(5.0f);
    EXPECT_EQ(source.GetPitch(), 5.0f);
}

// A negative pitch needs a clip stored uncompressed or decompressed at load.
TEST_F(AudioComponentTest, ANegativePitchIsIgnoredOnlyForAClipKeptCompressed)
{
    const char* warning = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                          "supported for AudioClips which are stored in an uncompressed format or will be "
                          "decompressed at load time.";
    const struct
    {
        int compressionFormat;
        int loadType;
        float kept;
    } cases[] = {
        {1, SampleClip::kCompressedInMemory, 1.0f},
        {1, SampleClip::kDecompressOnLoad, -1.0f},
        {0, SampleClip::kCompressedInMemory, -1.0f},
    };
    for (const auto& c : cases)
    {
        AudioClip* clip = Clip(Sine(100));
        // The fields are changed after the clip has opened, which is enough because SetPitch looks
        // at them when it is called.
        clip->m_CompressionFormat = c.compressionFormat;
        clip->m_LoadType = c.loadType;
        AudioSource& source = Source(clip);
        console.Clear();
        source.SetPitch(-1.0f);
        EXPECT_EQ(source.GetPitch(), c.kept) << c.compressionFormat << " " << c.loadType;
        // The kept pitch tells whether a warning is due: 1 means the change was refused, so it
        // must be logged once, and otherwise not at all.
        EXPECT_EQ(console.Count(warning), c.kept == 1.0f ? 1 : 0) << console.Text();
    }
}

// A clip read from a download has no known length: its pitch stays within 0 to 3.
TEST_F(AudioComponentTest, APitchForAClipFromADownloadIsKeptWithinZeroToThree)
{
    AudioModule module;
    Download download = ToneDownload(1.0f);
    AudioClip* clip = ClipFromDownload(module, *download);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsFedByDownloadStream());
    AudioSource& source = Source(clip);
    // 5 is cut to 3 and -2 to 0, while 1.5 passes. It comes last, so the channel made below must
    // start with it.
    for (auto [pitch, kept] : {std::pair{5.0f, 3.0f}, {-2.0f, 0.0f}, {1.5f, 1.5f}})
    {
        source.SetPitch(pitch);
        EXPECT_EQ(source.GetPitch(), kept) << pitch;
    }
    source.Play(0.0);
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetChannel()->m_Pitch, 1.5f);
}

// A stop ends the main channel for every holder of its handle, also one
// that only waits for its sound to load.
TEST_F(AudioComponentTest, AStoppedChannelIsReachedByNoHandle)
{
    AudioClip* clip = Clip(Sine(4800));
    // Loading in the background and then reloading leaves the sound unopened, so the play gets a
    // channel that is only waiting for it.
    clip->m_LoadInBackground = true;
    ASSERT_TRUE(clip->ReloadSound());
    AudioSource& source = Source(clip);
    source.Play(0.0);
    const SoundChannel held = source.GetChannel();
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(held->IsPending());
    source.Stop(false);
    EXPECT_FALSE(held.IsValid());
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
    // The sound finishes opening after the stop. This is the moment at which a channel still
    // waiting for it would start.
    UpdateUntilOpened(clip->GetSound());
    EXPECT_FALSE(held.IsValid()) << "the stopped channel never starts";
}

// A channel whose kit stop does not end it (the kit no longer knows its
// record) stays alive, but is cut off from every handle and from the source.
TEST_F(AudioComponentTest, AStopThatDoesNotEndTheChannelStillCutsItOff)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.Play(0.0);
    const SoundChannel held = source.GetChannel();
    ASSERT_TRUE(held.IsValid());
    // The raw pointer is needed because the handle gives nothing any more once the stop has cut it
    // off.
    SoundChannelInstance* instance = held.GetInstance();
    ASSERT_NE(instance->GetFMODChannel(), nullptr);
    // With its user data gone, the kit's channel no longer leads back to the instance, so the
    // kit's stop cannot end it.
    ASSERT_EQ(instance->GetFMODChannel()->SetUserData(nullptr), kAudioKitOK);
    source.Stop(false);
    EXPECT_FALSE(held.IsValid());
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(instance->m_OwningSource, nullptr);
    EXPECT_FALSE(source.IsPlaying());
    // Since nothing ended the instance, nothing deleted it either, and the test has to do so with
    // the label it was allocated under.
    DeleteWithLabel(instance, kMemAudio);
}

// The logarithmic rows fit min / (min + scale * (distance - min)), held at 1 inside the minimum:
// at 2 with scale 2 that is 1 / 3, and a minimum of 0 gives silence. Linear falls from 1 at the
// minimum to 0 at the maximum, (11 - 6) / 10 at 6, and two equal distances give 1 instead of a
// division by 0.
TEST_F(AudioComponentTest, RolloffFollowsTheModeTheDistancesAndTheRolloffScale)
{
    AudioSource& source = Source(nullptr);
    const struct
    {
        int mode;
        float minDistance;
        float maxDistance;
        float scale;
        float distance;
        float gain;
    } kCases[] = {
        {AudioSource::kRolloffLogarithmic, 1, 500, 1, 0.5f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1, 500, 1, 1, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1, 500, 1, 2, 0.5f},
        {AudioSource::kRolloffLogarithmic, 1, 500, 1, 10, 0.1f},
        {AudioSource::kRolloffLogarithmic, 1, 500, 2, 2, 1 / 3.0f},
        {AudioSource::kRolloffLogarithmic, 0, 500, 1, 3, 0.0f},
        {AudioSource::kRolloffLinear, 1, 11, 1, 6, 0.5f},
        {AudioSource::kRolloffLinear, 1, 11, 1, 20, 0.0f},
        {AudioSource::kRolloffLinear, 4, 4, 1, 20, 1.0f},
    };
    // Each row sets everything the gain depends on, so the rows do not rely on their order.
    for (const auto& c : kCases)
    {
        manager->SetRolloffScale(c.scale);
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        EXPECT_FLOAT_EQ(source.CalculateRolloff(c.distance), c.gain)
            << "mode " << c.mode << " min " << c.minDistance << " at " << c.distance;
    }
    source.SetRolloffMode(AudioSource::kRolloffCustom);
    source.SetMinDistance(0.0f);
    source.SetMaxDistance(10.0f);
    source.GetCustomCurve(AudioSource::kCurveRolloff).AddKey(Keyframe(0.0f, 1.0f));
    source.GetCustomCurve(AudioSource::kCurveRolloff).AddKey(Keyframe(1.0f, 0.0f));
    // The custom curve is read at the fraction of the maximum distance: 5 of 10 is time 0.5,
    // half-way between the gains 1 and 0.
    EXPECT_NEAR(source.CalculateRolloff(5.0f), 0.5f, 1e-5f);
}

TEST_F(AudioComponentTest, SpreadAndReverbCurvesBecomeKitDegreesAndLevels)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    const struct
    {
        float spreadValue;
        float degrees;
        float reverbMix;
        int level;
    } kCases[] = {{0.25f, 90.0f, 1.1f, 1000}, {1.5f, 360.0f, 0.5f, -602}, {-1.0f, 0.0f, 1.0f, 0}};
    source.Play(0.0);
    manager->Update();
    for (const auto& c : kCases)
    {
        source.GetCustomCurve(AudioSource::kCurveSpread).GetKeys()[0].value = c.spreadValue;
        source.GetCustomCurve(AudioSource::kCurveReverbZoneMix).GetKeys()[0].value = c.reverbMix;
        // Writing the keys changes nothing in the kit by itself; this call evaluates the curves
        // and sends the results to the running channel.
        source.UpdateAllChannels();
        float spread = 0.0f;
        AudioKitReverbChannelProperties properties{};
        ASSERT_EQ(KitChannel(source.GetChannel())->Get3DSpread(&spread), kAudioKitOK);
        ASSERT_EQ(KitChannel(source.GetChannel())->GetReverbProperties(&properties), kAudioKitOK);
        EXPECT_FLOAT_EQ(spread, c.degrees);
        EXPECT_EQ(properties.room, c.level);
    }
    source.SetBypassReverbZones(true);
    source.UpdateAllChannels();
    AudioKitReverbChannelProperties properties{};
    KitChannel(source.GetChannel())->GetReverbProperties(&properties);
    // Bypassing the reverb zones overrides the curve, whose last value of 1 would give 0.
    EXPECT_EQ(properties.room, -10000);
}

TEST_F(AudioComponentTest, RestartingTheKitReleasesSourcesAndReopensClips)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.Play(0.0);
    manager->Update();
    ASSERT_NE(source.GetDryGroup(), nullptr);

    manager->ResetSoundSystem();
    // The groups belong to the old kit and must be let go with it. They stay null until the next
    // play makes new ones.
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(source.GetChannel().IsValid());
    // The clip has reopened its sound by itself, so the source can be played again without being
    // given the clip anew.
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
    source.Play(0.0);
    manager->Update();
    EXPECT_NE(source.GetDryGroup(), nullptr);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_GT(Peak(kBlock * 4), 0.1f);
}

// A time manager whose frames last 0.02 s.
class AudioMotionTest : public AudioComponentTest
{
protected:
    void SetUp() override
    {
        // The audio fixture comes first; the time manager is then put into the context that audio
        // code reads its frame time from.
        AudioComponentTest::SetUp();
        m_Time.emplace();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time->object);
        // Several frames are run so that the frame time has settled at 0.02, which the assertion
        // confirms. The velocities expected by the tests are distances divided by it.
        for (int frame = 0; frame < 3; ++frame)
        {
            m_Clock.Advance(0.02);
            (*m_Time)->Update();
        }
        ASSERT_FLOAT_EQ((*m_Time)->GetDeltaTime(), 0.02f);
    }
    void TearDown() override
    {
        // The components are destroyed while the time manager is still in place, in case their
        // clean-up asks for it. Only then does the manager go and the context entry with it.
        AudioComponentTest::TearDown();
        m_Time.reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    }

    VirtualClock m_Clock{10.0};
    std::optional<ScopedObject<TimeManager>> m_Time;
};

TEST_F(AudioMotionTest, ASourceThatMovedOneUnitInAFrameHasVelocityFifty)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    // The activating awake records the origin as the last position, and the update after the play
    // keeps the source there, so the move below is the whole distance covered.
    source.AwakeAfterLoad(kActivateAwakeFromLoad);
    source.Play(0.0);
    manager->Update();
    source.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    manager->Update();
    AudioKitVector position{};
    AudioKitVector velocity{};
    ASSERT_EQ(KitChannel(source.GetChannel())->Get3DAttributes(&position, &velocity), kAudioKitOK);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    // One unit in 0.02 s is 50 units a second.
    EXPECT_NEAR(velocity.x, 50.0f, 0.01f);
}

// An awake that activates takes the current position as the last one, so the
// first velocity is no jump from the origin; a plain awake keeps the origin.
TEST_F(AudioMotionTest, AnActivatingAwakeStartsTheSourceAtRestWhereItIs)
{
    // Both sources stand at 5. From the recorded position the move is 0; from the origin it is 5
    // units in 0.02 s, which gives 250.
    for (auto [mode, expected] : {std::pair{int(kActivateAwakeFromLoad), 0.0f}, {int(kDefaultAwakeFromLoad), 250.0f}})
    {
        AudioSource& source = Source(Clip(Sine(kRate)), Vector3f(5.0f, 0.0f, 0.0f));
        source.AwakeAfterLoad(mode);
        // The play's own first channel update measures from the last position.
        source.Play(0.0);
        AudioKitVector position{};
        AudioKitVector velocity{};
        ASSERT_EQ(KitChannel(source.GetChannel())->Get3DAttributes(&position, &velocity), kAudioKitOK);
        EXPECT_FLOAT_EQ(position.x, 5.0f) << mode;
        EXPECT_NEAR(velocity.x, expected, 0.01f) << mode;
    }
}

// A listener enabled somewhere else than where it was last updated has not
// moved: were its first velocity measured from there (2500 along the line to
// the source), Doppler would change the pitch of what it hears. The kit's own
// update mixes what the listener sent when it was enabled.
TEST_F(AudioMotionTest, AListenerStartsAtRestWhereverItIsEnabled)
{
    AudioListener& listener = Listener(Vector3f(100.0f, 0.0f, 0.0f));
    AudioSource& source = Source(Clip(Sine(kRate)), Vector3f(101.0f, 0.0f, 0.0f));
    source.AwakeAfterLoad(kActivateAwakeFromLoad);
    source.Play(0.0);
    manager->Update();
    // Disabling first means that the move from 100 to 50 happens while the listener is not being
    // updated.
    listener.SetEnabled(false);
    listener.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(50.0f, 0.0f, 0.0f));
    listener.SetEnabled(true);
    // The kit is updated directly. A manager update would send the listener's attributes again and
    // hide what enabling alone had sent.
    ASSERT_EQ(Kit().Update(), kAudioKitOK);

    AudioKitChannel* channel = KitChannel(source.GetChannel());
    unsigned before = 0;
    unsigned after = 0;
    ASSERT_EQ(channel->GetPosition(&before, kAudioKitTimeUnitPCM), kAudioKitOK);
    Pull(kBlock * 4);
    ASSERT_EQ(channel->GetPosition(&after, kAudioKitTimeUnitPCM), kAudioKitOK);
    // The channel must advance by exactly as many samples as were pulled. A Doppler shift would
    // make it read the clip faster or slower.
    EXPECT_EQ(after - before, kBlock * 4);
}

TEST_F(AudioMotionTest, SourcesMeasureTheirDistanceToTheEarliestListener)
{
    AudioListener& first = Listener(Vector3f(2.0f, 0.0f, 0.0f));
    Listener(Vector3f(10.0f, 0.0f, 0.0f));
    AudioSource& source = Source(nullptr);
    manager->Update();
    EXPECT_EQ(first.GetLastPosition().x, 2.0f);
    // The first listener is 2 away from the source at the origin, which gives 1 / 2; the other one
    // at 10 would give 0.1.
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.5f);
    // Both are the kit's listener 0 in turn: the one added last is sent last.
    AudioKitVector position{};
    ASSERT_EQ(Kit().Get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr), kAudioKitOK);
    EXPECT_EQ(position.x, 10.0f);
    // Without a physics body a listener updates in the frame update only.
    first.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The position of 3 is never recorded: the fixed update passes the listener by, and it is
    // moved to 4 before the next frame update.
    manager->FixedUpdate();
    EXPECT_EQ(first.GetLastPosition().x, 2.0f);
    first.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    manager->Update();
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.25f);
}

TEST_F(AudioMotionTest, AOneKeyPanCurveHoldsAtEveryDistanceAndWithoutAListenerCurvesAreReadAtZero)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    source.SetMaxDistance(10.0f);
    AnimationCurve& panLevel = source.GetCustomCurve(AudioSource::kCurvePanLevel);
    // The keys the source starts with are removed so that the two added below are the whole curve.
    panLevel.RemoveKeys(0, panLevel.GetKeyCount());
    panLevel.AddKey(Keyframe(0.0f, 0.2f));
    panLevel.AddKey(Keyframe(1.0f, 1.0f));
    source.Play(0.0);
    manager->Update();
    auto kitPanLevel = [&] {
        float level = -1.0f;
        EXPECT_EQ(KitChannel(source.GetChannel())->Get3DPanLevel(&level), kAudioKitOK);
        return level;
    };
    EXPECT_FLOAT_EQ(kitPanLevel(), 0.2f) << "no listener: the distance is 0";

    Listener(Vector3f(5.0f, 0.0f, 0.0f));
    manager->Update();
    // The listener at 5 with a maximum of 10 reads the curve at 0.5, half-way between 0.2 and 1.
    EXPECT_NEAR(kitPanLevel(), 0.6f, 1e-5f) << "half the maximum distance";
    // One key is not evaluated, however far the listener is.
    panLevel.RemoveKeys(1, 2);
    // The remaining key is moved to 0.7 while the listener is still at 0.5. The result must be its
    // value and not depend on the time.
    panLevel.GetKeys()[0] = Keyframe(0.7f, 0.35f);
    // Writing through GetKeys bypasses the curve, so the cached segment of the old keys has to be
    // dropped by hand.
    panLevel.InvalidateCache();
    manager->Update();
    EXPECT_FLOAT_EQ(kitPanLevel(), 0.35f);
}
} // namespace AudioComponentTest

namespace AudioComponentTest
{
// The internal calls as the script wrappers call them, on stand-ins for the
// script objects: the runtime's header, then the engine object's instance ID
// and address.
class AudioBindingsTest : public AudioComponentTest
{
protected:
    // The script runtime makes the exceptions the calls raise.
    void SetUp() override
    {
        const char* arguments[] = {""};
        // The runtime starts before the audio fixture, so it is there for anything the fixture or
        // the tests call.
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        AudioComponentTest::SetUp();
    }

    struct alignas(16) FakeScriptObject
    {
        unsigned char bytes[Moxtar::kObjectHeaderSize + sizeof(EngineObjectFields)] = {};

        explicit FakeScriptObject(Object* native)
        {
            ScriptObjectFields(Get()).cachedPtr = native;
            // A null native object leaves address and ID at 0, which is how the tests stand for a
            // destroyed object.
            ScriptObjectFields(Get()).instanceID = native != nullptr ? native->GetInstanceID() : 0;
        }
        ScriptObject* Get() { return reinterpret_cast<ScriptObject*>(bytes); }
    };

    // The call is looked up by its script name and cast to the given signature. Nothing checks
    // that signature, so it has to agree with the registered function in parameters and result.
    template<class Function>
    static Function* Call(const char* name)
    {
        const void* function = ResolveInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function*>(function);
    }
};

TEST_F(AudioBindingsTest, PlayWithADelayInSamplesWarnsAndStartsOneSecondAfterTheNextUpdate)
{
    AudioClip* clip = Clip(Sine(kRate));
    // This first source plays without a delay, which shows that the deprecation message belongs to
    // the delay and not to Play.
    FakeScriptObject now(&Source(clip));
    console.Clear();
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(now.Get(), 0);
    EXPECT_EQ(console.Text(), "");
    AudioSource& source = Source(clip);
    FakeScriptObject self(&source);
    // The argument counts samples at 44100 a second, whatever the output rate, so 44100 is one
    // second and must become kRate ticks of the output clock.
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(self.Get(), 44100);
    EXPECT_EQ(console.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                            "instead!"),
              1);
    EXPECT_TRUE(Call<bool(ScriptObject*)>("OrvexEngine.AudioSource::get_isPlaying")(self.Get()));
    // The clock is read just before the update, because the delay is counted from when the queued
    // play is handled.
    const uint64_t clock = manager->GetDSPClock();
    manager->Update();
    unsigned high = 0;
    unsigned low = 0;
    ASSERT_EQ(source.GetChannel()->GetFMODChannel()->GetDelay(kAudioKitDelayDSPClockStart, &high, &low), kAudioKitOK);
    EXPECT_EQ((uint64_t(high) << 32) | low, clock + kRate);
}

TEST_F(AudioBindingsTest, DestroyedObjectsRaiseNullReferenceExceptionsExceptForOneShotClips)
{
    AudioSource& source = Source(nullptr);
    FakeScriptObject destroyed(nullptr);
    FakeScriptObject live(&source);
    EXPECT_THROW(Call<float(ScriptObject*)>("OrvexEngine.AudioClip::get_length")(destroyed.Get()),
                 Moxtar::ManagedException);
    EXPECT_THROW(
        Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(destroyed.Get(), nullptr),
        Moxtar::ManagedException);
    // Here the call must simply return: an exception would escape and fail the test.
    Call<void(ScriptObject*, ScriptObject*, float)>("OrvexEngine.AudioSource::PlayOneShot")(destroyed.Get(), nullptr,
                                                                                            1.0f);
    AudioClip* clip = Clip(Sine(100));
    FakeScriptObject clipObject(clip);
    EXPECT_FLOAT_EQ(Call<float(ScriptObject*)>("OrvexEngine.AudioClip::get_length")(clipObject.Get()), 100.0f / kRate);
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(live.Get(), clipObject.Get());
    EXPECT_EQ(source.GetAudioClip(), clip);
    // A null script object is a valid clip argument and clears the clip; only the null source
    // raises the exception.
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(live.Get(), nullptr);
    EXPECT_EQ(source.GetAudioClip(), nullptr);
}

TEST_F(AudioBindingsTest, AScriptPlaysASineThatHalvesAsTheListenerMovesFromOneToTwoAway)
{
    // The source stands at the origin, so the listener starts at a distance of 1, where the
    // logarithmic rolloff still gives full gain.
    AudioListener& listener = Listener(Vector3f(0.0f, 0.0f, -1.0f));
    AudioSource& source = Source(nullptr);
    source.SetPlayOnAwake(false);
    // A component added to a game object starts 2D (Reset): this one plays in 3D.
    AnimationCurve& panLevel = source.GetCustomCurve(AudioSource::kCurvePanLevel);
    panLevel.GetKeys()[0].value = 1.0f;
    panLevel.InvalidateCache();
    FakeScriptObject self(&source);
    FakeScriptObject clipObject(Clip(Sine(kRate, 1000.0)));
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(self.Get(), clipObject.Get());
    Call<void(ScriptObject*, float)>("OrvexEngine.AudioSource::set_volume")(self.Get(), 0.5f);
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(self.Get(), 0);
    // The script's play is only queued, so nothing is heard before the manager's update.
    EXPECT_EQ(Peak(kBlock * 4), 0.0f);

    manager->Update();
    // The volume of 0.5 times a rolloff of 1 gives 0.5. Moving the listener to 2 below halves the
    // rolloff and so the peak, to 0.25.
    EXPECT_NEAR(Peak(kBlock * 8), 0.5f, 0.02f);

    listener.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -2.0f));
    manager->Update();
    // One block is thrown away so that sound from before the move does not count towards the peak.
    Peak(kBlock);
    EXPECT_NEAR(Peak(kBlock * 8), 0.25f, 0.02f);
}
} // namespace AudioComponentTest

namespace AudioComponentTest
{
// The same name registers the class, loads the assembly and finds the class again in AddFilter, so
// the three must agree.
constexpr char kFilterImage[] = "AudioFilterTests.dll";

// A script filter: scales every sample by s_Gain (or throws), and records
// what it was given.
class GainFilter : public OrvexEngine::MoxtarBehaviour
{
public:
    // The counters are set before the throw, so a failing run still counts as a block, but it has
    // not touched any sample. The array holds all channels interleaved, so its length is frames
    // times channels.
    void OnAudioFilterRead(Moxtar::Array<float>* data, int32_t channels)
    {
        ++s_Blocks;
        s_Length = data->get_Length();
        s_Channels = channels;
        if (s_Throw)
            Moxtar::ThrowInvalidOperation("filter failed");
        for (float& sample : *data)
            sample = sample * s_Gain + s_Offset;
    }

    // The mixer may run the script away from the test's thread, so the counters and the throw
    // switch are atomic.
    static inline std::atomic<int> s_Blocks = 0;
    static inline std::atomic<int> s_Length = 0;
    static inline std::atomic<int> s_Channels = 0;
    static inline std::atomic<bool> s_Throw = false;
    static inline float s_Gain = 0.5f;
    // An offset lets the filter make sound out of silence: gain 0 and offset 0.5 give a constant
    // 0.5 whatever comes in.
    static inline float s_Offset = 0.0f;
};

// Registering happens during static initialisation, before a test loads the assemblies. The method
// is registered under the name by which the engine recognises a script filter.
const auto s_GainFilter = Moxtar::ClassBuilder<GainFilter>(kFilterImage, "AudioFilterTests", "GainFilter")
                              .Parent<OrvexEngine::MoxtarBehaviour>()
                              .Method<&GainFilter::OnAudioFilterRead>("OnAudioFilterRead");

// Sources and listeners whose game objects carry script filters.
class AudioFilterTest : public AudioComponentTest
{
protected:
    void SetUp() override
    {
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        m_Scripts = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Scripts, nullptr);
        // The list has to name the filter's assembly before LoadAssemblies, or AddFilter would not
        // find the class.
        m_Scripts->SetAssemblyNames({"OrvexEngine.dll", "", kFilterImage});
        m_Scripts->LoadAssemblies();
        // The engine assembly lacks the common classes of later subsystems;
        // their absence is reported and does not matter here.
        FindCommonScriptingClasses(m_Scripts->GetCommonScriptingClasses());
        m_Scripts->RebuildClassTable();
        // The registry has to exist before the classes register their handlers, and
        // FinalizeMessageHandlers closes the registration after the last of them.
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        // The audio components take the filters added beside them.
        AudioListener::InitializeClass();
        AudioSource::InitializeClass();
        FinalizeMessageHandlers();
        // The module is set before the audio fixture starts, because it makes the filters for the
        // behaviours added by the tests.
        SetAudioModule(&m_Module);
        AudioComponentTest::SetUp();
        // Two tests let the script throw, which has to be logged here instead of ending the
        // process.
        ScriptExceptionsAreFatal = false;
        // The filter's settings are static and outlive a test, so each one starts from the same
        // values.
        GainFilter::s_Blocks = 0;
        GainFilter::s_Throw = false;
        GainFilter::s_Gain = 0.5f;
        GainFilter::s_Offset = 0.0f;
        // Messages from starting the runtime are dropped, so that tests can check for their own.
        console.Clear();
    }

    void TearDown() override
    {
        // Teardown runs against the order of the set-up: the behaviours and their filters are
        // destroyed while the module and the script manager they came from still exist.
        AudioComponentTest::TearDown();
        SetAudioModule(nullptr);
        ScriptExceptionsAreFatal = true;
        DeleteObject(m_Scripts);
        CleanupMessageHandlerRegistry();
    }

    ::MoxtarBehaviour& AddFilter(Component& component)
    {
        EngineString error;
        // The class is found by assembly, namespace and name; the behaviour added then carries
        // this script class.
        ScriptClass* klass = FindScriptClass(kFilterImage, "AudioFilterTests", "GainFilter");
        ::Component* filter = AddComponentWithRequirements(*component.GetGameObjectPtr(), ::MoxtarBehaviour::kClassID,
                                                           ToBridge(klass), &error);
        EXPECT_NE(filter, nullptr) << error.c_str();
        return *static_cast<::MoxtarBehaviour*>(filter);
    }

    // A source of a constant 0.5 at the listener, playing.
    AudioSource& PlayingSource()
    {
        AudioSource& source = Source(Clip(std::vector<float>(kRate, 0.5f)));
        // The clip lasts one second; looping keeps the level constant however many frames a test
        // pulls.
        source.SetLoop(true);
        source.Play(0.0);
        manager->Update();
        return source;
    }

    // The output once what the kit mixed ahead has gone by.
    float SettledPeak()
    {
        // A change does not reach blocks that are already mixed. The first four are pulled and
        // ignored, and the next four are measured.
        Peak(kBlock * 4);
        return Peak(kBlock * 4);
    }

    static bool Bypassed(AudioKitDSP* dsp)
    {
        bool bypass = false;
        EXPECT_EQ(dsp->GetBypass(&bypass), kAudioKitOK);
        return bypass;
    }

    AudioModule m_Module;
    MoxtarManager* m_Scripts = nullptr;
};

TEST_F(AudioFilterTest, AScriptFilterOnTheSourcesGameObjectProcessesItsSoundWhileEnabled)
{
    Listener();
    AudioSource& source = PlayingSource();
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4) << "no filter yet";

    ::MoxtarBehaviour& filter = AddFilter(source);
    AudioKitDSP* dsp = filter.GetExistingAudioCustomFilter();
    ASSERT_NE(dsp, nullptr) << "an enabled filter gets its unit at once";
    EXPECT_FALSE(Bypassed(dsp));
    // Adding the behaviour only creates its unit; this call connects it to the source's sound. The
    // gain of 0.5 then turns 0.5 into 0.25.
    source.ApplyFilters();
    EXPECT_NEAR(SettledPeak(), 0.25f, 1e-4);
    EXPECT_GT(GainFilter::s_Blocks, 0);
    EXPECT_GT(GainFilter::s_Channels, 0);
    EXPECT_EQ(GainFilter::s_Length % GainFilter::s_Channels, 0) << "interleaved frames of every channel";

    // A disabled behaviour's unit is bypassed and its script not run.
    filter.SetEnabled(false);
    EXPECT_TRUE(Bypassed(dsp));
    // Blocks mixed before the bypass may still be on their way, so they are pulled before the
    // counter is cleared. A count above 0 afterwards would mean that a bypassed script still runs.
    SettledPeak();
    GainFilter::s_Blocks = 0;
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4);
    EXPECT_EQ(GainFilter::s_Blocks, 0);

    // A script that throws leaves its blocks as they came, and is logged.
    filter.SetEnabled(true);
    GainFilter::s_Throw = true;
    // The throw happens before the samples are scaled and the block is passed on as it came, so
    // 0.5 is heard and not 0.25.
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4);
    EXPECT_FALSE(console.Lines().empty());

    // Cleaning the source up takes the filter's unit; the next play makes a
    // new one, which processes as the enabled behaviour asks.
    source.Cleanup();
    // The behaviour stays on the game object without a unit, so the play below has to create one
    // and cannot rely on the old pointer.
    EXPECT_EQ(filter.GetExistingAudioCustomFilter(), nullptr);
    GainFilter::s_Throw = false;
    source.Play(0.0);
    manager->Update();
    EXPECT_NE(filter.GetExistingAudioCustomFilter(), nullptr);
    EXPECT_NEAR(SettledPeak(), 0.25f, 1e-4);
}

// The game object tells its components of the new one: the listener takes
// the filter on the FX group at once.
TEST_F(AudioFilterTest, AFilterAddedBesideAnEnabledListenerIsHeardAtOnce)
{
    AudioListener& listener = Listener();
    AudioSource& source = PlayingSource();
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4);
    AddFilter(listener);
    // No ApplyFilters is called here; adding the component must be enough. The listener's filter
    // works on the whole mix, so it halves the source as well.
    EXPECT_NEAR(SettledPeak(), 0.25f, 1e-4);
    EXPECT_TRUE(source.IsPlaying());
}

// Restarting the kit frees every unit: each filter gets a new one, with the
// bypass it had, on the source or listener it served.
TEST_F(AudioFilterTest, AKitRestartKeepsEachFiltersBypassAndItsPlace)
{
    AudioListener& listener = Listener();
    ::MoxtarBehaviour& heard = AddFilter(listener);
    // The listener's filter is enabled and the source's disabled, so the level is 0.5 * 0.5. With
    // both running it would be 0.125.
    listener.ApplyFilters();
    AudioSource& source = PlayingSource();
    ::MoxtarBehaviour& off = AddFilter(source);
    off.SetEnabled(false);
    source.ApplyFilters();
    EXPECT_NEAR(SettledPeak(), 0.25f, 1e-4) << "the listener's filter only";

    // All unit pointers from before are dead after this, so they are fetched again from the
    // behaviours.
    manager->ResetSoundSystem();
    AudioKitDSP* heardDSP = heard.GetExistingAudioCustomFilter();
    AudioKitDSP* offDSP = off.GetExistingAudioCustomFilter();
    ASSERT_NE(heardDSP, nullptr);
    ASSERT_NE(offDSP, nullptr);
    EXPECT_FALSE(Bypassed(heardDSP));
    EXPECT_TRUE(Bypassed(offDSP));
    // The restart also ended the source's channel, so it must be played again before anything can
    // be heard.
    source.Play(0.0);
    manager->Update();
    EXPECT_NEAR(SettledPeak(), 0.25f, 1e-4) << "the listener's filter heard again";
}

// The kit's read callback as the mixer thread calls it, on one block.
TEST_F(AudioFilterTest, TheScriptGetsEachBlockInterleavedAndOnlyAFinishedRunIsPassedOn)
{
    AudioSource& source = Source(nullptr);
    ::MoxtarBehaviour& behaviour = AddFilter(source);
    AudioKitDSP* dsp = behaviour.GetAudioCustomFilter();
    ASSERT_NE(dsp, nullptr);
    // The callback finds the filter through the unit in this state, which is all that the test has
    // to fill in to call it directly.
    AudioKitDSPState state{dsp, nullptr};
    constexpr unsigned kFrames = 1024;
    std::vector<float> in(kFrames * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i) / float(in.size());
    const auto run = [&] {
        // The output starts as 7, a value no input holds. Sevens afterwards show that the callback
        // wrote nothing; scaled input shows a finished run.
        std::vector<float> out(in.size(), 7.0f);
        EXPECT_EQ(AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), kFrames, 2, 2), kAudioKitOK);
        return out;
    };

    std::vector<float> out = run();
    // 1024 frames of 2 channels reach the script as 2048 interleaved samples.
    EXPECT_EQ(GainFilter::s_Length, int(kFrames * 2));
    EXPECT_EQ(GainFilter::s_Channels, 2);
    // The step is odd, so the samples compared alternate between the two channels.
    for (size_t i = 0; i < in.size(); i += 511)
        EXPECT_EQ(out[i], in[i] * 0.5f) << i;

    // A disabled behaviour's block and a throwing script's pass untouched;
    // the exception is logged once per block.
    behaviour.SetEnabled(false);
    GainFilter::s_Blocks = 0;
    EXPECT_EQ(run(), std::vector<float>(in.size(), 7.0f));
    EXPECT_EQ(GainFilter::s_Blocks, 0);
    behaviour.SetEnabled(true);
    GainFilter::s_Throw = true;
    console.Clear();
    EXPECT_EQ(run(), std::vector<float>(in.size(), 7.0f));
    EXPECT_EQ(console.Count("filter failed"), 1);
}

// The filters leave the wet group and the source its manager's list only
// when a stop leaves no one-shot behind.
TEST_F(AudioFilterTest, AStopThatLeavesNoOneShotTakesTheFiltersOutAndTheSourceOffTheActiveList)
{
    Listener();
    AudioSource& source = PlayingSource();
    ::MoxtarBehaviour& filter = AddFilter(source);
    source.ApplyFilters();
    AudioKitDSP* dsp = filter.GetExistingAudioCustomFilter();
    ASSERT_NE(dsp, nullptr);
    // The number of outputs tells whether the unit is wired in: 1 while it sits in the chain, 0
    // once it has been taken out.
    const auto outputs = [dsp] {
        int count = -1;
        EXPECT_EQ(dsp->GetNumOutputs(&count), kAudioKitOK);
        return count;
    };
    ASSERT_EQ(outputs(), 1);
    source.PlayOneShot(*source.GetAudioClip(), 1.0f);

    // False stops the main channel only. The one-shot goes through the same wet group, so the
    // filter must stay until that has ended as well.
    source.Stop(false);
    EXPECT_EQ(outputs(), 1) << "a one-shot still plays through the filter";
    EXPECT_TRUE(source.m_ActiveSourceNode.IsInList());
    EXPECT_TRUE(source.IsPlaying());

    source.Stop(true);
    EXPECT_EQ(outputs(), 0);
    EXPECT_FALSE(source.m_ActiveSourceNode.IsInList());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioFilterTest, AFilterTheListenerPlaysIsNotPlayedByASourceWithoutAClip)
{
    // The listener is added before the source, at index 1, and the filter belongs to the game
    // object they share, so either could claim it.
    GameObject* both = CreateGameObject("Both", "Transform", "AudioListener", "AudioSource", nullptr);
    m_GameObjects.push_back(both);
    AudioListener& listener = *static_cast<AudioListener*>(both->GetComponentAtIndex(1));
    AudioSource& source = *static_cast<AudioSource*>(both->GetComponentAtIndex(2));
    ::MoxtarBehaviour& behaviour = AddFilter(source);
    // The listener claims the filter first. The play below must find it taken and leave it there.
    listener.ApplyFilters();
    AudioCustomFilter* filter = GetCustomFilterOfDSP(*behaviour.GetExistingAudioCustomFilter(), "test");
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->m_PlayingListener, &listener);
    console.Clear();
    source.Play(0.0);
    EXPECT_EQ(console.Count("GameObject has both an AudioSource and an AudioListener attached. While built-in "
                            "filters like lowpass are instantiated separately, the custom script DSP filter "
                            "components may only be used by either the AudioSource or AudioListener at a time. In "
                            "this case it was attached to the AudioListener first, so it remains connected to this."),
              1)
        << console.Text();
    EXPECT_EQ(filter->m_PlayingSource, nullptr);
    // With no clip and no filter to play, the source gets no channel at all.
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioFilterTest, ASourceWithoutAClipPlaysItsFilterUntilTheFilterIsReleased)
{
    Listener();
    AudioSource& source = Source(nullptr);
    ::MoxtarBehaviour& behaviour = AddFilter(source);
    // Gain 0 and offset 0.5 make the script ignore its input, so the level heard can come from
    // nowhere but the filter.
    GainFilter::s_Gain = 0.0f;
    GainFilter::s_Offset = 0.5f;
    source.Play(0.0);
    manager->Update();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4) << "the script's samples are the sound";

    AudioKitDSP* dsp = behaviour.GetExistingAudioCustomFilter();
    ASSERT_NE(dsp, nullptr);
    AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp, "test");
    ASSERT_NE(filter, nullptr);
    // The filter remembers who plays it. Releasing it uses this link to end the source's playback,
    // so the link must be cleared on both ways out below, clean-up and stop.
    EXPECT_EQ(filter->m_PlayingSource, &source);
    filter->Cleanup();
    EXPECT_EQ(filter->m_PlayingSource, nullptr);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(SettledPeak(), 0.0f);

    // Played again, the filter gets a new unit; a stop gives it back.
    source.Play(0.0);
    manager->Update();
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4);
    source.Stop(true);
    EXPECT_EQ(filter->m_PlayingSource, nullptr);
    EXPECT_EQ(SettledPeak(), 0.0f);
}

TEST_F(AudioFilterTest, WithAudioDisabledAFilterNeverGetsAUnit)
{
    AudioSource& source = Source(nullptr);
    // Audio is disabled before the behaviour is added, so neither adding nor enabling it may
    // create a unit.
    manager->SetDisableAudio(true);
    ::MoxtarBehaviour& behaviour = AddFilter(source);
    EXPECT_EQ(behaviour.GetAudioCustomFilter(), nullptr);
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.GetExistingAudioCustomFilter(), nullptr);
    manager->SetDisableAudio(false);
}

// The module frees the filters it made: a behaviour deleted after the
// module's clean-up has nothing left to free (the sanitizer build sees no leak).
TEST_F(AudioFilterTest, FiltersGoWithTheModuleThatMadeThem)
{
    auto module = std::make_unique<AudioModule>();
    SetAudioModule(module.get());
    AudioSource& source = Source(nullptr);
    ::MoxtarBehaviour& behaviour = AddFilter(source);
    // The unit must exist, or the test would not show that the module has something to free.
    ASSERT_NE(behaviour.GetExistingAudioCustomFilter(), nullptr);
    // The pointer is cleared before the module goes, so that nothing reaches a deleted module
    // through it.
    SetAudioModule(nullptr);
    module.reset();
    ImmediateDestroyObject(&behaviour, 0);
    // The fixture's own module is put back for the rest of the test and for TearDown.
    SetAudioModule(&m_Module);
    // The Transform and the source remain, so the behaviour was removed completely.
    EXPECT_EQ(source.GetGameObjectPtr()->GetComponentCount(), 2);
}

TEST_F(AudioFilterTest, ReattachingSourceGroupsFollowsAChangedOutput)
{
    AudioSource& source = PlayingSource();
    AudioKitChannelGroup* parent = nullptr;
    ASSERT_EQ(source.GetWetGroup()->GetParentGroup(&parent), kAudioKitOK);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());

    // The flag alone does not move a running source's group; ReattachSourceGroups reads it and
    // hangs the wet group under the output without effects.
    source.SetBypassListenerEffects(true);
    manager->ReattachSourceGroups();
    ASSERT_EQ(source.GetWetGroup()->GetParentGroup(&parent), kAudioKitOK);
    EXPECT_EQ(parent, manager->GetChannelGroup_NoFX_UseVolume());
}
} // namespace AudioComponentTest
