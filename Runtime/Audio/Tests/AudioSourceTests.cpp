// Audio clips, audio sources and the listener on a started audio manager
// whose output the tests pull.
#include "Platform/Moxtar/Exception.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <algorithm>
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
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        for (AudioClip* clip : m_Clips)
            DeleteObject(clip);
        SoundTest::TearDown();
    }

    AudioClip* Clip(const std::vector<float>& samples, bool preload = true)
    {
        AudioClip* clip =
            static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Resource = Resource(("clip" + std::to_string(m_Clips.size())).c_str(), FloatBank({samples}));
        clip->m_Channels = 1;
        clip->m_Frequency = kRate;
        clip->m_Length = float(samples.size()) / kRate;
        clip->m_PreloadAudioData = preload;
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(clip);
        return clip;
    }

    template<class T>
    T& Add(const char* className, const Vector3f& position = Vector3f())
    {
        GameObject* gameObject = CreateGameObject(className, "Transform", className, nullptr);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        return *static_cast<T*>(gameObject->GetComponentAtIndex(1));
    }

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

    static AudioKitChannel* KitChannel(const SoundChannel& channel)
    {
        return channel.IsValid() ? channel->GetFMODChannel() : nullptr;
    }

    uint64_t DelayOf(const SoundChannel& channel)
    {
        unsigned high = 0;
        unsigned low = 0;
        EXPECT_EQ(KitChannel(channel)->GetDelay(kAudioKitDelayDSPClockStart, &high, &low), kAudioKitOK);
        return (uint64_t(high) << 32) | low;
    }

    // The largest sample of either output channel over the frames.
    float Peak(unsigned frames)
    {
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
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_EQ(onDemand->GetLoadState(), SoundHandle::kUnloaded);
    EXPECT_TRUE(onDemand->LoadAudioData());
    EXPECT_EQ(onDemand->GetLoadState(), SoundHandle::kLoaded);
    EXPECT_FALSE(onDemand->LoadAudioData());
    EXPECT_TRUE(onDemand->UnloadAudioData());
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_FALSE(onDemand->UnloadAudioData());

    AudioClip* preloaded = Clip(Sine(1000));
    console.Clear();
    EXPECT_FALSE(preloaded->UnloadAudioData());
    EXPECT_TRUE(
        console.Contains("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."));
    EXPECT_EQ(preloaded->GetLoadState(), SoundHandle::kLoaded);
}

TEST_F(AudioComponentTest, ShortStreamsStayInMemoryAndCompressedMultichannelClipsStream)
{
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
    AudioClip* clip = Clip(Sine(10), false);
    for (const auto& c : kCases)
    {
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_LoadType = c.loadType;
        clip->m_CompressionFormat = c.compressionFormat;
        EXPECT_EQ(clip->GetEffectiveLoadType(), c.effective) << c.channels << " channels, " << c.length << " s";
        EXPECT_EQ(clip->GetSoundMode(), kAudioKitSoftware | kAudioKit3D | kAudioKitLoopNormal | c.creation);
    }
}

TEST_F(AudioComponentTest, APaddedClipLoopsPastItsDecoderPadding)
{
    AudioClip* clip = Clip(Sine(kRate), false);
    clip->m_CompressionFormat = 7;
    clip->m_Length = 0.05f;
    ASSERT_TRUE(clip->LoadAudioData());
    unsigned start = 0;
    unsigned end = 0;
    ASSERT_EQ(clip->GetSound()->GetSound()->GetLoopPoints(&start, kAudioKitTimeUnitPCM, &end, kAudioKitTimeUnitPCM),
              kAudioKitOK);
    EXPECT_EQ(start, 2112u);
    EXPECT_EQ(end, 2400u + 2112u);
}

// Clips made at run time from a download, through the audio module.
TEST_F(AudioComponentTest, ARunTimeClipFromADownloadOpensOnceTheDownloadHasFinished)
{
    AudioModule module;
    Download download(new TestDownload());
    download->url = "http://example.invalid/sounds/Tone.WAV";
    download->bytes = Wav16(std::vector<int16_t>(4800, 16384));
    download->progress = 0.5f;
    AudioClip* clip = module.CreateAudioClipFromStream(*download, 0, 0, 0);
    ASSERT_NE(clip, nullptr);
    m_Clips.push_back(clip);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->soundType, kAudioKitSoundTypeWAV);
    EXPECT_FALSE(clip->GetSound().IsValid()) << "the download has not finished";
    EXPECT_EQ(clip->GetLegacyData()->state, 3);

    download->progress = 1.0f;
    EXPECT_TRUE(clip->ReloadSound());
    EXPECT_EQ(clip->GetLegacyData()->state, 0);
    EXPECT_FLOAT_EQ(clip->GetLength(), 0.1f);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    KitChannel(channel)->Set3DPanLevel(0.0f);
    EXPECT_NEAR(Peak(kBlock), 0.5f, 1e-4);

    // A clip read from a file has no queue.
    console.Clear();
    AudioClip* fromFile = Clip(Sine(100));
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
    m_Clips.push_back(clip);
    const int feeder = 0;
    ASSERT_TRUE(clip->InitQueue(&feeder));
    EXPECT_EQ(clip->GetLength(), 0.0f) << "a queue has no length";
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    KitChannel(channel)->Set3DPanLevel(0.0f);
    EXPECT_EQ(Peak(kBlock), 0.0f) << "nothing queued yet";

    const std::vector<int16_t> samples(22050, 16384);
    ASSERT_TRUE(clip->QueueAudioData(samples.data(), unsigned(samples.size() * sizeof(int16_t))));
    float peak = 0.0f;
    for (int block = 0; block < 8 && peak == 0.0f; ++block)
        peak = Peak(kBlock);
    EXPECT_NEAR(peak, 0.5f, 1e-3);

    console.Clear();
    EXPECT_FALSE(Clip(Sine(100))->QueueAudioData(samples.data(), 2));
    EXPECT_TRUE(console.Contains("AudioClip::QueueAudioData needs a clip fed through its queue")) << console.Text();
}

TEST_F(AudioComponentTest, ARunTimeClipNeedsATypeThatCanPlayAsAsked)
{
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
    source.SetEnabled(false);
    console.Clear();
    source.Play(0.0);
    EXPECT_TRUE(console.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioComponentTest, PlayRestartsARunningChannelResumesAPausedOneAndLeavesOneShotsPlaying)
{
    AudioClip* clip = Clip(Sine(kRate));
    AudioSource& source = Source(clip);
    source.Play(0.0);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(source.GetChannel()->m_Paused, true);
    manager->Update();
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    source.PlayOneShot(*clip, 0.5f);
    const SoundChannel first = source.GetChannel();

    source.Play(0.0);
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotChannels().size(), 1u);

    manager->Update();
    manager->SetPlayerPaused(true);
    const SoundChannel paused = source.GetChannel();
    ASSERT_TRUE(paused->m_Paused);
    source.Play(0.0);
    EXPECT_TRUE(paused.IsValid());
    EXPECT_TRUE(source.GetChannel() == paused);
    manager->SetPlayerPaused(false);
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    EXPECT_TRUE(source.IsPlaying());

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

    source.SetVolume(0.4f);
    source.SetMute(true);
    source.SetLoop(true);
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
        EXPECT_EQ(mode & kAudioKitLoopBits, kAudioKitLoopOff);
        EXPECT_TRUE(mute);
        EXPECT_FLOAT_EQ(volume, 0.4f * scales[index++]);
    }
    EXPECT_EQ(index, 2);
}

TEST_F(AudioComponentTest, ADelayedPlayStartsOneSecondAfterTheQueueRunsAndLaterByAPause)
{
    AudioSource& source = Source(Clip(Sine(kRate)));
    source.Play(-1.0);
    Pull(kBlock);
    const uint64_t queued = manager->GetDSPClock();
    manager->Update();
    EXPECT_EQ(DelayOf(source.GetChannel()), queued + kRate);

    manager->SetPlayerPaused(true);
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
    EXPECT_EQ(source.GetPitch(), 1.0f);
    EXPECT_TRUE(console.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(console.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    source.SetPitch(5.0f);
    EXPECT_EQ(source.GetPitch(), 5.0f);
}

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
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(source.GetChannel().IsValid());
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
        AudioComponentTest::SetUp();
        m_Time.emplace();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time->object);
        for (int frame = 0; frame < 3; ++frame)
        {
            m_Clock.Advance(0.02);
            (*m_Time)->Update();
        }
        ASSERT_FLOAT_EQ((*m_Time)->GetDeltaTime(), 0.02f);
    }
    void TearDown() override
    {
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
    source.AwakeAfterLoad(kActivateAwakeFromLoad);
    source.Play(0.0);
    manager->Update();
    source.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    manager->Update();
    AudioKitVector position{};
    AudioKitVector velocity{};
    ASSERT_EQ(KitChannel(source.GetChannel())->Get3DAttributes(&position, &velocity), kAudioKitOK);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_NEAR(velocity.x, 50.0f, 0.01f);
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
    listener.SetEnabled(false);
    listener.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(50.0f, 0.0f, 0.0f));
    listener.SetEnabled(true);
    ASSERT_EQ(Kit().Update(), kAudioKitOK);

    AudioKitChannel* channel = KitChannel(source.GetChannel());
    unsigned before = 0;
    unsigned after = 0;
    ASSERT_EQ(channel->GetPosition(&before, kAudioKitTimeUnitPCM), kAudioKitOK);
    Pull(kBlock * 4);
    ASSERT_EQ(channel->GetPosition(&after, kAudioKitTimeUnitPCM), kAudioKitOK);
    EXPECT_EQ(after - before, kBlock * 4);
}

TEST_F(AudioMotionTest, SourcesMeasureTheirDistanceToTheEarliestListener)
{
    AudioListener& first = Listener(Vector3f(2.0f, 0.0f, 0.0f));
    Listener(Vector3f(10.0f, 0.0f, 0.0f));
    AudioSource& source = Source(nullptr);
    manager->Update();
    EXPECT_EQ(first.GetLastPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.5f);
    first.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    manager->Update();
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.25f);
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
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        AudioComponentTest::SetUp();
    }

    struct alignas(16) FakeScriptObject
    {
        unsigned char bytes[Moxtar::kObjectHeaderSize + sizeof(EngineObjectFields)] = {};

        explicit FakeScriptObject(Object* native)
        {
            ScriptObjectFields(Get()).cachedPtr = native;
            ScriptObjectFields(Get()).instanceID = native != nullptr ? native->GetInstanceID() : 0;
        }
        ScriptObject* Get() { return reinterpret_cast<ScriptObject*>(bytes); }
    };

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
    FakeScriptObject now(&Source(clip));
    console.Clear();
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(now.Get(), 0);
    EXPECT_EQ(console.Text(), "");
    AudioSource& source = Source(clip);
    FakeScriptObject self(&source);
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(self.Get(), 44100);
    EXPECT_EQ(console.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                            "instead!"),
              1);
    EXPECT_TRUE(Call<bool(ScriptObject*)>("OrvexEngine.AudioSource::get_isPlaying")(self.Get()));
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
    Call<void(ScriptObject*, ScriptObject*, float)>("OrvexEngine.AudioSource::PlayOneShot")(destroyed.Get(), nullptr,
                                                                                            1.0f);
    AudioClip* clip = Clip(Sine(100));
    FakeScriptObject clipObject(clip);
    EXPECT_FLOAT_EQ(Call<float(ScriptObject*)>("OrvexEngine.AudioClip::get_length")(clipObject.Get()), 100.0f / kRate);
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(live.Get(), clipObject.Get());
    EXPECT_EQ(source.GetAudioClip(), clip);
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(live.Get(), nullptr);
    EXPECT_EQ(source.GetAudioClip(), nullptr);
}

TEST_F(AudioBindingsTest, AScriptPlaysASineThatHalvesAsTheListenerMovesFromOneToTwoAway)
{
    AudioListener& listener = Listener(Vector3f(0.0f, 0.0f, -1.0f));
    AudioSource& source = Source(nullptr);
    source.SetPlayOnAwake(false);
    FakeScriptObject self(&source);
    FakeScriptObject clipObject(Clip(Sine(kRate, 1000.0)));
    Call<void(ScriptObject*, ScriptObject*)>("OrvexEngine.AudioSource::set_clip")(self.Get(), clipObject.Get());
    Call<void(ScriptObject*, float)>("OrvexEngine.AudioSource::set_volume")(self.Get(), 0.5f);
    Call<void(ScriptObject*, uint64_t)>("OrvexEngine.AudioSource::Play")(self.Get(), 0);
    EXPECT_EQ(Peak(kBlock * 4), 0.0f);

    manager->Update();
    EXPECT_NEAR(Peak(kBlock * 8), 0.5f, 0.02f);

    listener.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -2.0f));
    manager->Update();
    Peak(kBlock);
    EXPECT_NEAR(Peak(kBlock * 8), 0.25f, 0.02f);
}
} // namespace AudioComponentTest
