// The script side of particle systems and audio: playing and stopping a
// hierarchy of particle systems over recording natives and a system through
// the engine's own, the arguments the short audio forms fill in, and the clip
// and configuration callbacks.

#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/ParticleSystem.h"
#include "Managed/OrvexEngine/WebCamDevice.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/FreshProcess.h"

#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::AudioClip;
using OrvexEngine::AudioSettings;
using OrvexEngine::AudioSource;
using OrvexEngine::ParticleSystem;

// Shared log of the recording natives, which are plain functions and so have no object to keep
// state in. The fixtures that use it clear it in SetUp, because it outlives a single test.
std::vector<std::string> gCalls;

// Writes entries such as "play Root". The name is read through the system's game object, so the
// system must still be alive when the native is reached.
void RecordCall(const char* call, ParticleSystem* system)
{
    gCalls.push_back(std::string(call) + " " + Moxtar::ToUTF8(system->get_gameObject()->get_name()));
}

void RecordParticlePlay(ParticleSystem* system)
{
    RecordCall("play", system);
}

void RecordParticleStop(ParticleSystem* system)
{
    RecordCall("stop", system);
}

// The source is ignored; only the delay that the script side filled in matters, giving "play delay
// 0" for the short form.
void RecordSourcePlay(AudioSource*, uint64_t delay)
{
    gCalls.push_back("play delay " + std::to_string(delay));
}

// The clip is logged only as present or null. std::to_string prints six decimals, so a scale of
// 0.5 reads "0.500000" in the expected lists.
void RecordPlayOneShot(AudioSource*, AudioClip* clip, float volumeScale)
{
    gCalls.push_back(std::string(clip != nullptr ? "clip" : "null") + " scale " + std::to_string(volumeScale));
}

// Swaps the play and stop natives for recorders, so the tests see which systems the script side
// calls and in what order, without simulating any particles.
class ParticleSystemApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        gCalls.clear();
    }

    // A child of parent (or a root), with a particle system when asked.
    OrvexEngine::GameObject* NewChild(const char16_t* name, OrvexEngine::GameObject* parent, bool withSystem)
    {
        // Each child is attached as soon as it is made, so siblings stand in the order of the
        // NewChild calls. The expected play order depends on that.
        OrvexEngine::GameObject* child = NewGameObject(name);
        if (parent != nullptr)
            child->get_transform()->SetParent(parent->get_transform());
        if (withSystem)
            child->AddComponent(OrvexEngine::TypeOf<ParticleSystem>());
        return child;
    }

    // Being members, the replacements are made with the fixture, before SetUp runs and before a
    // test makes its first call.
    ScopedNative m_Play{"OrvexEngine.ParticleSystem::Internal_Play", &RecordParticlePlay};
    ScopedNative m_Stop{"OrvexEngine.ParticleSystem::Internal_Stop", &RecordParticleStop};
};

TEST_F(ParticleSystemApi, WithChildrenEverySystemPlaysInPreOrderSkippingPlainSubtrees)
{
    // Root > A (system) > A1 (system); Root > B (none) > C (system); Root > D (system).
    OrvexEngine::GameObject* root = NewChild(u"Root", nullptr, true);
    OrvexEngine::GameObject* a = NewChild(u"A", root, true);
    NewChild(u"A1", a, true);
    // B has no system, so the walk doesn't go below it and C is never played, although C has a
    // system of its own.
    OrvexEngine::GameObject* b = NewChild(u"B", root, false);
    NewChild(u"C", b, true);
    NewChild(u"D", root, true);
    ParticleSystem* system = root->GetComponent<ParticleSystem>();
    ASSERT_NE(system, nullptr);

    system->Play(true);
    // Stop without an argument includes the children, just like Stop(true).
    system->Stop();
    system->Play(false);
    system->Stop(false);
    // The first eight entries come from the two calls that include children, the last two from the
    // calls with false, which reach Root alone.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"play Root", "play A", "play A1", "play D", "stop Root", "stop A",
                                                "stop A1", "stop D", "play Root", "stop Root"}));

    Moxtar::Array<ParticleSystem*>* hierarchy = ParticleSystem::CollectHierarchy(system);
    ASSERT_NE(hierarchy, nullptr);
    // Root, A, A1 and D; C is missing for the same reason as in the log.
    EXPECT_EQ(hierarchy->get_Length(), 4);
}

TEST_F(ParticleSystemApi, WithChildrenADestroyedSystemRaises)
{
    OrvexEngine::GameObject* root = NewChild(u"Root", nullptr, true);
    ParticleSystem* system = root->GetComponent<ParticleSystem>();
    // Only the component is destroyed; its game object lives on.
    OrvexEngine::Object::DestroyImmediate(system);
    // The collected array is null, and iterating it raises.
    const char* kNullReference = "NullReferenceException: Object reference not set to an instance of an object";
    EXPECT_EQ(ParticleSystem::CollectHierarchy(system), nullptr);
    EXPECT_EQ(ParticleSystem::CollectHierarchy(nullptr), nullptr);
    // The full message marks an exception raised in script code. The engine's own natives raise
    // the same type with an empty message, as the tests of ParticleSystemNatives expect.
    EXPECT_EQ(RaisedMessage([system] { system->Play(true); }), kNullReference);
    EXPECT_EQ(RaisedMessage([system] { system->Stop(true); }), kNullReference);
    // The exception comes before any native is called, so nothing has been logged.
    EXPECT_TRUE(gCalls.empty());
}

// The engine's own natives behind the script class. A wrapper keeps the
// native it resolved first, so each test runs alone in a process of its own,
// away from the recording natives above.
class ParticleSystemNatives : public ScriptingTest
{
protected:
    // The manager is made before any test body adds a system, since the tests read it through
    // GetParticleSystemManager.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateParticleSystemManager();
    }
    // Mirrors SetUp: the base fixture is torn down first, so whatever it releases can still reach
    // the manager.
    void TearDown() override
    {
        ScriptingTest::TearDown();
        DestroyParticleSystemManager();
    }

    // A system on a new game object, not playing: long-lived particles, 20 a second.
    ParticleSystem* NewSystem(const char16_t* name)
    {
        ParticleSystem* system = NewChild(name)->AddComponent<ParticleSystem>();
        ::ParticleSystem& native = *Native<::ParticleSystem>(system);
        // Stopping and clearing gives each test a system without particles, whatever adding the
        // component started. The rate of 20 a second and lifetime of 5 seconds then settle at 20 x
        // 5 = 100 live particles.
        native.Stop();
        native.Clear(true);
        native.GetEmissionModule().rate.SetScalar(20.0f);
        native.GetInitialModule().startLifetime.SetScalar(5.0f);
        return system;
    }

    OrvexEngine::GameObject* NewChild(const char16_t* name) { return NewGameObject(name); }
};

TEST_F(ParticleSystemNatives, PlayingADestroyedSystemRaisesAndLeavesTheOthersAlone)
{
    // True means the test was handed to another process, so the body must not run in this one as
    // well.
    if (RunTestInFreshProcess())
        return;
    ParticleSystem* kept = NewSystem(u"Kept");
    ParticleSystem* destroyed = NewSystem(u"Destroyed");
    // Kept is playing before the bad calls, so a play or stop that hit the wrong system would show
    // in the checks at the end.
    kept->Play(false);
    OrvexEngine::Object::DestroyImmediate(destroyed);
    // Calls the native directly, without the hierarchy walk of Play and Stop, so the empty message
    // is the native's own.
    EXPECT_EQ(RaisedMessage([destroyed] { destroyed->Internal_Play(); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedMessage([destroyed] { destroyed->Internal_Stop(); }), "NullReferenceException: ");
    // The native itself, given no script object at all.
    const auto play =
        reinterpret_cast<void (*)(ScriptObject*)>(ResolveInternalCall("OrvexEngine.ParticleSystem::Internal_Play()"));
    EXPECT_EQ(RaisedMessage([play] { play(nullptr); }), "NullReferenceException: ");
    ::ParticleSystem& native = *Native<::ParticleSystem>(kept);
    EXPECT_TRUE(native.IsPlaying());
    EXPECT_FALSE(native.GetState().stopEmitting);
    // Only the kept system is still listed; the failed play didn't put the destroyed one back.
    ASSERT_EQ(GetParticleSystemManager()->systems.size(), 1u);
    EXPECT_EQ(GetParticleSystemManager()->systems[0], &native);
}

TEST_F(ParticleSystemNatives, StoppingStopsTheEmissionAndTheParticlesLiveOn)
{
    if (RunTestInFreshProcess())
        return;
    ParticleSystem* system = NewSystem(u"Sparks");
    ::ParticleSystem& native = *Native<::ParticleSystem>(system);
    system->Play(false);
    // Half a second at 20 particles a second gives about ten, so there is something to survive the
    // stop.
    native.Simulate(0.5f, false);
    // Played again after the simulation, so that the stop below acts on a system that is running.
    native.Play(false);
    const size_t count = native.GetParticleCount();
    ASSERT_GT(count, 0u);
    system->Stop(false);
    EXPECT_TRUE(native.GetState().stopEmitting);
    // Stopping ends emission only. With live particles left the system still counts as playing,
    // and their number is unchanged because no time passes between the two counts.
    EXPECT_TRUE(native.IsPlaying());
    EXPECT_EQ(native.GetParticleCount(), count);
}

TEST_F(ParticleSystemNatives, PlayingALoopingSystemThatAsksForPrewarmPrewarmsIt)
{
    if (RunTestInFreshProcess())
        return;
    ParticleSystem* system = NewSystem(u"Prewarmed");
    ::ParticleSystem& native = *Native<::ParticleSystem>(system);
    // Only prewarm is set; looping is left as a new system has it, and the test depends on that
    // default.
    native.GetReadOnlyState().prewarm = true;
    // At 20 a second and 5 seconds each, 100 particles are expected without a single frame having
    // run. The tolerance accepts 98 to 102.
    system->Play(false);
    // A whole lifetime of 20 a second is in place at once.
    EXPECT_NEAR(double(native.GetParticleCount()), 100.0, 2.0);
    EXPECT_TRUE(native.IsPlaying());
}

TEST_F(ParticleSystemNatives, PlayAndStopWaitForTheFramesJobsBeforeTheyChangeTheSystem)
{
    if (RunTestInFreshProcess())
        return;
    CreateJobScheduler(2);
    ParticleSystem* system = NewSystem(u"Busy");
    ::ParticleSystem& native = *Native<::ParticleSystem>(system);
    system->Play(false);
    Frame(0.1);
    // The unary plus turns each captureless lambda into a function pointer, giving both the one
    // type an initializer list needs. Stop comes first and Play second, so the system ends up
    // playing and emitting, as checked after the loop.
    for (const auto change : {+[](ParticleSystem* s) { s->Stop(false); }, +[](ParticleSystem* s) { s->Play(false); }})
    {
        ::ParticleSystem::BeginUpdateAll();
        // Without jobs really outstanding, the check after the change would pass without proving
        // anything.
        ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight);
        change(system);
        EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight) << "the frame's jobs finished first";
        ::ParticleSystem::EndUpdateAll();
    }
    EXPECT_TRUE(native.IsPlaying());
    EXPECT_FALSE(native.GetState().stopEmitting);
    // Goes last, when both updates have been ended and no job is left to run.
    DestroyJobScheduler();
}

class AudioApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        gCalls.clear();
    }
    void TearDown() override
    {
        // The handler is static and outlives the test. Left set, it would be called by a later
        // notification that expects no subscribers.
        AudioSettings::OnAudioConfigurationChanged = nullptr;
        ScriptingTest::TearDown();
    }

    ScopedNative m_Play{"OrvexEngine.AudioSource::Play", &RecordSourcePlay};
    ScopedNative m_PlayOneShot{"OrvexEngine.AudioSource::PlayOneShot", &RecordPlayOneShot};
};

TEST_F(AudioApi, TheShortFormsPassDelayZeroAndFullVolume)
{
    // Neither object has a native behind it. That is enough because the recorders never look into
    // the source and only compare the clip with null.
    AudioSource* source = Moxtar::New<AudioSource>();
    AudioClip* clip = Moxtar::New<AudioClip>();
    source->Play();
    source->PlayOneShot(clip);
    source->PlayOneShot(clip, 0.5f);
    // The form without a scale arrives as 1, the explicit 0.5 arrives unchanged.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"play delay 0", "clip scale 1.000000", "clip scale 0.500000"}));
}

TEST_F(AudioApi, ClipCallbacksRunWhenSetInTheOrderTheyWereCombined)
{
    AudioClip* clip = Moxtar::New<AudioClip>();
    auto* samples = Moxtar::Array<float>::New(4);
    // Without callbacks nothing happens.
    clip->InvokePCMReadCallback(samples);
    clip->InvokePCMSetPositionCallback(7);

    using ReadCallback = AudioClip::PCMReadCallback;
    // Writes 1 into the first sample so that the second callback can prove two things at once: it
    // runs later, and it gets the same array rather than a copy.
    ReadCallback* first = ReadCallback::New(nullptr, [](System::Object*, Moxtar::Array<float>* data) {
        (*data)[0] = 1.0f;
        gCalls.push_back("first");
    });
    ReadCallback* second = ReadCallback::New(nullptr, [](System::Object*, Moxtar::Array<float>* data) {
        gCalls.push_back("second sees " + std::to_string(int((*data)[0])));
    });
    // Combine returns the base delegate type; the cast back is valid because both parts are read
    // callbacks.
    clip->m_PCMReaderCallback = static_cast<ReadCallback*>(System::Delegate::Combine(first, second));
    clip->m_PCMSetPositionCallback = AudioClip::PCMSetPositionCallback::New(
        nullptr, [](System::Object*, int32_t position) { gCalls.push_back("position " + std::to_string(position)); });
    clip->InvokePCMReadCallback(samples);
    clip->InvokePCMSetPositionCallback(7);
    // Exactly three entries: the two calls made before the callbacks were set have logged nothing.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second sees 1", "position 7"}));
}

TEST_F(AudioApi, TheAudioManagerFindsTheConfigurationNotificationByName)
{
    // Looks the method up by assembly, namespace, class and method name, as strings. Renaming the
    // script method would therefore still compile and show up only in the assertion on m_Method,
    // which leaves just the lambda.
    auto notify = [](bool deviceWasChanged) {
        ScriptingInvocation invocation("OrvexEngine.dll", "OrvexEngine", "AudioSettings",
                                       "InvokeOnAudioConfigurationChanged");
        ASSERT_TRUE(invocation.m_Method);
        invocation.m_Arguments.AddBoolean(deviceWasChanged);
        invocation.InvokeChecked();
    };
    notify(true);
    EXPECT_TRUE(gCalls.empty()) << "no subscribers: nothing happens";
    AudioSettings::OnAudioConfigurationChanged = AudioSettings::ConfigurationChangedHandler::New(
        nullptr, [](System::Object*, bool changed) { gCalls.push_back(changed ? "changed" : "same"); });
    // Both values are sent, so a handler that got a fixed argument would be noticed.
    notify(true);
    notify(false);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"changed", "same"}));
}
TEST_F(AudioApi, ACaptureDeviceMarshalsItsNameAsANativeStringBeforeItsFlags)
{
    using OrvexEngine::WebCamDevice;
    // The engine's table of common classes must hold the same class the script type resolves to.
    EXPECT_EQ(m_Manager->GetCommonScriptingClasses().webCamDevice, Moxtar::TypeOf<WebCamDevice>());
    // Flags 3 has bits 0 and 1 set, so the device is front facing. The value 2 below has bit 0
    // clear and is not.
    const WebCamDevice front{u"Front Camera"_s, 3};
    EXPECT_TRUE(front.get_isFrontFacing());
    EXPECT_FALSE((WebCamDevice{nullptr, 2}).get_isFrontFacing()) << "only bit 0";

    // The native form holds the name as a char string of its own, released by FreeNative. That
    // call also nulls the pointer, so the struct isn't left pointing at freed memory.
    WebCamDevice::Marshalled native = front.ToNative();
    EXPECT_STREQ(native.name, "Front Camera");
    EXPECT_EQ(native.flags, 3);
    WebCamDevice::FreeNative(native);
    EXPECT_EQ(native.name, nullptr);
}
} // namespace

} // namespace ScriptingTests
