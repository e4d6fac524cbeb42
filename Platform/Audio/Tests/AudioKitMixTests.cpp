// What the pulled output mixes: levels, pan, groups, delays on the DSP
// clock, 3D attenuation and Doppler, voices, channel ends.
#include "Platform/Audio/Tests/AudioKitTestSupport.h"

using namespace AudioKitTest;

namespace
{
// The tests set a channel up while it is paused, unpause it, pull blocks and compare single
// samples with values worked out by hand. The pulled output interleaves two channels: index 2n is
// the left sample of frame n and 2n + 1 the right one. What is computed from 3D positions needs an
// Update before the pull that should show it.
class AudioKitMix : public KitTest
{
};

TEST_F(AudioKitMix, TwoDimensionalSineAtHalfVolumePannedLeftGivesHalfTheSineLeftAndNothingRight)
{
    // Longer than the pull, so the sound cannot end inside the compared range.
    const std::vector<float> sine = Sine(4096);
    AudioKitChannel* channel = Play(RawSound(sine, 1), true);
    ASSERT_EQ(channel->SetVolume(0.5f), kAudioKitOK);
    ASSERT_EQ(channel->SetPan(-1.0f), kAudioKitOK);
    channel->SetPaused(false);
    const std::vector<float> out = Pull(2048);
    for (size_t i = 0; i < 2048; ++i)
    {
        // Panning fully left leaves the left side at full gain, so the volume is the only factor
        // here.
        ASSERT_FLOAT_EQ(out[i * 2], 0.5f * sine[i]) << i;
        ASSERT_EQ(out[i * 2 + 1], 0.0f) << i;
    }
}

TEST_F(AudioKitMix, StereoPanFadesTheOtherSideOnly)
{
    const std::vector<float> ones(1024, 1.0f);
    AudioKitChannel* channel = Play(RawSound(ones, 1), true);
    // The side the pan points to stays at 1 and the other falls linearly: left is min(1, 1 - pan),
    // right is min(1, 1 + pan). A pan of 0.5 gives 0.5 and 1, and -0.25 gives 1 and 0.75.
    const struct
    {
        float pan, left, right;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f}, {-0.25f, 1.0f, 0.75f}, {1.0f, 0.0f, 1.0f}};
    channel->SetPaused(false);
    for (const auto& c : cases)
    {
        channel->SetPan(c.pan);
        // Every pull takes the next block of the same channel, and the new pan holds for it.
        const std::vector<float> out = Pull(kBlock);
        // Indices 10 and 11 are the two sides of frame 5.
        EXPECT_FLOAT_EQ(out[10], c.left) << c.pan;
        EXPECT_FLOAT_EQ(out[11], c.right) << c.pan;
    }
    // The range ends at 1, and a value outside is refused, not clamped.
    EXPECT_EQ(channel->SetPan(1.5f), kAudioKitErrInvalidParam);
}

TEST_F(AudioKitMix, GroupVolumesMultiplyDownTheTree)
{
    const std::vector<float> ones(4096, 1.0f);
    AudioKitChannelGroup* outer = nullptr;
    AudioKitChannelGroup* inner = nullptr;
    ASSERT_EQ(system->CreateChannelGroup("outer", &outer), kAudioKitOK);
    ASSERT_EQ(system->CreateChannelGroup("inner", &inner), kAudioKitOK);
    // The chain is now channel, inner, outer, master, and the volume of every step multiplies in.
    ASSERT_EQ(outer->AddGroup(inner), kAudioKitOK);
    outer->SetVolume(0.5f);
    inner->SetVolume(0.25f);
    AudioKitChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    master->SetVolume(0.5f);

    AudioKitChannel* channel = Play(RawSound(ones, 1), true);
    channel->SetChannelGroup(inner);
    channel->SetVolume(0.8f);
    channel->SetPaused(false);
    std::vector<float> out = Pull(kBlock);
    // The product is 0.05, and the volume factor of 0.5 below halves it to 0.025.
    EXPECT_FLOAT_EQ(out[0], 0.8f * 0.25f * 0.5f * 0.5f);
    // The volume factor multiplies the group's volume and leaves it as it was.
    ASSERT_EQ(inner->SetVolumeFactor(0.5f), kAudioKitOK);
    out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.8f * 0.25f * 0.5f * 0.5f * 0.5f);
    float volume = 0.0f;
    inner->GetVolume(&volume);
    // Still 0.25 and not 0.125: the factor is kept apart from the volume that GetVolume answers.
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(inner->SetVolumeFactor(NAN), kAudioKitErrInvalidParam);
    inner->SetVolumeFactor(1.0f);

    AudioKitChannelGroup* parent = nullptr;
    inner->GetParentGroup(&parent);
    EXPECT_EQ(parent, outer);
    // Outer already holds inner, so this would close a circle in the tree.
    EXPECT_EQ(inner->AddGroup(outer), kAudioKitErrInvalidParam) << "a group cannot go below its own group";

    // A muted group silences everything below it; released, its channels go to the master.
    outer->SetMute(true);
    out = Pull(kBlock);
    EXPECT_EQ(out[0], 0.0f);
    // Released under the muted outer group, inner hands its channel to the master and not to
    // outer. The mute no longer reaches the channel, which leaves 0.8 × 0.5 = 0.4.
    ASSERT_EQ(inner->Release(), kAudioKitOK);
    AudioKitChannelGroup* group = nullptr;
    channel->GetChannelGroup(&group);
    EXPECT_EQ(group, master);
    out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.8f * 0.5f);
}

TEST_F(AudioKitMix, AStartAheadOnTheDSPClockGivesThatManySilentSamples)
{
    const std::vector<float> sine = Sine(4096);
    // Moves the clock off zero first, so the test can tell a start given as clock time from one
    // counted from the channel's own beginning.
    Pull(kBlock * 3);
    const uint64_t start = Clock() + 300;
    AudioKitChannel* channel = Play(RawSound(sine, 1), true);
    // The 64-bit clock time travels as two 32-bit halves, the high one first. The cast of the
    // whole value keeps its low half.
    ASSERT_EQ(channel->SetDelay(kAudioKitDelayDSPClockStart, static_cast<unsigned>(start >> 32),
                                static_cast<unsigned>(start)),
              kAudioKitOK);
    channel->SetPaused(false);
    const std::vector<float> out = Pull(1024);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(out[i * 2], 0.0f) << i;
    // The delay shifts the sound and skips none of it: frame 300 plays sine[0] and frame 1023
    // plays sine[723].
    for (size_t i = 300; i < 1024; ++i)
        ASSERT_FLOAT_EQ(out[i * 2], sine[i - 300]) << i;

    // Starts unlike the expected high half, which is 0 this early on the clock, so GetDelay has to
    // write it for the check to pass.
    unsigned high = 1;
    unsigned low = 0;
    channel->GetDelay(kAudioKitDelayDSPClockStart, &high, &low);
    EXPECT_EQ((static_cast<uint64_t>(high) << 32) | low, start);
}

TEST_F(AudioKitMix, AnEndOnTheDSPClockStopsTheChannelThereAndUpdateDeliversTheEnd)
{
    // Static because the callback captures nothing, and set to zero by its own statement because a
    // static keeps its value if the test runs again in one process.
    static int ends = 0;
    ends = 0;
    const std::vector<float> ones(8192, 1.0f);
    AudioKitChannel* channel = Play(RawSound(ones, 1), true);
    channel->SetCallback([](AudioKitChannel*, AudioKitChannelCallbackType type, void*, void*) {
        // Adds 1 for the end callback and 0 for other callback types.
        ends += type == kAudioKitChannelCallbackEnd;
        return kAudioKitOK;
    });
    const uint64_t end = Clock() + 100;
    // The clock has barely moved, so the high half is 0.
    channel->SetDelay(kAudioKitDelayDSPClockEnd, 0, static_cast<unsigned>(end));
    channel->SetPaused(false);
    const std::vector<float> out = Pull(kBlock);
    // The end is exclusive: with the clock at the pull's start plus 100, frames 0 to 99 play and
    // frame 100 is silent.
    EXPECT_EQ(out[99 * 2], 1.0f);
    EXPECT_EQ(out[100 * 2], 0.0f);
    bool playing = true;
    // Between the pull and the Update the channel has stopped but its handle still answers. Update
    // delivers the end, and from then on the handle is invalid.
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(ends, 0) << "the end callback runs in Update, on the caller's thread";
    system->Update();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(channel->IsPlaying(&playing), kAudioKitErrInvalidHandle);
}

TEST_F(AudioKitMix, TheClockCountsFramesMixedAlsoWithEveryChannelPaused)
{
    EXPECT_EQ(Clock(), 0u);
    Pull(kBlock * 2);
    EXPECT_EQ(Clock(), kBlock * 2);
    // Both channels stay paused, so the five blocks pulled next are silent, yet the clock goes
    // from 2 blocks to 7.
    Play(RawSound(Sine(1024), 1), true);
    Play(RawSound(Sine(1024), 1), true);
    const std::vector<float> out = Pull(kBlock * 5);
    EXPECT_EQ(Clock(), kBlock * 7);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    // A pull that ends inside a block mixes the whole block.
    Pull(10);
    EXPECT_EQ(Clock(), kBlock * 8);
    // These frames are the rest of the block mixed for the 10 before, so nothing new is mixed and
    // the clock stays.
    Pull(kBlock - 10);
    EXPECT_EQ(Clock(), kBlock * 8);
}

TEST_F(AudioKitMix, ARolloffAnswerOfOneHalfHalvesA3DChannelAndTheCallbackGetsTheDistance)
{
    // Static so that the callback, which captures nothing, can write to it.
    static float seenDistance = -1;
    system->Set3DRolloffCallback([](AudioKitChannel*, float distance) {
        seenDistance = distance;
        return 0.5f;
    });
    const std::vector<float> ones(4096, 1.0f);
    AudioKitChannel* channel = Play(RawSound(ones, 1, kAudioKit3D), true);
    // Straight ahead of the listener, so both sides get the same level and only the attenuation
    // shows.
    const AudioKitVector ahead{0, 0, 3};
    channel->Set3DAttributes(&ahead, nullptr);
    channel->SetPaused(false);
    // The rolloff callback runs in here, which is why the distance is known before a pull.
    ASSERT_EQ(system->Update(), kAudioKitOK);
    EXPECT_FLOAT_EQ(seenDistance, 3.0f);
    std::vector<float> out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);

    // Half panned by 3D: the attenuation applies half.
    channel->Set3DPanLevel(0.5f);
    // The new pan level counts without another Update.
    out = Pull(kBlock);
    // The unattenuated and the attenuated level are blended by the pan level: 0.5 × 1 + 0.5 × 0.5
    // = 0.75.
    EXPECT_FLOAT_EQ(out[0], 0.75f);
}

TEST_F(AudioKitMix, ThreeDimensionalPanFollowsTheListenerAndSpreadNarrowsIt)
{
    const std::vector<float> ones(16384, 1.0f);
    AudioKitChannel* channel = Play(RawSound(ones, 1, kAudioKit3D), true);
    const AudioKitVector right{2, 0, 0};
    channel->Set3DAttributes(&right, nullptr);
    // The source is 2 away, inside the minimum distance of 5, so distance takes nothing off and
    // the samples show the pan alone.
    channel->Set3DMinMaxDistance(5, 100);
    channel->SetPaused(false);
    system->Update();
    std::vector<float> out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.0f) << "fully right";
    EXPECT_FLOAT_EQ(out[1], 1.0f);

    // Turned around, the listener hears it on the left.
    const AudioKitVector back{0, 0, -1};
    // Only the forward vector is passed. The source stays where it is, at x = 2, and changes sides
    // because the listener turns.
    system->Set3DListenerAttributes(0, nullptr, nullptr, &back, nullptr);
    system->Update();
    out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);

    // A spread of 180 degrees puts it in the middle.
    channel->Set3DSpread(180.0f);
    system->Update();
    out = Pull(kBlock);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
    EXPECT_EQ(channel->Set3DSpread(400.0f), kAudioKitErrInvalidParam);
}

TEST_F(AudioKitMix, WithoutARolloffCallbackDistanceAttenuatesFromTheMinimumDistance)
{
    const std::vector<float> ones(16384, 1.0f);
    AudioKitChannel* channel = Play(RawSound(ones, 1, kAudioKit3D), true);
    channel->Set3DMinMaxDistance(2, 8);
    channel->SetPaused(false);
    const struct
    {
        // The gain is the minimum distance divided by the distance, which is first held between
        // minimum and maximum. With 2 and 8, a distance of 4 gives 2 / 4 = 0.5, and 100 counts as
        // 8 and gives 0.25.
        float z, gain;
    } cases[] = {{1, 1.0f}, {2, 1.0f}, {4, 0.5f}, {8, 0.25f}, {100, 0.25f}};
    for (const auto& c : cases)
    {
        const AudioKitVector position{0, 0, c.z};
        channel->Set3DAttributes(&position, nullptr);
        // Without it the pull would still use the gain of the previous position.
        system->Update();
        EXPECT_FLOAT_EQ(Pull(kBlock)[0], c.gain) << c.z;
    }
}

TEST_F(AudioKitMix, DopplerRaisesThePitchOfASourceComingCloser)
{
    // A ramp read back at its step size tells the playback rate.
    std::vector<float> ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 48000.0f;
    AudioKitChannel* channel = Play(RawSound(ramp, 1, kAudioKit3D), true);
    // Keeps the source at 100 inside the minimum distance, since attenuation would shrink the
    // ramp's step and look like a lower pitch.
    channel->Set3DMinMaxDistance(1000, 10000);
    const AudioKitVector position{0, 0, 100};
    // The source is at positive z, so a negative z velocity brings it towards the listener.
    const AudioKitVector approaching{0, 0, -34};
    channel->Set3DAttributes(&position, &approaching);
    channel->SetPaused(false);
    system->Update();
    const std::vector<float> out = Pull(kBlock);
    // The difference of two neighbouring left samples. At normal speed it is 1 / 48000, so the
    // product is the playback rate itself.
    const float step = (out[2 * 101] - out[2 * 100]) * 48000.0f;
    // The speed of sound is 340 here, so the rate is 340 / 306, about 1.11.
    EXPECT_NEAR(step, 340.0f / (340.0f - 34.0f), 1e-3);

    channel->Set3DDopplerLevel(0.0f);
    system->Update();
    const std::vector<float> still = Pull(kBlock);
    EXPECT_NEAR((still[2 * 101] - still[2 * 100]) * 48000.0f, 1.0f, 1e-3);
}

TEST_F(AudioKitMix, FrequencyResamplesAndANegativeFrequencyPlaysBackwards)
{
    std::vector<float> ramp(4096);
    // Every sample holds its own index, so an output value tells the source position it was read
    // from.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    AudioKitChannel* channel = Play(RawSound(ramp, 1), true);
    channel->SetFrequency(kRate * 0.5f);
    channel->SetPaused(false);
    std::vector<float> out = Pull(kBlock);
    // At half speed output frame 1 falls between source frames 0 and 1 and is interpolated to 0.5.
    // Index 6 is frame 3, at 1.5.
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[6], 1.5f);

    // Backwards play starts from the current position, so the channel is moved away from the start
    // first.
    channel->SetPosition(1000, kAudioKitTimeUnitPCM);
    channel->SetFrequency(-static_cast<float>(kRate));
    out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 1000.0f);
    EXPECT_FLOAT_EQ(out[2], 999.0f);
}

TEST_F(AudioKitMix, ASoundWithoutLoopEndsAndALoopingSoundWrapsAtItsLoopPoints)
{
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    AudioKitSound* sound = RawSound(ramp, 1);
    AudioKitChannel* once = Play(sound);
    std::vector<float> out = Pull(kBlock);
    // The last of the 100 frames still plays, and the next one is silent.
    EXPECT_EQ(out[99 * 2], 99.0f);
    EXPECT_EQ(out[100 * 2], 0.0f);
    bool playing = true;
    once->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    system->Update();

    // Both loop points belong to the loop: 10 to 19 is ten frames.
    ASSERT_EQ(sound->SetLoopPoints(10, kAudioKitTimeUnitPCM, 19, kAudioKitTimeUnitPCM), kAudioKitOK);
    sound->SetMode(kAudioKitLoopNormal);
    AudioKitChannel* looping = Play(sound);
    out = Pull(kBlock);
    EXPECT_EQ(out[5 * 2], 5.0f) << "the frames before the loop play first";
    EXPECT_EQ(out[19 * 2], 19.0f);
    // Frame 20 wraps to 10. Frame 45 is 25 frames past the first wrap, two whole loops and 5 more,
    // so it plays 15.
    EXPECT_EQ(out[20 * 2], 10.0f);
    EXPECT_EQ(out[45 * 2], 15.0f);
    // At another rate too.
    looping->Stop();
    looping = Play(sound, true);
    looping->SetFrequency(kRate * 0.5f);
    looping->SetPaused(false);
    out = Pull(kBlock);
    EXPECT_EQ(out[10 * 2], 5.0f);
    // At half speed output frame 38 reads source frame 19 and frame 40 would read 20, which wraps
    // to 10.
    EXPECT_EQ(out[38 * 2], 19.0f);
    EXPECT_EQ(out[40 * 2], 10.0f);
    EXPECT_EQ(sound->SetLoopPoints(50, kAudioKitTimeUnitPCM, 20, kAudioKitTimeUnitPCM), kAudioKitErrInvalidParam);
}

TEST_F(AudioKitMix, OnlyTheMostImportantChannelsAreMixedWhenMorePlayThanTheSoftwareChannels)
{
    // The channel limits are chosen before Init, so the fixture's running system is replaced by a
    // new one.
    system->Release();
    AudioKitSystemCreate(&system);
    system->SetOutput(kAudioKitOutputNoSound);
    system->SetSoftwareChannels(1);
    system->SetDSPBufferSize(kBlock, 4);
    ASSERT_EQ(system->Init(4, 0, nullptr), kAudioKitOK);
    const std::vector<float> ones(4096, 1.0f);
    AudioKitChannel* unimportant = Play(RawSound(ones, 1), true);
    // A larger number means less important. The other channel keeps its default priority and wins
    // the single mixed voice.
    unimportant->SetPriority(200);
    unimportant->SetVolume(0.25f);
    unimportant->SetPaused(false);
    AudioKitChannel* important = Play(RawSound(ones, 1), true);
    important->SetVolume(0.5f);
    important->SetPaused(false);
    // Both channels together would give 0.75, and the wrong one alone 0.25.
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.5f);
    // The virtual channel still advanced.
    unsigned position = 0;
    unimportant->GetPosition(&position, kAudioKitTimeUnitPCM);
    EXPECT_EQ(position, kBlock);
}

TEST_F(AudioKitMix, PlayingWithEveryChannelTakenStealsTheLeastImportantOrFails)
{
    system->Release();
    AudioKitSystemCreate(&system);
    system->SetOutput(kAudioKitOutputNoSound);
    ASSERT_EQ(system->Init(2, 0, nullptr), kAudioKitOK);
    AudioKitSound* sound = RawSound(std::vector<float>(1024, 1.0f), 1);
    AudioKitChannel* first = Play(sound, true);
    AudioKitChannel* second = Play(sound, true);
    // Priority 0 is the most important. With both channels there, a new sound outranks neither and
    // finds no slot.
    first->SetPriority(0);
    second->SetPriority(0);
    AudioKitChannel* third = nullptr;
    EXPECT_EQ(system->PlaySound(-1, sound, true, &third), kAudioKitErrChannelAlloc);
    second->SetPriority(200);
    EXPECT_EQ(system->PlaySound(-1, sound, true, &third), kAudioKitOK);
    EXPECT_EQ(third, second) << "the stolen slot";
}

TEST_F(AudioKitMix, StoppingRunsTheEndCallbackAtOnceAndTheHandleGoesStale)
{
    static void* seenUserData = nullptr;
    static int ends = 0;
    ends = 0;
    AudioKitChannel* channel = Play(RawSound(std::vector<float>(1024, 1.0f), 1), true);
    int marker = 0;
    channel->SetUserData(&marker);
    // The callback works on the channel that is ending: it reads the user data, clears it and
    // calls Stop again. The handle must still answer here, and the nested Stop must not run the
    // callback a second time, which the count of 1 below checks.
    channel->SetCallback([](AudioKitChannel* ended, AudioKitChannelCallbackType, void*, void*) {
        ended->GetUserData(&seenUserData);
        ++ends;
        // What an owner does while its channel ends.
        ended->SetUserData(nullptr);
        ended->Stop();
        return kAudioKitOK;
    });
    ASSERT_EQ(channel->Stop(), kAudioKitOK);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(seenUserData, &marker);
    // Stop has retired the handle by the time it returns, with no Update needed.
    EXPECT_EQ(channel->SetVolume(1.0f), kAudioKitErrInvalidHandle);
    int playing = 0;
    system->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}
} // namespace
