// Channel instances: the values buffered while the sound loads reach the kit
// channel when it is attached, the immediate setters' ranges, a position the
// kit is not ready for, stopped waiting channels, the volume of one-shots,
// the end of a channel and the rolloff of the source that plays it.
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
constexpr AudioKitMode k3DSampleMode = kAudioKit3D | kAudioKitCreateSample;

// Plays the part of the source that owns a channel. It keeps a handle to each channel reported as
// destroyed, and its attenuation of 0.5 can be told from the 1.0 a channel without a source gets.
class OwningSource final : public IAudioSource
{
public:
    void Update() override {}
    void FixedUpdate() override {}
    void SetScheduledStart(uint64_t) override {}
    void UpdateAllChannels() override {}
    void ApplyPauseState() override {}
    void ApplyOutputGroups() override {}
    void OnChannelDestroyed(const SoundChannel& channel) override { destroyed.push_back(channel); }
    float GetDistanceAttenuation() const override { return 0.5f; }

    std::vector<SoundChannel> destroyed;
};

class SoundChannelTest : public SoundTest
{
protected:
    // One second of mono sine in a bank. With kAudioKitNonBlocking the handle comes back still
    // loading, so channels made from it wait; without it they have a kit channel at once. Each
    // call rewrites the same file with the same bytes.
    SoundHandle Sound(AudioKitMode extraMode = 0)
    {
        return Sounds().GetHandle(Resource("channel.bank", FloatBank({Sine(48000)})), 0, k3DSampleMode | extraMode, 0,
                                  {});
    }
};

// While the sound loads there is no kit channel, so the setters store their values in the instance
// and attaching replays them. The first half sets through the instance, the second reads back from
// the kit channel itself.
TEST_F(SoundChannelTest, ValuesSetWhileTheSoundLoadsReachTheKitChannelThenVolumePitchAndPause)
{
    SoundHandle sound = Sound(kAudioKitNonBlocking);
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel->IsPending());
    const AudioKitVector position{1, 2, 3};
    const AudioKitVector velocity{4, 5, 6};
    const AudioKitReverbChannelProperties reverb{-500, -100, 0, nullptr};
    EXPECT_EQ(channel->set3DAttributes(&position, &velocity), kAudioKitOK);
    channel->set3DMinMaxDistance(2.0f, 10.0f);
    channel->set3DPanLevel(0.5f);
    channel->set3DSpread(90.0f);
    channel->set3DDopplerLevel(2.0f);
    channel->setChannelGroup(manager->GetChannelGroup_FX_IgnoreVolume());
    channel->setDelay(kAudioKitDelayDSPClockStart, 0, 5000);
    channel->setDelay(kAudioKitDelayEndMS, 1, 2);
    channel->setMute(true);
    channel->setPan(-0.5f);
    channel->setPriority(7);
    channel->setReverbProperties(&reverb);
    channel->SetPositionPCM(100);
    channel->SetLoop(true);
    // Volume and pitch are plain fields; the update calls pass them on. Pitch multiplies the
    // sound's own rate, so 2.0 reads back as 2 x 48000 = 96000 Hz.
    channel->m_Volume = 0.5f;
    channel->UpdateVolume();
    channel->m_Pitch = 2.0f;
    channel->UpdatePitch();
    unsigned high = 0;
    unsigned low = 0;
    // Answered while no kit channel exists, so the pair can come from the buffer alone.
    EXPECT_EQ(channel->getDelay(kAudioKitDelayEndMS, &high, &low), kAudioKitOK);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 2u);

    UpdateUntilOpened(sound);
    AudioKitChannel* kit = channel->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    AudioKitVector readPosition{};
    AudioKitVector readVelocity{};
    kit->Get3DAttributes(&readPosition, &readVelocity);
    EXPECT_EQ(readPosition.z, 3.0f);
    EXPECT_EQ(readVelocity.x, 4.0f);
    float minimum = 0, maximum = 0, panLevel = 0, spread = 0, doppler = 0;
    kit->Get3DMinMaxDistance(&minimum, &maximum);
    kit->Get3DPanLevel(&panLevel);
    kit->Get3DSpread(&spread);
    kit->Get3DDopplerLevel(&doppler);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 10.0f);
    EXPECT_EQ(panLevel, 0.5f);
    EXPECT_EQ(spread, 90.0f);
    EXPECT_EQ(doppler, 2.0f);
    AudioKitChannelGroup* group = nullptr;
    kit->GetChannelGroup(&group);
    EXPECT_EQ(group, manager->GetChannelGroup_FX_IgnoreVolume());
    kit->GetDelay(kAudioKitDelayDSPClockStart, &high, &low);
    EXPECT_EQ(low, 5000u);
    bool mute = false;
    kit->GetMute(&mute);
    EXPECT_TRUE(mute);
    int priority = 0;
    kit->GetPriority(&priority);
    EXPECT_EQ(priority, 7);
    AudioKitReverbChannelProperties readReverb{};
    kit->GetReverbProperties(&readReverb);
    EXPECT_EQ(readReverb.room, -500);
    // Still exactly 100, as the test pulls no output and the mixer has not moved the channel on.
    unsigned positionPCM = 0;
    kit->GetPosition(&positionPCM, kAudioKitTimeUnitPCM);
    EXPECT_EQ(positionPCM, 100u);
    AudioKitMode mode = 0;
    kit->GetMode(&mode);
    EXPECT_EQ(mode & kAudioKitLoopBits, kAudioKitLoopNormal);
    float volume = 0, frequency = 0;
    kit->GetVolume(&volume);
    kit->GetFrequency(&frequency);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(frequency, 2.0f * kRate);
    bool paused = true;
    kit->GetPaused(&paused);
    EXPECT_FALSE(paused);
    // The buffer still answers the delays.
    EXPECT_EQ(channel->getDelay(kAudioKitDelayEndMS, &high, &low), kAudioKitOK);
    EXPECT_EQ(low, 2u);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

// The two paths differ: with a kit channel a setter clamps before passing the value on, while a
// waiting channel's value is replayed without clamping.
TEST_F(SoundChannelTest, ImmediateValuesAreHeldInTheKitsRangesBufferedOnesArriveAsGiven)
{
    SoundHandle sound = Sound();
    SoundChannel attached = sound.CreateChannel(true);
    AudioKitChannel* kit = attached->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    const struct
    {
        // A negative minimum becomes 0, and a maximum below the minimum is raised to it: (5, 2)
        // arrives as (5, 5). A pair in range and in order, such as (1, 20), passes unchanged.
        float minimum, maximum, expectedMinimum, expectedMaximum;
    } distances[] = {{-1.0f, 0.5f, 0.0f, 0.5f}, {5.0f, 2.0f, 5.0f, 5.0f}, {1.0f, 20.0f, 1.0f, 20.0f}};
    for (const auto& test : distances)
    {
        EXPECT_EQ(attached->set3DMinMaxDistance(test.minimum, test.maximum), kAudioKitOK);
        float minimum = 0, maximum = 0;
        kit->Get3DMinMaxDistance(&minimum, &maximum);
        EXPECT_EQ(minimum, test.expectedMinimum) << test.minimum << " " << test.maximum;
        EXPECT_EQ(maximum, test.expectedMaximum) << test.minimum << " " << test.maximum;
    }
    float value = 0;
    EXPECT_EQ(attached->set3DSpread(400.0f), kAudioKitOK);
    kit->Get3DSpread(&value);
    EXPECT_EQ(value, 360.0f);
    EXPECT_EQ(attached->set3DPanLevel(1.5f), kAudioKitOK);
    kit->Get3DPanLevel(&value);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(attached->GetParameterBuffer().spread, 400.0f) << "the buffer keeps what was given";
    EXPECT_TRUE(console.Lines().empty()) << console.Text();

    // Buffered, 400 reaches the kit unchanged, which refuses it: reported and dropped.
    SoundHandle loading = Sound(kAudioKitNonBlocking);
    SoundChannel pending = loading.CreateChannel(true);
    pending->set3DSpread(400.0f);
    pending->setPriority(3);
    UpdateUntilOpened(loading);
    ASSERT_NE(pending->GetFMODChannel(), nullptr);
    EXPECT_EQ(console.Count("Error executing channel->set3DSpread(spread) (" +
                            std::string(AudioKitErrorString(kAudioKitErrInvalidParam)) + ")"),
              1)
        << console.Text();
    EXPECT_TRUE(console.Contains("Runtime/Audio/Sound/SoundChannel(")) << console.Text();
    pending->GetFMODChannel()->Get3DSpread(&value);
    // value held 1.0 from the pan level read above, so this 0 is the spread the kit channel has
    // without the refused call.
    EXPECT_EQ(value, 0.0f);
    int priority = 0;
    pending->GetFMODChannel()->GetPriority(&priority);
    EXPECT_EQ(priority, 3) << "later values still arrive";
}

// A user-fed stream whose feeder is not ready for a new position a given number of times.
struct Feeder
{
    static AudioKitResult Read(AudioKitSound*, void* data, unsigned length)
    {
        std::memset(data, 0, length);
        return kAudioKitOK;
    }
    static AudioKitResult SetPosition(AudioKitSound*, int, unsigned position, AudioKitTimeUnit)
    {
        // Requests for position 0 are accepted without being counted, so a rewind neither uses up
        // a not-ready answer nor changes s_Calls.
        if (position == 0)
            return kAudioKitOK;
        ++s_Calls;
        // The count is tested before it drops: starting from 2, the first two calls see 2 and 1
        // and are refused, the third sees 0 and succeeds. It is below zero from then on, so later
        // calls succeed too.
        return s_NotReadyAnswers-- > 0 ? kAudioKitErrNotReady : kAudioKitOK;
    }

    // Static because the callbacks are plain functions with no object of their own; a test must
    // reset both counters before use.
    static inline int s_Calls = 0;
    static inline int s_NotReadyAnswers = 0;
};

TEST_F(SoundChannelTest, APositionTheKitIsNotReadyForIsTriedAgainAtEachUpdateUntilItIsTaken)
{
    Feeder::s_Calls = 0;
    Feeder::s_NotReadyAnswers = 2;
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    info.length = 0xFFFFFFFFu;
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = kAudioKitFormatPCM16;
    info.pcmreadcallback = &Feeder::Read;
    info.pcmsetposcallback = &Feeder::SetPosition;
    SoundHandle sound;
    ASSERT_EQ(
        Sounds().createSound(nullptr, kAudioKit2D | kAudioKitCreateStream | kAudioKitOpenUser, &info, sound, 0, {}),
        kAudioKitOK);
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    // The feeder refuses this first try, yet the caller gets OK: the channel keeps the position
    // and tries it again later.
    EXPECT_EQ(channel->SetPositionPCM(100), kAudioKitOK);
    EXPECT_EQ(Feeder::s_Calls, 1);
    // The first update makes call 2, refused; the second makes call 3, accepted; the third makes
    // none, as nothing is left to retry.
    for (const int calls : {2, 3, 3})
    {
        Sounds().Update();
        EXPECT_EQ(Feeder::s_Calls, calls);
    }
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

TEST_F(SoundChannelTest, AStoppedWaitingChannelTellsItsSourceAndGoesWithItsSound)
{
    OwningSource source;
    SoundHandle sound = Sound(kAudioKitNonBlocking);
    SoundChannel stopped = sound.CreateChannel(false);
    SoundChannel waiting = sound.CreateChannel(false);
    // Linked before Stop, which reports the channel to its source and clears the link.
    stopped->m_OwningSource = &source;
    stopped->Stop();
    ASSERT_EQ(source.destroyed.size(), 1u);
    EXPECT_TRUE(source.destroyed[0] == stopped);
    EXPECT_EQ(stopped->m_OwningSource, nullptr);
    EXPECT_TRUE(stopped->IsStopped());
    bool playing = true;
    EXPECT_EQ(stopped->isPlaying(&playing), kAudioKitOK);
    EXPECT_FALSE(playing);
    UpdateUntilOpened(sound);
    // The finished load attaches the channel still waiting and passes over the stopped one.
    EXPECT_EQ(stopped->GetFMODChannel(), nullptr);
    EXPECT_NE(waiting->GetFMODChannel(), nullptr);
    // Unloading stops the playing channel in the kit; the stopped one goes with the sound.
    Sounds().DynamicUnload(sound.GetInstance());
    // The kit's stop ends this channel at once. The stopped one has no kit channel to end it, so
    // it lasts until the sound manager's next update.
    EXPECT_FALSE(waiting.IsValid());
    EXPECT_TRUE(stopped.IsValid());
    Sounds().Update();
    EXPECT_FALSE(stopped.IsValid());
}

TEST_F(SoundChannelTest, AOneShotsVolumeIsScaledAndAnEndedChannelReadsNullEverywhere)
{
    OwningSource source;
    SoundHandle sound = Sound();
    SoundChannel main = sound.CreateChannel(true);
    SoundChannel oneShot = sound.CreateChannel(true);
    for (SoundChannel* channel : {&main, &oneShot})
    {
        (*channel)->m_Volume = 0.5f;
        (*channel)->m_OneShotVolume = 0.5f;
    }
    // Both channels hold the same two volumes; the flag alone makes the second one count. main
    // gives 0.5, the one-shot 0.5 x 0.5 = 0.25.
    oneShot->m_Flags |= SoundChannelInstance::kFlagOneShot;
    float volume = 0;
    for (auto [channel, expected] : {std::pair{&main, 0.5f}, std::pair{&oneShot, 0.25f}})
    {
        (*channel)->UpdateVolume();
        (*channel)->GetFMODChannel()->GetVolume(&volume);
        EXPECT_EQ(volume, expected);
    }

    // The rolloff a played channel gets is its source's.
    oneShot->m_OwningSource = &source;
    // The kit channel is traced back to its instance, and the source's 0.5 is taken whatever the
    // distance; without a source the answer here is 1.0.
    EXPECT_EQ(AudioRolloff(oneShot->GetFMODChannel(), 3.0f), 0.5f);
    EXPECT_EQ(AudioRolloff(main->GetFMODChannel(), 3.0f), 1.0f);

    // Copies refer to one instance, so the end of the channel empties both handles.
    SoundChannel copy = oneShot;
    // Fetched beforehand, since the handle is null once the kit has stopped the channel. No update
    // runs between the stop and the checks, so the instance must end inside that call.
    AudioKitChannel* kit = oneShot->GetFMODChannel();
    ASSERT_EQ(kit->Stop(), kAudioKitOK);
    EXPECT_FALSE(oneShot.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.operator->(), nullptr);
    EXPECT_EQ(source.destroyed.size(), 1u) << "its source was told";
}
} // namespace
