// The unit graph: units at a group's head, the system's reverb unit, units
// of the engine's descriptions, built-in units, connections.
#include "Platform/Audio/Tests/AudioKitTestSupport.h"

#include <cstring>

using namespace AudioKitTest;

namespace
{
// The tests change the unit graph through the system and judge it by samples: a known constant or
// tone is played paused, routed, unpaused, and then a pulled block shows what the units did to it.
// The Doubler tests also read gCalls to see which callbacks ran.
class AudioKitGraph : public KitTest
{
protected:
    std::string Name(AudioKitDSP* dsp)
    {
        // Zeroed first, so the result is a terminated string even if nothing is written to it.
        char name[32] = {};
        dsp->GetInfo(name, nullptr, nullptr);
        return name;
    }
};

// The callbacks in Doubler capture nothing, so they report through this one global. A test assigns
// it afresh before it creates a unit, or counts from an earlier test would leak in.
struct Calls
{
    int creates = 0;
    int releases = 0;
    // What the create callback answers. It has to be set before CreateDSP, which runs that
    // callback.
    AudioKitResult createResult = kAudioKitOK;
};
Calls gCalls;

AudioKitDSPDescription Doubler()
{
    AudioKitDSPDescription description{};
    std::strcpy(description.name, "Doubler");
    // The count goes up before the answer is given, so a failing create is counted too.
    description.create = [](AudioKitDSPState* state) {
        ++gCalls.creates;
        state->plugindata = &gCalls;
        return gCalls.createResult;
    };
    description.release = [](AudioKitDSPState*) {
        ++gCalls.releases;
        return kAudioKitOK;
    };
    // The samples are interleaved: a block of length frames holds length × inChannels values, and
    // the output is laid out with the input's channel count.
    description.read = [](AudioKitDSPState*, float* in, float* out, unsigned length, int inChannels, int) {
        for (unsigned i = 0; i < length * inChannels; ++i)
            out[i] = in[i] * 2.0f;
        return kAudioKitOK;
    };
    return description;
}

TEST_F(AudioKitGraph, AUnitAddedToAGroupProcessesEverythingBelowIt)
{
    gCalls = {};
    AudioKitDSPDescription description = Doubler();
    // Only its address matters, to recognise the pointer that comes back.
    int marker = 0;
    description.userdata = &marker;
    AudioKitDSP* doubler = nullptr;
    ASSERT_EQ(system->CreateDSP(&description, &doubler), kAudioKitOK);
    EXPECT_EQ(gCalls.creates, 1);
    void* userData = nullptr;
    doubler->GetUserData(&userData);
    EXPECT_EQ(userData, &marker) << "the description's user data";

    AudioKitChannelGroup* group = nullptr;
    system->CreateChannelGroup("effects", &group);
    ASSERT_EQ(group->AddDSP(doubler, nullptr), kAudioKitOK);
    AudioKitDSP* head = nullptr;
    group->GetDSPHead(&head);
    EXPECT_EQ(head, doubler);
    // Started paused so that the group is set before the first block is mixed. The 4096 frames
    // have to last through the four pulls of this test.
    AudioKitChannel* channel = Play(RawSound(std::vector<float>(4096, 0.25f), 1), true);
    channel->SetChannelGroup(group);
    channel->SetPaused(false);
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.5f);

    // Bypassed, the unit hands its input on unchanged, so 0.25 comes through undoubled. Inactive,
    // it hands on nothing at all.
    doubler->SetBypass(true);
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.25f);
    doubler->SetBypass(false);
    doubler->SetActive(false);
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.0f) << "an inactive unit silences what is below it";
    doubler->SetActive(true);

    // Taken out, the group is whole again.
    ASSERT_EQ(doubler->Remove(), kAudioKitOK);
    group->GetDSPHead(&head);
    EXPECT_EQ(Name(head), "ChannelGroup");
    EXPECT_FLOAT_EQ(Pull(kBlock)[0], 0.25f);
    // Remove only took the unit out of the graph. It still exists until this Release, which runs
    // the release callback.
    ASSERT_EQ(doubler->Release(), kAudioKitOK);
    EXPECT_EQ(gCalls.releases, 1);
}

TEST_F(AudioKitGraph, AFailingCreateCallbackFailsTheUnitWithoutItsRelease)
{
    gCalls = {};
    gCalls.createResult = kAudioKitErrUnsupported;
    const AudioKitDSPDescription description = Doubler();
    // Starts as a non-null address that is never followed, so the null check below proves that a
    // failing CreateDSP clears the pointer.
    AudioKitDSP* dsp = reinterpret_cast<AudioKitDSP*>(&gCalls);
    EXPECT_EQ(system->CreateDSP(&description, &dsp), kAudioKitErrUnsupported);
    EXPECT_EQ(dsp, nullptr);
    EXPECT_EQ(gCalls.creates, 1);
    // The release callback pairs with a create that succeeded, so a failed create must clean up
    // after itself.
    EXPECT_EQ(gCalls.releases, 0);
}

TEST_F(AudioKitGraph, TheReverbUnitFeedsTheOutputBesideTheMasterGroupAndCanBeMovedBelowIt)
{
    // The shape the audio manager walks to route the reverb through its master unit.
    gCalls = {};
    const AudioKitDSPDescription description = Doubler();
    AudioKitDSP* masterUnit = nullptr;
    system->CreateDSP(&description, &masterUnit);
    AudioKitChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    master->AddDSP(masterUnit, nullptr);
    AudioKitChannelGroup* child = nullptr;
    system->CreateChannelGroup("child", &child);

    AudioKitDSP* head = nullptr;
    master->GetDSPHead(&head);
    ASSERT_EQ(head, masterUnit);
    // The walk goes up one step from the master's head to the unit it feeds, then two steps down
    // to the unit that will take the reverb.
    AudioKitDSP* parent = nullptr;
    ASSERT_EQ(head->GetOutput(0, &parent, nullptr), kAudioKitOK);
    AudioKitDSP* target = nullptr;
    ASSERT_EQ(head->GetInput(0, &target, nullptr), kAudioKitOK);
    // The call runs on the old target and then overwrites it, which moves one step further down.
    ASSERT_EQ(target->GetInput(0, &target, nullptr), kAudioKitOK);
    int inputs = 0;
    parent->GetNumInputs(&inputs);
    // The parent mixes two inputs: the master group's head and, at index 1, the reverb.
    ASSERT_EQ(inputs, 2);
    AudioKitDSP* reverb = nullptr;
    parent->GetInput(1, &reverb, nullptr);
    ASSERT_EQ(Name(reverb), "SFX Reverb");
    // The reverb has to leave the parent first, or it would feed both places. The parent's input
    // count drops from 2 to 1.
    ASSERT_EQ(reverb->DisconnectAll(false, true), kAudioKitOK);
    ASSERT_EQ(target->AddInput(reverb, nullptr), kAudioKitOK);
    parent->GetNumInputs(&inputs);
    EXPECT_EQ(inputs, 1);

    // A channel's reverb send is heard after the channel ends while a reverb is active.
    AudioKitReverb* zone = nullptr;
    ASSERT_EQ(system->CreateReverb(&zone), kAudioKitOK);
    const AudioKitReverbProperties properties{0, 1.0f};
    zone->SetProperties(&properties);
    const AudioKitReverbChannelProperties send{0, 0, 0, nullptr};
    // Plays kBlock frames with a reverb send and returns the peak of what follows. The output
    // interleaves two channels, so the sound's own frames end at index kBlock * 2.
    auto tail = [&] {
        AudioKitChannel* channel = Play(RawSound(std::vector<float>(kBlock, 0.25f), 1), true);
        channel->SetReverbProperties(&send);
        channel->SetPaused(false);
        const std::vector<float> out = Pull(kBlock * 20);
        return *std::max_element(out.begin() + kBlock * 2, out.end());
    };
    EXPECT_GT(tail(), 0.0f);
    zone->SetActive(false);
    // Lets the first tail run out, so that the second measurement hears nothing left over from it.
    Pull(kBlock * 20);
    EXPECT_EQ(tail(), 0.0f);
}

TEST_F(AudioKitGraph, ConnectionsCarryTheirMixAndRefuseLoops)
{
    AudioKitDSP* tone = nullptr;
    AudioKitDSP* mixer = nullptr;
    ASSERT_EQ(system->CreateDSPByType(kAudioKitDSPOscillator, &tone), kAudioKitOK);
    ASSERT_EQ(system->CreateDSPByType(kAudioKitDSPMixer, &mixer), kAudioKitOK);
    tone->SetParameter(0, 1.0f); // square: every sample is 1 or -1
    AudioKitDSPConnection* connection = nullptr;
    ASSERT_EQ(mixer->AddInput(tone, &connection), kAudioKitOK);
    // Scales what the tone gives the mixer, so the square's 1 and -1 become 0.5 and -0.5.
    connection->SetMix(0.5f);
    // The mixer already takes the tone, so this link would close a circle of two units. The next
    // one would be a circle of one.
    EXPECT_EQ(tone->AddInput(mixer, nullptr), kAudioKitErrDSPConnection);
    EXPECT_EQ(mixer->AddInput(mixer, nullptr), kAudioKitErrDSPConnection);

    // A unit played as a channel's sound.
    AudioKitChannel* channel = nullptr;
    ASSERT_EQ(system->PlayDSP(-1, mixer, false, &channel), kAudioKitOK);
    const std::vector<float> out = Pull(kBlock);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // Index 100 is the left sample of frame 50. Either half of the square is accepted, so the sign
    // is dropped.
    EXPECT_FLOAT_EQ(std::abs(out[100]), 0.5f);
    float rate = 0;
    // The test never set parameter 1, so this reads the oscillator's default.
    tone->GetParameter(1, &rate, nullptr, 0);
    EXPECT_EQ(rate, 220.0f);
    EXPECT_EQ(tone->SetParameter(5, 1.0f), kAudioKitErrInvalidParam);

    AudioKitDSP* input = nullptr;
    mixer->GetInput(0, &input, nullptr);
    EXPECT_EQ(input, tone);
    AudioKitChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    AudioKitDSP* fader = nullptr;
    // Nothing was added to the master group here, so its head is the unit the kit made itself.
    master->GetDSPHead(&fader);
    EXPECT_EQ(fader->Release(), kAudioKitErrBadCommand) << "the kit's own units stay";
}

TEST_F(AudioKitGraph, ALowPassFilterTakesTheHighsOffATone)
{
    AudioKitDSP* filter = nullptr;
    ASSERT_EQ(system->CreateDSPByType(kAudioKitDSPLowPass, &filter), kAudioKitOK);
    // The tone at 8000 Hz lies 40 times above this value.
    filter->SetParameter(0, 200.0f);
    AudioKitChannelGroup* group = nullptr;
    system->CreateChannelGroup("filtered", &group);
    group->AddDSP(filter, nullptr);
    AudioKitChannel* channel = Play(RawSound(Sine(kRate, 8000.0), 1), true);
    channel->SetChannelGroup(group);
    channel->SetPaused(false);
    const std::vector<float> out = Pull(kBlock * 8);
    // The 8 blocks are kBlock * 16 floats, so this skips the first four blocks, where the filter
    // is still settling.
    const float peak = *std::max_element(out.begin() + kBlock * 8, out.end());
    EXPECT_LT(peak, 0.05f);
}
} // namespace
