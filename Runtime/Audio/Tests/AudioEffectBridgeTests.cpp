// Effect definitions turned into kit units: the state their callbacks get,
// failures, side-chains, spatializers, and keeping the holders in step with
// the native plugins.
#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/FakeNativePluginAudioEffects.h"

#include <cstring>
#include <string>

using namespace AudioTest;

namespace
{
// What the recording callbacks leave behind for the tests to check, except createResult, which
// goes the other way: a test sets it and the create callback returns it.
struct EffectCalls
{
    int creates = 0;
    int releases = 0;
    int processes = 0;
    int32_t createResult = 0;
    // A copy by value, so the fields can be checked after creation; its pointers still lead to the
    // caller's own data and buffer.
    AudioEffectState seenAtCreate{};
    // Starts at -1, which no test puts in a side-chain buffer, so a process that met no buffer
    // cannot pass for one that read 0 or 1.
    float sideChainAtProcess = -1;
    int setIndex = -1;
    float setValue = 0;
};
// Global because the callbacks are lambdas without captures, as plain function pointers require,
// and so have no fixture to write to.
EffectCalls gEffect;

// Builds a definition whose callbacks record into gEffect. Fields not set here stay zero from the
// value initialisation, including the parameter count and list, which a test fills in when it
// needs them.
AudioEffectDefinition RecordingDefinition(const char* name, uint64_t flags = 0)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    // Copies at most size - 1 characters; the last byte keeps its zero, so a name that is too long
    // is cut but still terminated.
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.create = [](AudioEffectState* state) {
        ++gEffect.creates;
        gEffect.seenAtCreate = *state;
        return gEffect.createResult;
    };
    definition.release = [](AudioEffectState*) {
        ++gEffect.releases;
        return int32_t(0);
    };
    definition.process = [](AudioEffectState* state, float* in, float* out, unsigned length, int channels, int) {
        ++gEffect.processes;
        // Units made without a side chain get here with a null buffer; the recorded value then
        // keeps what it held before.
        if (state->sideChainBuffer != nullptr)
            gEffect.sideChainAtProcess = state->sideChainBuffer[0];
        // Passes the sound through unchanged. The length counts frames of interleaved samples: 512
        // stereo frames are 512 * 2 * 4 = 4096 bytes.
        std::memcpy(out, in, length * channels * sizeof(float));
        return int32_t(0);
    };
    definition.setFloatParameter = [](AudioEffectState*, int index, float value) {
        gEffect.setIndex = index;
        gEffect.setValue = value;
        return int32_t(0);
    };
    return definition;
}

// Saves and restores the global audio clock around each test, since the tests set its fields by
// hand, and destroys the holders a test leaves in its list.
class AudioEffectBridge : public KitSystemTest
{
protected:
    void SetUp() override
    {
        KitSystemTest::SetUp();
        // The record outlives a test, so counts and a failing createResult would otherwise carry
        // over into the next one.
        gEffect = {};
        m_Clock[0] = gAudioClock.tick.load();
        m_Clock[1] = gAudioClock.flags.load();
        m_Clock[2] = gAudioClock.sampleRate.load();
        m_Clock[3] = gAudioClock.dspBufferSize.load();
    }
    void TearDown() override
    {
        // Runs before the base teardown, because the holders' units were made on that fixture's
        // kit system. It also runs after a failed ASSERT, which is why tests push a holder as soon
        // as they have it.
        for (AudioEffectHolder* holder : holders)
            DestroyEffectHolder(holder);
        KitSystemTest::TearDown();
        // The indices match those in SetUp. The array is 64 bits wide to fit the tick, so the
        // other fields are narrowed on the way back.
        gAudioClock.tick = m_Clock[0];
        gAudioClock.flags = static_cast<uint32_t>(m_Clock[1]);
        gAudioClock.sampleRate = static_cast<uint32_t>(m_Clock[2]);
        gAudioClock.dspBufferSize = static_cast<uint32_t>(m_Clock[3]);
    }

    // A test must add the holders it creates itself; EnumerateEffects adds the ones it makes for
    // plugin effects to this same list.
    AudioEffectHolders holders{kMemAudio};
    uint64_t m_Clock[4] = {};
};

TEST_F(AudioEffectBridge, AUnitsStateCarriesTheClockAndTheCreatorsDataAndItsCallbacksForward)
{
    gAudioClock.tick = 4096;
    // The 0x100 bit stands for a clock flag that units are not told about: it must be missing from
    // the state's flags below.
    gAudioClock.flags = kAudioClockFrameUpdatesRan | kAudioClockPlayerPaused | 0x100;
    gAudioClock.sampleRate = 44100;
    gAudioClock.dspBufferSize = 512;
    AudioEffectParameterDefinition parameters[2] = {};
    std::strcpy(parameters[0].name, "Gain");
    std::strcpy(parameters[0].unit, "dB");
    parameters[0].description = "How loud";
    parameters[0].min = -80.0f;
    parameters[0].max = 12.5f;
    parameters[0].defaultValue = 0.25f;
    std::strcpy(parameters[1].name, "Mix");
    parameters[1].max = 1.0f;
    AudioEffectDefinition definition = RecordingDefinition("Recorder", kAudioEffectTakesSideChain);
    definition.numParameters = 2;
    definition.parameters = parameters;
    AudioEffectHolder* holder = CreateEffectHolder(definition, true);
    holders.push_back(holder);
    // The holder keeps its own copies.
    std::strcpy(parameters[0].name, "Changed");
    parameters[0].min = 5.0f;

    int effectData = 0;
    float sideChain[kBlock * 2] = {};
    AudioKitDSP* dsp = CreateEffectDSP(*holder, *system, &effectData, sideChain, nullptr);
    ASSERT_NE(dsp, nullptr);
    ASSERT_EQ(gEffect.creates, 1);
    const AudioEffectState& seen = gEffect.seenAtCreate;
    // Size and version are written as literals rather than taken from sizeof or a constant, so a
    // change to the layout that plugins see fails here.
    EXPECT_EQ(seen.structSize, 80u);
    EXPECT_EQ(seen.hostAPIVersion, 0x10300u);
    EXPECT_EQ(seen.clock, &gAudioClock);
    EXPECT_EQ(seen.effectData, &effectData);
    EXPECT_EQ(seen.sideChainBuffer, sideChain);
    // An exact match: the two named clock flags come through, 0x100 is dropped, and the side-chain
    // bit is added although the clock does not hold it.
    EXPECT_EQ(seen.flags, kAudioClockFrameUpdatesRan | kAudioClockPlayerPaused | kAudioEffectStateSideChainTarget);
    EXPECT_EQ(seen.currentTick, 4096u);
    EXPECT_EQ(seen.sampleRate, 44100u);
    EXPECT_EQ(seen.dspBufferSize, 512u);
    void* userData = nullptr;
    dsp->GetUserData(&userData);
    EXPECT_EQ(static_cast<AudioEffectState*>(userData)->effectData, &effectData) << "the unit's user data is the state";

    char name[32] = {};
    dsp->GetInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, "Recorder");
    AudioKitDSPParameterDesc desc{};
    ASSERT_EQ(dsp->GetParameterInfo(0, &desc), kAudioKitOK);
    // The limits and the default are exact in binary floating point, so they can be compared
    // without a tolerance.
    EXPECT_EQ(desc.min, -80.0f);
    EXPECT_EQ(desc.max, 12.5f);
    EXPECT_EQ(desc.defaultval, 0.25f);
    EXPECT_STREQ(desc.name, "Gain");
    EXPECT_STREQ(desc.label, "dB");
    EXPECT_STREQ(desc.description, "How loud");
    EXPECT_STREQ(GetEffectDefinition(*holder).parameters[0].name, "Gain");
    ASSERT_EQ(dsp->SetParameter(1, 0.5f), kAudioKitOK);
    EXPECT_EQ(gEffect.setIndex, 1);
    EXPECT_EQ(gEffect.setValue, 0.5f);

    // Without parameters, an empty list.
    AudioEffectHolder* bare = CreateEffectHolder(RecordingDefinition("Bare"), false);
    holders.push_back(bare);
    AudioKitDSP* bareDSP = CreateEffectDSP(*bare, *system, nullptr, nullptr, nullptr);
    ASSERT_NE(bareDSP, nullptr);
    // Starts at -1 so that a call that leaves the count untouched does not pass for an empty list.
    int count = -1;
    bareDSP->GetNumParameters(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bareDSP->Release(), kAudioKitOK);
    // Just the bare unit has been released; the first one is still alive and goes in the teardown.
    EXPECT_EQ(gEffect.releases, 1);
}

TEST_F(AudioEffectBridge, AFailingCreateCallbackFailsTheUnitAndFreesTheState)
{
    // Any non-zero result would do as a failure; the callback still counts the call before
    // returning it.
    gEffect.createResult = 3;
    AudioEffectHolder* holder = CreateEffectHolder(RecordingDefinition("Refuses", kAudioEffectIsSpatializer), true);
    holders.push_back(holder);
    void* spatializer = nullptr;
    EXPECT_EQ(CreateEffectDSP(*holder, *system, nullptr, nullptr, &spatializer), nullptr);
    EXPECT_EQ(gEffect.creates, 1);
    EXPECT_EQ(gEffect.releases, 0) << "a unit that was never made is not released";
    EXPECT_EQ(spatializer, nullptr);
    // The holder is whole: a later creation works.
    gEffect.createResult = 0;
    ASSERT_NE(CreateEffectDSP(*holder, *system, nullptr, nullptr, &spatializer), nullptr);
    ASSERT_NE(spatializer, nullptr);
    const auto* data = static_cast<const AudioSpatializerData*>(spatializer);
    for (int i = 0; i < 16; ++i)
    {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both start as the identity,
        // whichever way rows and columns are stored.
        EXPECT_EQ(data->listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(data->sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(data->spatialBlend, 0.0f);
    EXPECT_EQ(data->distanceAttenuation, nullptr);
}

// The clock is moved by hand between pulls. The buffer counts as fresh when the tick is exactly
// one block after the unit's previous one, and is zeroed before the effect sees it otherwise.
TEST_F(AudioEffectBridge, ASideChainTargetSeesAZeroedBufferAfterASkippedBlock)
{
    AudioEffectHolder* holder = CreateEffectHolder(RecordingDefinition("Ducker", kAudioEffectTakesSideChain), true);
    holders.push_back(holder);
    std::vector<float> sideChain(kBlock * 2, 1.0f);
    AudioKitDSP* dsp = CreateEffectDSP(*holder, *system, nullptr, sideChain.data(), nullptr);
    ASSERT_NE(dsp, nullptr);
    AudioKitChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    // In the master group the unit is part of the mix, so each Pull of one block runs its process
    // callback once.
    master->AddDSP(dsp, nullptr);

    gAudioClock.tick = 1000;
    Pull(kBlock);
    EXPECT_EQ(gEffect.sideChainAtProcess, 0.0f) << "the first block follows no block";
    // The next block right after: the senders' samples reach the effect, and are cleared after it.
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    gAudioClock.tick = 1000 + kBlock;
    Pull(kBlock);
    EXPECT_EQ(gEffect.sideChainAtProcess, 1.0f);
    EXPECT_EQ(sideChain[0], 0.0f);
    // A block was skipped: what the buffer holds is stale.
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    // The last block ran at 1000 + kBlock, so the next in line would be 1000 + kBlock * 2; this
    // tick leaves a gap of one block.
    gAudioClock.tick = 1000 + kBlock * 3;
    Pull(kBlock);
    EXPECT_EQ(gEffect.sideChainAtProcess, 0.0f);
    // One call for each pull, so none of the values checked above was left over from an earlier
    // block.
    EXPECT_EQ(gEffect.processes, 3);
}

TEST_F(AudioEffectBridge, EnumeratingKeepsTheHoldersOfThePluginsAndDestroysThoseWhoseEffectWent)
{
    FakeNativePluginAudioEffects plugins;
    AudioEffectDefinition echo = RecordingDefinition("Echo");
    AudioEffectDefinition room = RecordingDefinition("Room", kAudioEffectIsSpatializer);
    AudioEffectDefinition chorus = RecordingDefinition("Chorus");
    // The list holds the addresses of the local definitions. The second plugin has no effects,
    // which must not disturb the one after it.
    plugins.plugins = {{&echo, &room}, {}, {&chorus}};
    // A holder of a built-in kit unit stays whatever the plugins hold.
    AudioEffectHolder* builtin = CreateEffectHolder(RecordingDefinition("LowPass"), false);
    // With a kit type set, creation makes the kit's own unit of that type, as the GetType check
    // below shows.
    builtin->kitDSPType = kAudioKitDSPLowPass;
    holders.push_back(builtin);

    int count = 0;
    AudioEffectHolder** first = EnumerateEffects(holders, false, count);
    // The built-in holder plus Echo, Room and Chorus.
    ASSERT_EQ(count, 4);
    // Copied because the returned pointer leads into the list's own storage, which the next
    // enumeration may change.
    const std::vector<AudioEffectHolder*> before(first, first + count);
    AudioEffectHolder** second = EnumerateEffects(holders, false, count);
    EXPECT_EQ(std::vector<AudioEffectHolder*>(second, second + count), before) << "the same holders";

    // Looks a holder up afresh by name, as pointers kept from before an enumeration may belong to
    // destroyed holders. Returns null when no holder has the name.
    auto find = [&](const char* name) -> AudioEffectHolder* {
        for (AudioEffectHolder* holder : holders)
        {
            if (std::strcmp(GetEffectDefinition(*holder).name, name) == 0)
                return holder;
        }
        return nullptr;
    };
    AudioKitDSP* lowPass = CreateEffectDSP(*find("LowPass"), *system, nullptr, nullptr, nullptr);
    ASSERT_NE(lowPass, nullptr);
    AudioKitDSPType type = kAudioKitDSPUnknown;
    lowPass->GetType(&type);
    EXPECT_EQ(type, kAudioKitDSPLowPass);
    // Two units from one holder, so that its removal has more than one to release.
    ASSERT_NE(CreateEffectDSP(*find("Echo"), *system, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(CreateEffectDSP(*find("Echo"), *system, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(CreateEffectDSP(*find("Chorus"), *system, nullptr, nullptr, nullptr), nullptr);

    dynamic_array<AudioEffectHolder*> spatializers(kMemAudio);
    GetSpatializerEffects(holders, false, spatializers);
    ASSERT_EQ(spatializers.size(), 1u);
    EXPECT_STREQ(GetEffectDefinition(*spatializers[0]).name, "Room");

    // The first plugin goes: its effects and their units go with it.
    plugins.plugins = {{}, {}, {&chorus}};
    EnumerateEffects(holders, false, count);
    // LowPass and Chorus remain.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(find("Echo"), nullptr);
    EXPECT_EQ(find("Room"), nullptr);
    EXPECT_NE(find("Chorus"), nullptr);
    // Room had no unit, and the unit of Chorus lives on, so neither adds to the count.
    EXPECT_EQ(gEffect.releases, 2) << "both units of the effect that went";

    // With true as the second argument the result is null and the count zero, yet the built-in
    // holder is still there for the call after it.
    EXPECT_EQ(EnumerateEffects(holders, true, count), nullptr);
    EXPECT_EQ(count, 0);
    plugins.plugins.clear();
    EXPECT_EQ(EnumerateEffects(holders, false, count), holders.data());
    EXPECT_EQ(count, 1) << "the built-in one";
}
TEST_F(AudioEffectBridge, ForwardersMapTheDefinitionsResultsAndRefuseAUnitWithoutItsState)
{
    AudioEffectDefinition definition = RecordingDefinition("Picky");
    definition.reset = nullptr;
    // Replaces the recording callback with one that always refuses, to see how its result reaches
    // the kit's caller.
    definition.setFloatParameter = [](AudioEffectState*, int, float) { return int32_t(7); };
    AudioEffectParameterDefinition parameter{};
    parameter.max = 1.0f;
    definition.numParameters = 1;
    definition.parameters = &parameter;
    AudioEffectHolder* holder = CreateEffectHolder(definition, true);
    holders.push_back(holder);
    AudioKitDSP* dsp = CreateEffectDSP(*holder, *system, nullptr, nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);

    EXPECT_EQ(dsp->Reset(), kAudioKitOK) << "no callback";
    EXPECT_EQ(dsp->SetParameter(0, 0.5f), kAudioKitErrUnsupported) << "a non-zero result";
    void* state = nullptr;
    dsp->GetUserData(&state);
    // The forwarders find the state through the unit's user data, so clearing it leaves them
    // without one.
    dsp->SetUserData(nullptr);
    // The missing state is noticed before the missing callback: the same call succeeded above
    // while the state was there.
    EXPECT_EQ(dsp->Reset(), kAudioKitErrInvalidHandle);
    EXPECT_EQ(dsp->SetParameter(0, 0.5f), kAudioKitErrInvalidHandle);
    // Put back because the unit is still alive and its release in the teardown needs the state
    // again.
    dsp->SetUserData(state);
}

} // namespace
