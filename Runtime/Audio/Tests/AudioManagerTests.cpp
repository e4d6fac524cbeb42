// The audio manager: starting the kit from the settings and its faults, the
// routing groups and the master unit, re-awaking, the start queue and the
// pauses, and a sound played into a routing group at the master volume.
#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/FakeNativePluginAudioEffects.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{
// A source that records what the manager asks of it.
class RecordingSource final : public IAudioSource
{
public:
    // The log is shared by reference, so one vector holds the calls of several sources in the
    // order they came. It must outlive the source.
    explicit RecordingSource(std::vector<std::string>& log, const char* name) : m_Log(log), m_Name(name) {}

    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    // The tick is written into the entry, so a test checks the scheduled time along with the
    // order.
    void SetScheduledStart(uint64_t dspTick) override { Record("SetScheduledStart " + std::to_string(dspTick)); }
    void UpdateAllChannels() override { Record("UpdateAllChannels"); }
    void ApplyPauseState() override { Record("ApplyPauseState"); }
    void ApplyOutputGroups() override { Record("ApplyOutputGroups"); }
    void OnChannelDestroyed(const SoundChannel&) override { Record("OnChannelDestroyed"); }
    // A plain query: it returns full level and leaves no entry in the log.
    float GetDistanceAttenuation() const override { return 1.0f; }

private:
    // An entry is the source's name, a space and the event, such as "later Update".
    void Record(const std::string& what) { m_Log.push_back(m_Name + " " + what); }

    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Writes to the same kind of log under the fixed name "listener", so its entries can be told from
// those of the sources.
class RecordingListener final : public IAudioListener
{
public:
    explicit RecordingListener(std::vector<std::string>& log) : m_Log(log) {}

    void Update() override { m_Log.push_back("listener Update"); }
    void FixedUpdate() override { m_Log.push_back("listener FixedUpdate"); }
    void ApplyFilters() override { m_Log.push_back("listener ApplyFilters"); }
    Vector3f GetLastPosition() const override { return {}; }
    // The interface returns a reference, so the matrix has to be a member that lives as long as
    // the listener.
    const Matrix4x4f& GetWorldToLocalMatrix() const override { return m_Matrix; }

private:
    std::vector<std::string>& m_Log;
    Matrix4x4f m_Matrix;
};

// A null group and a failed query both give an empty string, so a missing group fails a comparison
// with a real name instead of crashing the test.
std::string GroupName(AudioKitChannelGroup* group)
{
    char name[64] = {};
    if (group == nullptr || group->GetName(name, sizeof(name)) != kAudioKitOK)
        return "";
    return name;
}

// The parent pointer stays null when there is no parent, and the name is then empty. The group
// itself must not be null.
std::string ParentName(AudioKitChannelGroup* group)
{
    AudioKitChannelGroup* parent = nullptr;
    group->GetParentGroup(&parent);
    return GroupName(parent);
}

// The query takes no buffer size, so the 32 characters must be enough for the name the kit writes.
// The unit must not be null.
std::string UnitName(AudioKitDSP* dsp)
{
    char name[32] = {};
    dsp->GetInfo(name, nullptr, nullptr);
    return name;
}

// Starts a manager in the fixture's environment and reports what start-up logged.
class AudioManagerStartup : public AudioManagerTest
{
protected:
    // One test can start several managers this way: the old one is deleted and SetUp makes the
    // next. The settings go in before the start that reads them, and the console is cleared last
    // so that it holds only what start-up logs.
    void Restart(const AudioOutputSettings& settings)
    {
        DeleteObject(manager);
        SetUp();
        manager->SetOutputSettings(settings);
        console.Clear();
        Start();
    }
};

TEST_F(AudioManagerStartup, KitFaultsAtStartLeaveASilentButRunningKit)
{
    // The folder does not exist, so the disk driver cannot create its output file and its
    // initialization fails.
    const std::string unopenableFile = "/nonexistent-orvex-folder/disk.raw";
    const struct
    {
        const char* what;
        const char* driver;
        AudioOutputSettings settings;
        int speakerMode;
        int rate;
        // Null means that start-up must log nothing at all; otherwise the line must appear exactly
        // once.
        const char* logged;
    } cases[] = {
        {"no driver: the null output", "orvex-no-such-driver", {}, 2, 48000, nullptr},
        {"a failed init retries on the null output",
         "disk",
         {},
         2,
         48000,
         "FMOD failed to initialize the output device, attempting to initialize the null output."},
        {"a refused rate keeps the kit's", "orvex-no-such-driver", {2, 4000, 0, 512, 32}, 2, 48000, nullptr},
        {"a supported rate is taken", "orvex-no-such-driver", {2, 22050, 0, 512, 32}, 2, 22050, nullptr},
        {"a speaker mode above the driver's drops to it",
         "orvex-no-such-driver",
         {5, 0, 0, 512, 32},
         2,
         48000,
         nullptr},
        {"except 7", "orvex-no-such-driver", {7, 0, 0, 512, 32}, 7, 48000, nullptr},
    };
    // The rows differ in driver and settings. A rate of 4000 is refused and 48000 stays, while
    // 22050 is taken; speaker mode 5 drops to 2, while 7 is kept.
    for (const auto& test : cases)
    {
        // The driver is picked from the environment when the kit starts, so both variables are set
        // before the restart. They last until the end of this round.
        ScopedEnvironment driver("SDL_AUDIODRIVER", test.driver);
        ScopedEnvironment file("SDL_DISKAUDIOFILE", unopenableFile);
        Restart(test.settings);
        ASSERT_NE(manager->GetSoundManager(), nullptr) << test.what;
        // Each variable starts with a value other than the expected one, so a query that writes
        // nothing cannot pass.
        AudioKitOutputType output = kAudioKitOutputAutoDetect;
        Kit().GetOutput(&output);
        EXPECT_EQ(output, kAudioKitOutputNoSound) << test.what;
        AudioKitSpeakerMode speakerMode = kAudioKitSpeakerModeRaw;
        Kit().GetSpeakerMode(&speakerMode);
        EXPECT_EQ(speakerMode, test.speakerMode) << test.what;
        int rate = 0;
        Kit().GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(rate, test.rate) << test.what;
        // The clock record carries the rate the kit really runs at, not the one asked for: 48000
        // in the row that requested 4000.
        EXPECT_EQ(gAudioClock.sampleRate.load(), static_cast<uint32_t>(test.rate)) << test.what;
        if (test.logged == nullptr)
            EXPECT_TRUE(console.Lines().empty()) << test.what << "\n" << console.Text();
        else
            EXPECT_EQ(console.Count(test.logged), 1) << test.what << "\n" << console.Text();
        // The active settings are the requested ones, even where the kit settled on something
        // else. The row with rate 4000 still reports 4000 here.
        EXPECT_EQ(manager->GetActiveOutputSettings(), test.settings) << test.what;
    }
}

// The kit takes every mode the stored setting is clamped to, so only an
// unclamped value shows the fallback.
TEST_F(AudioManagerStartup, ASpeakerModeTheKitRefusesFallsBackToStereoWithAWarning)
{
    // No such driver exists, so the kit runs on the null output and the test needs no sound
    // device.
    ScopedEnvironment driver("SDL_AUDIODRIVER", "orvex-no-such-driver");
    manager->SetOutputSettings({-1, 0, 0, 512, 32});
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(manager->GetSoundManager(), nullptr);
    AudioKitSpeakerMode speakerMode = kAudioKitSpeakerModeRaw;
    Kit().GetSpeakerMode(&speakerMode);
    EXPECT_EQ(speakerMode, kAudioKitSpeakerModeStereo);
    EXPECT_EQ(console.Count("FMOD could not set speaker mode to the one specified in the project settings. Falling "
                            "back to stereo."),
              1)
        << console.Text();
    // This is the message for a fallback that fails too, so it must be absent when stereo is
    // accepted.
    EXPECT_EQ(console.Count("FMOD failed to set speaker mode"), 0) << "the second call succeeded";
}

TEST_F(AudioManagerTest, DisabledAudioStartsNothingAndEveryStepIsANoOp)
{
    // The flag is set before the start, since it decides whether a kit is created at all.
    manager->SetDisableAudio(true);
    Start();
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetSoundManager(), nullptr);
    std::vector<std::string> log;
    RecordingSource source(log, "source");
    // A start value of 0 would normally start the source in the next update. With no kit nothing
    // reaches it, and the log stays empty.
    manager->ScheduleSource(source, 0.0);
    manager->Update();
    manager->FixedUpdate();
    manager->ResetSoundSystem();
    manager->SetPlayerPaused(true);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

// The use-volume groups are children of the ignore-volume groups. A volume set on a child leaves
// sounds in the parent alone, while what is applied to the parent also reaches the child.
TEST_F(AudioManagerTest, TheFourRoutingGroupsHangBelowTheMasterWhoseUnitCountsTheClockAndCarriesTheReverb)
{
    Start();
    EXPECT_EQ(GroupName(manager->GetChannelGroup_FX_IgnoreVolume()), "FX_IgnoreVol");
    EXPECT_EQ(GroupName(manager->GetChannelGroup_FX_UseVolume()), "FX_UseVol");
    EXPECT_EQ(GroupName(manager->GetChannelGroup_NoFX_IgnoreVolume()), "NoFX_IgnoreVol");
    EXPECT_EQ(GroupName(manager->GetChannelGroup_NoFX_UseVolume()), "NoFX_UseVol");
    const std::string master = GroupName(manager->GetChannelGroup_FMODMaster());
    EXPECT_EQ(ParentName(manager->GetChannelGroup_FX_IgnoreVolume()), master);
    EXPECT_EQ(ParentName(manager->GetChannelGroup_NoFX_IgnoreVolume()), master);
    EXPECT_EQ(ParentName(manager->GetChannelGroup_FX_UseVolume()), "FX_IgnoreVol");
    EXPECT_EQ(ParentName(manager->GetChannelGroup_NoFX_UseVolume()), "NoFX_IgnoreVol");

    // The output pulls the master unit alone; the reverb now feeds the master group.
    AudioKitDSP* head = nullptr;
    // The head is the last unit of the master group, the one whose output goes on to the device.
    // Finding the master unit there means that everything mixed passes through it.
    ASSERT_EQ(manager->GetChannelGroup_FMODMaster()->GetDSPHead(&head), kAudioKitOK);
    EXPECT_EQ(UnitName(head), "MasterDSP");
    AudioKitDSP* output = nullptr;
    ASSERT_EQ(head->GetOutput(0, &output, nullptr), kAudioKitOK);
    // One input means that the head is the only unit feeding the output. A reverb still connected
    // there directly would be counted as a second.
    int outputInputs = 0;
    output->GetNumInputs(&outputInputs);
    EXPECT_EQ(outputInputs, 1);
    AudioKitDSP* fader = nullptr;
    AudioKitDSP* target = nullptr;
    // The walk goes against the signal: from the head to its first input, the fader, and on to
    // that unit's first input, where the reverb is expected among the inputs.
    head->GetInput(0, &fader, nullptr);
    fader->GetInput(0, &target, nullptr);
    bool reverbBelowMaster = false;
    int targetInputs = 0;
    target->GetNumInputs(&targetInputs);
    // The reverb's place among the inputs is not fixed, so each one is looked at and a single
    // match is enough.
    for (int i = 0; i < targetInputs; ++i)
    {
        AudioKitDSP* input = nullptr;
        target->GetInput(i, &input, nullptr);
        reverbBelowMaster |= UnitName(input) == "SFX Reverb";
    }
    EXPECT_TRUE(reverbBelowMaster);

    // The global tick may already have run in earlier tests, so its difference is compared. The
    // manager's own clock counts from its start and must read 3 * 1024 = 3072 directly.
    const uint64_t tick = gAudioClock.tick.load();
    Pull(3 * 1024);
    EXPECT_EQ(gAudioClock.tick.load() - tick, 3u * 1024);
    EXPECT_EQ(manager->GetDSPClock(), 3u * 1024);
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

TEST_F(AudioManagerTest, ReawakingWithTheSameOutputReappliesVolumeAndThreeDOnlyWhileNewVoicesRestartTheKit)
{
    Start();
    std::vector<std::string> log;
    RecordingListener listener(log);
    // The listener is there to detect a restart: its filters have to be applied again when the
    // groups are new.
    manager->AddListener(listener);
    int channels = 0;
    manager->SetVolume(0.25f);
    manager->SetRolloffScale(3.0f);
    manager->SetDopplerFactor(0.5f);
    // The output settings are unchanged, so this awake must keep the running kit and only hand it
    // the new values.
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    float doppler = 0;
    float distanceFactor = 0;
    float rolloff = 0;
    Kit().Get3DSettings(&doppler, &distanceFactor, &rolloff);
    EXPECT_EQ(doppler, 0.5f);
    EXPECT_EQ(distanceFactor, 1.0f);
    EXPECT_EQ(rolloff, 3.0f);
    float volume = 0;
    manager->GetChannelGroup_FX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_NoFX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    // The volume goes to the two use-volume groups. The ignore-volume parent stays at 1, or its
    // own sounds would be turned down and the child's would be scaled twice, to 0.25 * 0.25.
    manager->GetChannelGroup_FX_IgnoreVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_TRUE(log.empty()) << "no restart re-attaches the listener's filters";

    AudioOutputSettings settings = manager->GetOutputSettings();
    // Only the voice count differs from the running output, and that alone is enough to restart
    // the kit.
    settings.realVoiceCount = 7;
    manager->SetOutputSettings(settings);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Kit().GetSoftwareChannels(&channels);
    EXPECT_EQ(channels, 7);
    // One entry means one restart: the filters are applied once, not once per group or setting.
    EXPECT_EQ(log, std::vector<std::string>{"listener ApplyFilters"});
    // The new groups take the master volume too.
    manager->GetChannelGroup_FX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(manager->GetActiveOutputSettings().realVoiceCount, 7);
}

TEST_F(AudioManagerTest, TheStartQueueStartsEachSourceOnTheClockThenEmpties)
{
    Start();
    // Moves the clock to 2048, so that a start relative to now can be told from one counted from
    // zero.
    Pull(2048);
    std::vector<std::string> log;
    RecordingSource now(log, "now");
    RecordingSource later(log, "later");
    RecordingSource atTwo(log, "atTwo");
    // The sign of the start value chooses its meaning: 0 starts at once without a scheduled tick,
    // a positive value is a time on the audio clock, and a negative one is a delay from now.
    manager->ScheduleSource(now, 0.0);
    manager->ScheduleSource(later, 0.5);
    manager->ScheduleSource(atTwo, 2.0);
    // Queued again: the last start value wins.
    manager->ScheduleSource(later, -1.0);
    // At 48000 frames a second, 2.0 becomes tick 96000, and -1.0 becomes 2048 + 48000 = 50048.
    // Queueing "later" again also moved it behind "atTwo". The whole queue is started before the
    // first source gets its regular Update.
    manager->Update();
    EXPECT_EQ(log,
              (std::vector<std::string>{"now UpdateAllChannels", "now ApplyPauseState", "atTwo SetScheduledStart 96000",
                                        "atTwo UpdateAllChannels", "atTwo ApplyPauseState",
                                        "later SetScheduledStart 50048", "later UpdateAllChannels",
                                        "later ApplyPauseState", "now Update", "atTwo Update", "later Update"}));
    log.clear();
    // The second update brings no scheduling calls, so the queue was emptied by the first. The
    // removed source gets neither kind of update.
    manager->RemoveSource(atTwo);
    manager->Update();
    manager->FixedUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"now Update", "later Update", "now FixedUpdate", "later FixedUpdate"}));
}

TEST_F(AudioManagerTest, PausesAreCountedOnTheClockAndEverySourceReappliesItsPause)
{
    Start();
    std::vector<std::string> log;
    RecordingSource source(log, "source");
    // Added as active without being queued, so the log holds pause calls and no start calls.
    manager->AddActiveSource(source);
    // These frames run before any pause and must not turn up in the paused time.
    Pull(1024);
    // The argument of IsPaused asks about sound that ignores the listener's pause: the listener's
    // pause leaves it running, the player's pause stops it too.
    manager->SetListenerPaused(true);
    EXPECT_TRUE(manager->IsPaused(false));
    EXPECT_FALSE(manager->IsPaused(true));
    manager->SetPlayerPaused(true);
    EXPECT_TRUE(manager->IsPaused(true));
    // Unchanged flags change nothing.
    manager->SetPlayerPaused(true);
    Pull(3 * 1024);
    manager->SetListenerPaused(false);
    manager->SetPlayerPaused(false);
    // Both pauses were on while the 3072 frames ran, yet those frames are counted once, not once
    // per pause.
    EXPECT_EQ(manager->GetPausedDSPTicks(), 3u * 1024);
    // Four entries for five calls: on and off for each flag, with the repeated player pause adding
    // none.
    EXPECT_EQ(log, std::vector<std::string>(4, "source ApplyPauseState"));

    // A start on the audio clock comes later by the time spent paused.
    log.clear();
    manager->ScheduleSource(source, 1.0);
    manager->Update();
    // One second is 48000 ticks, and the 3072 paused ticks are added: 51072. Without them the
    // start would come early by the length of the pause. Only the first entry matters; the other
    // start calls follow it.
    EXPECT_EQ(log.front(), "source SetScheduledStart " + std::to_string(48000 + 3 * 1024));
}

// Each step calls Update before it reads the flags, because that is where the checks expect the
// record to be brought up to date. The bit for frame updates stays set while the player bit comes
// and goes.
TEST_F(AudioManagerTest, TheClockRecordTellsEffectsThatFramesRanAndWhetherThePlayerIsPaused)
{
    Start();
    manager->Update();
    EXPECT_EQ(gAudioClock.flags.load(), kAudioClockFrameUpdatesRan);
    manager->SetPlayerPaused(true);
    manager->Update();
    EXPECT_EQ(gAudioClock.flags.load(), kAudioClockFrameUpdatesRan | kAudioClockPlayerPaused);
    manager->SetPlayerPaused(false);
    manager->Update();
    EXPECT_EQ(gAudioClock.flags.load(), kAudioClockFrameUpdatesRan);
}

TEST_F(AudioManagerTest, ABankSoundPlayedIntoTheUseVolumeGroupFollowsTheMasterVolume)
{
    // Set before the start, so the groups have to take the volume over when they are created.
    manager->SetVolume(0.5f);
    Start();
    const std::vector<float> sine = Sine(4096);
    const std::string path = WriteTempFile("master.bank", FloatBank({sine}));
    StreamedResource resource;
    resource.m_Source = path.c_str();
    SoundHandle sound = manager->GetSoundManager()->GetHandle(resource, 0, kAudioKit2D | kAudioKitCreateSample,
                                                              kSoundHandleShareable, {});
    // The handle is loaded as soon as it is returned, so the test can create a channel without
    // waiting.
    ASSERT_EQ(sound->GetLoadState(), SoundHandle::kLoaded);
    for (AudioKitChannelGroup* group :
         {manager->GetChannelGroup_FX_UseVolume(), manager->GetChannelGroup_FX_IgnoreVolume()})
    {
        // The channel is created paused, so that not one frame is mixed outside the chosen group.
        SoundChannel channel = sound.CreateChannel(true);
        ASSERT_TRUE(channel.IsValid());
        channel->setChannelGroup(group);
        // Setting the field only notes the wanted state; the call after it carries the state over
        // to the kit's channel.
        channel->m_Paused = false;
        channel->UpdatePauseState();
        // Exactly the length of the sound, so all samples are compared and the channel has nothing
        // left to play afterwards.
        const std::vector<float> out = Pull(4096);
        // In the first group a sample of 0.8 comes out as 0.4, in the second it stays 0.8. The
        // mono sound must be equal on both sides.
        const float gain = group == manager->GetChannelGroup_FX_UseVolume() ? 0.5f : 1.0f;
        for (size_t i = 0; i < sine.size(); ++i)
        {
            ASSERT_FLOAT_EQ(out[i * 2], gain * sine[i]) << GroupName(group) << " " << i;
            ASSERT_FLOAT_EQ(out[i * 2 + 1], gain * sine[i]) << GroupName(group) << " " << i;
        }
        // A finished channel is let go during the updates, not during the pull, so both run before
        // the handle is checked.
        manager->Update();
        manager->GetSoundManager()->Update();
        EXPECT_FALSE(channel.IsValid()) << "the channel went when the sound ended";
    }
    // The handle is given up before the bank file behind it is deleted.
    sound.Release();
    std::remove(path.c_str());
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}
TEST_F(AudioManagerTest, TheSpatializerIsTheEffectTheSettingNamesInFull)
{
    FakeNativePluginAudioEffects plugins;
    AudioEffectDefinition spatializer{};
    spatializer.structSize = sizeof(AudioEffectDefinition);
    std::strcpy(spatializer.name, "Spatial");
    spatializer.flags = kAudioEffectIsSpatializer;
    // A copy keeps the sizes and the spatializer flag, so this one qualifies too. Its name begins
    // with the whole of the first name, which would mislead a match on the beginning alone.
    AudioEffectDefinition other = spatializer;
    std::strcpy(other.name, "Spatial Echo");
    AudioEffectDefinition plain = spatializer;
    std::strcpy(plain.name, "Plain");
    // Clearing the flag makes this an ordinary effect that can be found by name but must not serve
    // as spatializer.
    plain.flags = 0;
    plugins.plugins = {{&plain, &other}, {&spatializer}};
    Start();
    // Room for 1024 wrappers is set aside at the start, although only three definitions are
    // offered here.
    EXPECT_EQ(manager->GetEffectWrappers().capacity(), 1024u);
    EXPECT_EQ(manager->GetSpatializerEffect(), nullptr) << "no spatializer is named";
    for (const char* name : {"Spatial", "Spatial Echo"})
    {
        manager->SetSpatializerPlugin(name);
        AudioEffectHolder* holder = manager->GetSpatializerEffect();
        ASSERT_NE(holder, nullptr) << name;
        EXPECT_STREQ(GetEffectDefinition(*holder).name, name);
    }
    // "Plain" is an exact name without the flag, and "Spatia" is only part of a flagged one. Both
    // give null, so the holder found for the previous name is not kept.
    for (const char* name : {"Plain", "Spatia"})
    {
        manager->SetSpatializerPlugin(name);
        EXPECT_EQ(manager->GetSpatializerEffect(), nullptr) << name;
    }
}

TEST_F(AudioManagerTest, AUserFedSoundTheKitRefusesLeavesItsErrorAsTheLastKitError)
{
    Start();
    // Both the callback and the clip are null. The caller gets only a null sound, so the reason
    // has to be read from the manager's last error, as code and text.
    EXPECT_EQ(manager->CreateFMODSoundFromQueue(nullptr, nullptr), nullptr);
    EXPECT_EQ(manager->GetLastFMODError().code, kAudioKitErrInvalidParam);
    EXPECT_EQ(manager->GetLastFMODError().text, AudioKitErrorString(kAudioKitErrInvalidParam));
}
} // namespace
