// The mixer runtime over constants built in code, on a started audio manager
// whose output the tests pull: level conversions and snapshot interpolation,
// mute and solo, the group fader, suspension, the side-chain effects and the
// errors of a mixer that cannot be built.
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace AudioTest;

namespace AudioMixerRuntimeTest
{
// Counts what the runtime takes and gives back.
class CountingAllocator final : public AudioMixerAllocator
{
public:
    // Counts calls, not bytes. Each block taken here has to come back through Free, or the
    // comparison in the fixture's TearDown fails.
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocations;
        return ::operator new(size, std::align_val_t(alignment));
    }
    void Free(void* memory) override
    {
        // A call with null would count as well, so the two counters agree only when the runtime
        // makes one Free call for each Allocate call.
        ++frees;
        // Every allocation is aligned to 8 at least; the size is not needed.
        ::operator delete(memory, std::align_val_t(8));
    }
    int allocations = 0;
    int frees = 0;
};

// Sets the first word only. Groups numbers its IDs from 1, so the group at index i answers to
// GroupID(i + 1), while runtime.groups and constant.groups are indexed from 0.
AudioMixerGroupID GroupID(uint32_t n)
{
    AudioMixerGroupID id;
    id.words[0] = n;
    return id;
}

// Groups with the given parents (group 0 the master), each with its own
// volume parameter at the given dB, in one snapshot.
AudioMixerConstant Groups(std::initializer_list<int32_t> parents, float volume = 0.0f)
{
    AudioMixerConstant constant;
    int32_t index = 0;
    for (const int32_t parent : parents)
    {
        AudioMixerGroupConstant group;
        // Parents are indices into this same list, and -1 marks the master. {-1, 0, 0, 1} is a
        // master, two groups below it and a fourth group below index 1.
        group.parent = parent;
        // The group's index doubles as its parameter index, so entry i of the snapshot's values is
        // the volume of group i.
        group.volumeParameter = index;
        constant.groups.push_back(group);
        constant.groupIDs.push_back(GroupID(uint32_t(index) + 1));
        constant.groupNames.push_back("Group" + std::to_string(index));
        ++index;
    }
    // One parameter per group. The snapshot has to hold exactly as many values, which is why both
    // sizes come from index.
    constant.parameterCount = index;
    constant.snapshots.push_back({std::vector<float>(size_t(index), volume), kMixerInterpolationLinear, {}});
    return constant;
}

// A test calls Build first, then PlayInto with a group looked up from the mixer, then SettledPeak
// to hear the result. The mixer works on the fixture's own constant and allocator, so a test can
// edit the constant after Build, and TearDown can check what the runtime gave back.
class AudioMixerTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        Start();
        // A fatal failure in SetUp keeps the test body from running, so no test builds a mixer
        // without a kit system.
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        // The release comes before the count check, because a runtime still held would show up as
        // missing frees. It also comes before the base class takes the audio manager down.
        mixer.ReleaseRuntime();
        EXPECT_EQ(allocator.allocations, allocator.frees) << "the runtime gives back all it took";
        AudioManagerTest::TearDown();
    }

    void Build(const AudioMixerConstant& built, bool enableSuspend = false)
    {
        // The mixer keeps only a pointer to its constant, so the argument is copied into the
        // fixture, where it lives as long as the mixer. A second Build in one test needs
        // ReleaseRuntime first, because this line overwrites the data the old runtime was built
        // from.
        constant = built;
        mixer.m_Name = "Test";
        mixer.m_Constant = &constant;
        mixer.m_Allocator = &allocator;
        mixer.m_EnableSuspend = enableSuspend;
        // The name, constant, allocator and suspend switch have to be set by now, since the
        // runtime is built from them. A failure here returns from Build only; the calling test
        // goes on.
        ASSERT_TRUE(mixer.EnsureRuntime());
        mixer.RouteOutput();
    }

    // A looping channel of a constant in one of the mixer's groups.
    void PlayInto(AudioKitChannelGroup* group, float value)
    {
        // kRate samples at a frequency of kRate make one second of sound, which the loop flag
        // repeats without end. As the value is constant, the output peak is simply the value times
        // the gain.
        samples.assign(kRate, value);
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        // The length is in bytes, not samples. The data is raw and has no header, so the channel
        // count, rate and format below are all the kit has to go by.
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = kAudioKitFormatPCMFloat;
        ASSERT_EQ(Kit().CreateSound(reinterpret_cast<const char*>(samples.data()),
                                    kAudioKit2D | kAudioKitLoopNormal | kAudioKitOpenMemory | kAudioKitOpenRaw |
                                        kAudioKitCreateSample,
                                    &info, &sound),
                  kAudioKitOK);
        AudioKitChannel* channel = nullptr;
        // Started paused, so that none of it is heard outside the group. It is unpaused only once
        // it has been moved there.
        ASSERT_EQ(Kit().PlaySound(-1, sound, true, &channel), kAudioKitOK);
        channel->SetChannelGroup(group);
        channel->SetPaused(false);
    }

    // The output once what the kit mixed ahead has gone by.
    float SettledPeak()
    {
        // These four blocks are thrown away: they may still hold sound mixed before the test's
        // last change. The peak is taken from the next four, on absolute values, so negative
        // samples count too.
        Pull(kBlock * 4);
        float peak = 0.0f;
        for (float sample : Pull(kBlock * 4))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    // The allocator and the constant are declared before the mixer, which points to both. Members
    // are destroyed in reverse order, so the two outlive it.
    CountingAllocator allocator;
    AudioMixerConstant constant;
    AudioMixer mixer;
    std::vector<float> samples;
    AudioKitSound* sound = nullptr;
};

TEST(AudioMixerLevels, DecibelsGainsAndInterpolation)
{
    // At -80 dB and below the gain is exactly 0, not merely small. Just above that limit the usual
    // formula holds: -79.9 dB gives 10^(-79.9 / 20), about 1.0116e-4.
    EXPECT_EQ(MixerDecibelsToGain(-80.0f), 0.0f);
    EXPECT_EQ(MixerDecibelsToGain(-120.0f), 0.0f);
    EXPECT_EQ(MixerDecibelsToGain(0.0f), 1.0f);
    EXPECT_NEAR(MixerDecibelsToGain(-6.0206f), 0.5f, 0.002f);
    EXPECT_NEAR(MixerDecibelsToGain(20.0f), 10.0f, 0.05f);
    EXPECT_NEAR(MixerDecibelsToGain(-79.9f), 1.0116e-4f, 1e-6f);
    EXPECT_EQ(MixerSmoothingCoefficient(0.99f, 0.0f), 1.0f);
    EXPECT_NEAR(MixerSmoothingCoefficient(0.99f, 1.0f), 0.99f, 1e-6f);

    // Going from 0 to 1 makes the result the curve itself: at 0.5 the quadratic gives 0.25 and the
    // square root 0.7071. Type 17 is no known curve and gives 0 even at the end. As the start is 0
    // too, this row does not tell whether the start value or a plain 0 comes back.
    const struct
    {
        int32_t interpolation;
        float atHalf;
        float atEnd;
    } cases[] = {
        {kMixerInterpolationLinear, 0.5f, 1.0f},
        {kMixerInterpolationSmooth, 0.5f, 1.0f},
        {kMixerInterpolationQuadratic, 0.25f, 1.0f},
        {kMixerInterpolationSquareRoot, 0.70710678f, 1.0f},
        {kMixerInterpolationJumpAtStart, 1.0f, 1.0f},
        {kMixerInterpolationJumpAtEnd, 0.0f, 1.0f},
        {17, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(MixerInterpolate(c.interpolation, 0.0f, 1.0f, 0.5f), c.atHalf, 1e-6f) << c.interpolation;
        EXPECT_EQ(MixerInterpolate(c.interpolation, 0.0f, 1.0f, 1.0f), c.atEnd) << c.interpolation;
    }
    // A jump at the start still gives the start value at exactly 0. The table shows it at the end
    // value by 0.5.
    EXPECT_EQ(MixerInterpolate(kMixerInterpolationJumpAtStart, 2.0f, 3.0f, 0.0f), 2.0f);
    // The smooth curve is 3t² - 2t³. At 0.25 that is 0.1875 - 0.03125 = 0.15625, and 2 + 2 *
    // 0.15625 = 2.3125.
    EXPECT_NEAR(MixerInterpolate(kMixerInterpolationSmooth, 2.0f, 4.0f, 0.25f), 2.3125f, 1e-6f);
}

TEST_F(AudioMixerTest, AGroupsVolumeFadesWhatPlaysIntoIt)
{
    Build(Groups({-1}, -6.0206f));
    PlayInto(mixer.GetGroupChannelGroup(GroupID(1)), 0.8f);
    // -6.0206 dB is a gain of one half, so 0.8 comes out as 0.4. A gain applied twice would give
    // 0.2.
    EXPECT_NEAR(SettledPeak(), 0.4f, 0.004f) << "the fader's gain, applied once";
    // Only ID 1 exists here; an unknown ID gives null and not the master.
    EXPECT_EQ(mixer.GetGroupChannelGroup(GroupID(9)), nullptr);
}

TEST_F(AudioMixerTest, ASoloMutesTheSoloedGroupsSiblingsAndMutesPassDown)
{
    // Master 0; 1 and 2 below it; 3 below 1.
    AudioMixerConstant groups = Groups({-1, 0, 0, 1});
    groups.groups[1].solo = true;
    Build(groups);
    const AudioMixerRuntime& runtime = *mixer.GetRuntime();
    // In index order: the master and group 2 are muted, the soloed group 1 is not, and neither is
    // group 3, which is spared because its parent is soloed.
    EXPECT_EQ(std::vector<int>(runtime.groupMuted, runtime.groupMuted + 4), (std::vector<int>{1, 0, 1, 0}));
    // GroupID(3) is the group at index 2, which is muted, so the lookup answers the shared mute
    // group. GroupID(2) is the soloed group and answers its own channel group.
    EXPECT_EQ(mixer.GetGroupChannelGroup(GroupID(3)), runtime.muteGroup);
    EXPECT_EQ(mixer.GetGroupChannelGroup(GroupID(2)), runtime.groups[1]);

    PlayInto(mixer.GetGroupChannelGroup(GroupID(3)), 0.5f);
    EXPECT_EQ(SettledPeak(), 0.0f) << "a muted group's sources play into the mute group";

    // Without a solo, a mute holds for the group and everything below it.
    constant.groups[1].solo = false;
    // The mixer points to the fixture's constant, so the edit reaches it directly. ApplyMuteSolo
    // then works out the flags again on the same runtime, which keeps the reference taken above
    // valid.
    constant.groups[1].mute = true;
    mixer.ApplyMuteSolo();
    // Group 1 hands its mute down to group 3, while the master and group 2 are free. GroupID(3)
    // therefore gets its own channel group back.
    EXPECT_EQ(std::vector<int>(runtime.groupMuted, runtime.groupMuted + 4), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(mixer.GetGroupChannelGroup(GroupID(3)), runtime.groups[2]);
}

TEST_F(AudioMixerTest, AWokenMixerStaysAwakeForASecondOfOutput)
{
    Build(Groups({-1}), true);
    EXPECT_TRUE(IsSuspended(*mixer.GetRuntime())) << "a new mixer with nothing playing starts suspended";
    mixer.WakeOutputChain();
    EXPECT_FALSE(IsSuspended(*mixer.GetRuntime()));
    // Output time and update time move together: half a second is pulled, then the same half
    // second is passed to Update, after which the state is looked at.
    Pull(kRate / 2);
    mixer.Update(0.5f);
    EXPECT_FALSE(IsSuspended(*mixer.GetRuntime())) << "half a second after the wake-up";
    // The second half brings the total to one second, and two more blocks take it clearly past the
    // limit.
    Pull(kRate / 2 + kBlock * 2);
    mixer.Update(0.5f);
    EXPECT_TRUE(IsSuspended(*mixer.GetRuntime()));

    // Something playing in its tree keeps it awake.
    AudioMixerConstant tree = Groups({-1, 0});
    // The old runtime has to go while the constant it was built from is still in place, since
    // Build overwrites it. The allocator counts both runtimes together.
    mixer.ReleaseRuntime();
    Build(tree, true);
    PlayInto(mixer.GetGroupChannelGroup(GroupID(2)), 0.5f);
    // Two seconds are well past the one second that suspended the idle mixer above, so only the
    // playing channel can account for it staying awake. It plays in the child group, not in the
    // master.
    Pull(kRate * 2);
    mixer.Update(2.0f);
    EXPECT_FALSE(IsSuspended(*mixer.GetRuntime()));
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4f);
}

TEST_F(AudioMixerTest, AMixerThatCannotBeBuiltSaysSoWhereverItIsUsed)
{
    // Parent 5 is out of range in a list of two groups, so no runtime can be built from it.
    AudioMixerConstant broken = Groups({-1, 5});
    for (const AudioMixerConstant* data : std::vector<const AudioMixerConstant*>{nullptr, &broken})
    {
        AudioMixer unbuilt;
        unbuilt.m_Constant = data;
        // Sharing the fixture's allocator puts failed builds under the same count: anything they
        // take and keep fails the check in TearDown.
        unbuilt.m_Allocator = &allocator;
        console.Clear();
        unbuilt.Update(0.1f);
        unbuilt.RouteOutput();
        unbuilt.WakeOutputChain();
        EXPECT_EQ(unbuilt.GetGroupChannelGroup(GroupID(1)), nullptr);
        // One message for each of the four calls above. Each call tries and reports for itself,
        // and the log was cleared for this pass.
        EXPECT_EQ(console.Count("Mixer is not initialized"), 4);
        EXPECT_EQ(unbuilt.GetRuntime(), nullptr);
    }

    // An output that names no group routes to the device with an error.
    Build(Groups({-1}));
    // The output is marked as set, but no group ID is given. The mixer's name in the message is
    // the one Build assigned.
    mixer.m_Output.isSet = true;
    console.Clear();
    mixer.RouteOutput();
    EXPECT_TRUE(console.Contains("Invalid AudioMixerGroup output for mixer: Test, routing directly to device output."));
}

TEST_F(AudioMixerTest, EffectsOfTheKitAndPluginsThatCannotBeMadeLeaveTheRestBuilt)
{
    AudioMixerConstant groups = Groups({-1});
    // The first plugin type stands for entry 0 of this list, so the second effect asks for
    // "Missing".
    groups.pluginEffectNames = {"Missing"};
    for (const int32_t type : {0, int32_t(kMixerEffectFirstPlugin), int32_t(kMixerEffectPlainUnit)})
    {
        AudioMixerEffectConstant effect;
        effect.type = type;
        groups.effects.push_back(effect);
    }
    // Cleared before Build, because the messages checked below are logged while the runtime is
    // built.
    console.Clear();
    Build(groups);
    const AudioMixerRuntime& runtime = *mixer.GetRuntime();
    EXPECT_EQ(runtime.effects[0].dsp, nullptr) << "type 0 names no plugin";
    EXPECT_EQ(runtime.effects[1].dsp, nullptr);
    EXPECT_NE(runtime.effects[2].dsp, nullptr);
    EXPECT_TRUE(console.Contains("Audio effect Missing could not be found."));
    // Effects 0 and 1 each fail with this message, and only effect 1 also names a missing plugin.
    // The plain unit is made although the two before it failed.
    EXPECT_EQ(console.Count("AudioMixer: Instantiation of DSP effect of type"), 2);
    PlayInto(mixer.GetGroupChannelGroup(GroupID(1)), 0.5f);
    EXPECT_NEAR(SettledPeak(), 0.5f, 1e-4f);
}

// The side-chain units on their own, as the mixer thread runs them.
TEST(AudioMixerEffects, ASendFadesIntoTheSideChainThatAReceiveAddsOnce)
{
    constexpr unsigned kFrames = 4;
    std::vector<float> slice(kFrames * 2, 0.0f);
    AudioMixerEffectRecord send{};
    // The record only points to the slice, so the vector has to outlive each call that uses the
    // record.
    send.sideChain = slice.data();
    send.sideChainLength = uint32_t(slice.size());
    send.mixLevel = 1.0f;
    AudioEffectState state{};
    state.effectData = &send;
    std::vector<float> in(kFrames * 2, 1.0f);
    std::vector<float> out(in.size());
    MixerSendProcess(&state, in.data(), out.data(), kFrames, 2, 2);
    // A send passes its input through unchanged; what it adds goes to the slice only.
    EXPECT_EQ(out, in);
    // The level rises by 1/8 for each of the 8 samples (4 frames of 2 channels), so the first gets
    // 0.125 and the last the full 1. A step per frame would start at 0.25.
    EXPECT_FLOAT_EQ(slice[0], 0.125f) << "the level moves from the last block's 0";
    EXPECT_FLOAT_EQ(slice[7], 1.0f);
    // The level reached is kept, and the next block's fade starts from it.
    EXPECT_EQ(send.appliedSendLevel, 1.0f);

    // The copy points to the same slice, so the receive reads what the send has just written: 1
    // from the input plus 1 from the side-chain gives 2.
    AudioMixerEffectRecord receive = send;
    state.effectData = &receive;
    MixerReceiveProcess(&state, in.data(), out.data(), kFrames, 2, 2);
    EXPECT_FLOAT_EQ(out[7], 2.0f);
    EXPECT_EQ(slice, std::vector<float>(slice.size(), 0.0f)) << "cleared for the next block";
    // A block longer than the slice reads and writes only the slice.
    std::vector<float> longIn(kFrames * 4, 1.0f);
    std::vector<float> longOut(longIn.size());
    MixerReceiveProcess(&state, longIn.data(), longOut.data(), kFrames * 2, 2, 2);
    // The slice is all zeros by now, so its 8 samples add nothing, and the 8 samples past its end
    // come straight from the input.
    EXPECT_EQ(longOut, longIn);
}

TEST(AudioMixerEffects, DuckVolumeLowersTheSourceWhileTheSideChainIsLoud)
{
    const AudioEffectDefinition& duck = GetMixerEffectDefinition(kMixerDuckVolume);
    EXPECT_STREQ(duck.name, "Duck Volume");
    // Fatal on a mismatch, because the next line indexes the parameter table.
    ASSERT_EQ(duck.numParameters, uint32_t(kDuckParameterCount));
    EXPECT_STREQ(duck.parameters[kDuckSidechainMix].name, "Sidechain Mix");
    // 4800 frames at 48000 Hz are a tenth of a second per block.
    constexpr unsigned kFrames = 4800;
    std::vector<float> slice(kFrames, 0.0f);
    AudioMixerEffectRecord record{};
    record.sideChain = slice.data();
    record.sideChainLength = uint32_t(slice.size());
    AudioEffectState state{};
    state.sampleRate = 48000;
    state.effectData = &record;
    ASSERT_EQ(duck.create(&state), 0);
    std::vector<float> in(kFrames, 0.1f);
    std::vector<float> out(kFrames);
    duck.process(&state, in.data(), out.data(), kFrames, 1, 1);
    EXPECT_NEAR(out.back(), 0.1f, 1e-6f) << "a quiet side-chain leaves the make-up gain of 0 dB";
    // A full-scale side-chain 10 dB over the threshold at ratio 2: the level
    // comes down by half of that, 5 dB.
    for (int block = 0; block < 3; ++block)
    {
        // Refilled before each block, so the result does not hang on whether process leaves the
        // slice as it was. Three blocks give the level 0.3 seconds to settle before the last
        // sample is checked.
        std::fill(slice.begin(), slice.end(), 1.0f);
        duck.process(&state, in.data(), out.data(), kFrames, 1, 1);
    }
    // -5 dB is a factor of 10^(-5 / 20) = 10^-0.25, about 0.562, so 0.1 comes out near 0.056.
    EXPECT_NEAR(out.back(), 0.1f * std::pow(10.0f, -0.25f), 0.002f);
    float meter[2] = {};
    duck.getFloatBuffer(&state, "Metering", meter, 2);
    // The first meter value is the side-chain's level, 0 dB for a full-scale 1.0. The second is
    // the change made to the source, the 5 dB worked out above.
    EXPECT_NEAR(meter[0], 0.0f, 0.1f);
    EXPECT_NEAR(meter[1], -5.0f, 0.2f);
    EXPECT_EQ(duck.release(&state), 0);
}
} // namespace AudioMixerRuntimeTest
