// What the audio manager shares with script code: the notification after the
// kit restarted (and its limit on nesting), the script audio buffers, and
// clips whose samples script code produces.
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace AudioTest;

namespace AudioScripts
{
// The engine assembly's audio settings, as the manager calls them: a test
// that sets `reconfigure` restarts audio from inside the notification.
class AudioSettings : public System::Object
{
public:
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        s_Calls.push_back(deviceWasChanged);
        if (s_Reconfigure)
            GetAudioManager().ResetSoundSystem();
    }

    static inline std::vector<bool> s_Calls;
    static inline bool s_Reconfigure = false;
};

// The script side of a clip made with sample callbacks: the reader fills
// every element with `value` (or throws), the position setter records.
class AudioClip : public System::Object
{
public:
    void InvokePCMReadCallback(Moxtar::Array<float>* data)
    {
        ++s_Reads;
        if (s_Throw)
            Moxtar::ThrowInvalidOperation("no samples");
        for (float& sample : *data)
            sample = s_Value;
    }
    void InvokePCMSetPositionCallback(int32_t position) { s_Positions.push_back(position); }

    static inline int s_Reads = 0;
    static inline bool s_Throw = false;
    static inline float s_Value = 0.25f;
    static inline std::vector<int32_t> s_Positions;
};

namespace
{
const auto s_AudioClip = Moxtar::ClassBuilder<AudioClip>("OrvexEngine.dll", "OrvexEngine", "AudioClip")
                             .Method<&AudioClip::InvokePCMReadCallback>("InvokePCMReadCallback")
                             .Method<&AudioClip::InvokePCMSetPositionCallback>("InvokePCMSetPositionCallback");

const auto s_AudioSettings =
    Moxtar::ClassBuilder<AudioSettings>("OrvexEngine.dll", "OrvexEngine", "AudioSettings")
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged");

// An audio manager with a script runtime and a scripting manager that has
// loaded the engine assembly.
class AudioScriptTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        m_Scripts = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Scripts, nullptr);
        m_Scripts->SetAssemblyNames({"OrvexEngine.dll"});
        m_Scripts->LoadAssemblies();
        // This assembly holds only the test's class: the common classes it
        // lacks are reported, which these tests do not need.
        FindCommonScriptingClasses(m_Scripts->GetCommonScriptingClasses());
        m_Scripts->RebuildClassTable();
        AudioManagerTest::SetUp();
        // Other fixtures of this program restart the kit with this assembly
        // loaded, which tells the class above.
        AudioSettings::s_Calls.clear();
        console.Clear();
    }

    void TearDown() override
    {
        AudioManagerTest::TearDown();
        DeleteObject(m_Scripts);
        AudioSettings::s_Calls.clear();
        AudioSettings::s_Reconfigure = false;
        AudioClip::s_Reads = 0;
        AudioClip::s_Throw = false;
        AudioClip::s_Positions.clear();
        ScriptExceptionsAreFatal = true;
    }

    MoxtarManager* m_Scripts = nullptr;
};

constexpr const char* kRecursionError =
    "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
    "aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
    "response to device changes.";

TEST_F(AudioScriptTest, ARestartTellsScriptsAndReconfiguringFromTheNotificationNestsTwice)
{
    Start();
    EXPECT_TRUE(AudioSettings::s_Calls.empty()) << "the first start is no change";
    manager->ResetSoundSystem();
    EXPECT_EQ(AudioSettings::s_Calls, std::vector<bool>{false});

    AudioSettings::s_Calls.clear();
    AudioSettings::s_Reconfigure = true;
    manager->ResetSoundSystem();
    EXPECT_EQ(AudioSettings::s_Calls, (std::vector<bool>{false, false}));
    EXPECT_EQ(console.Count(kRecursionError), 1) << console.Text();
    ASSERT_NE(manager->GetSoundManager(), nullptr) << "the kit runs after the nested restarts";

    // The depth went back: a later restart is told again.
    AudioSettings::s_Calls.clear();
    AudioSettings::s_Reconfigure = false;
    manager->ResetSoundSystem();
    EXPECT_EQ(AudioSettings::s_Calls, std::vector<bool>{false});
}

TEST_F(AudioScriptTest, AChangedDeviceListSelectsTheDefaultDeviceAndTellsScriptsAtTheNextUpdate)
{
    Start();
    EXPECT_EQ(AudioManager::SystemCallback(&Kit(), kAudioKitSystemCallbackDeviceListChanged, nullptr, nullptr),
              kAudioKitOK);
    EXPECT_TRUE(AudioSettings::s_Calls.empty());
    manager->Update();
    EXPECT_EQ(AudioSettings::s_Calls, std::vector<bool>{true});
    manager->Update();
    EXPECT_EQ(AudioSettings::s_Calls.size(), 1u) << "told once";
    EXPECT_TRUE(console.Lines().empty()) << console.Text();
}

TEST_F(AudioScriptTest, ADefaultDeviceThatFailsToOpenAfterTheListChangedResetsTheKitAtTheNextUpdate)
{
    const std::string path = "/tmp/orvex-audio-device-" + std::to_string(getpid()) + ".raw";
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    {
        ScopedEnvironment file("SDL_DISKAUDIOFILE", path);
        Start();
    }
    AudioKitOutputType output = kAudioKitOutputNoSound;
    Kit().GetOutput(&output);
    ASSERT_NE(output, kAudioKitOutputNoSound) << "the device opened\n" << console.Text();
    ASSERT_TRUE(console.Lines().empty()) << console.Text();

    // The device's file can no longer be written: the default device fails to open.
    ScopedEnvironment file("SDL_DISKAUDIOFILE", "/nonexistent-orvex-folder/disk.raw");
    EXPECT_EQ(AudioManager::SystemCallback(&Kit(), kAudioKitSystemCallbackDeviceListChanged, nullptr, nullptr),
              kAudioKitErrOutputInit);
    EXPECT_EQ(console.Count(std::string("Default audio device was changed, but the audio system failed to initialize "
                                        "it (") +
                            GetAudioKitErrorText(kAudioKitErrOutputInit) + "). Attempting to reset sound system."),
              1)
        << console.Text();
    EXPECT_TRUE(AudioSettings::s_Calls.empty());

    // The update restarts the kit, which falls back to the null output, and
    // the restart tells scripts that the device changed.
    manager->Update();
    EXPECT_EQ(console.Count("FMOD failed to initialize the output device, attempting to initialize the null output."),
              1)
        << console.Text();
    Kit().GetOutput(&output);
    EXPECT_EQ(output, kAudioKitOutputNoSound);
    ASSERT_NE(manager->GetSoundManager(), nullptr);
    EXPECT_EQ(AudioSettings::s_Calls, std::vector<bool>{true});
    manager->Update();
    EXPECT_EQ(AudioSettings::s_Calls.size(), 1u) << "one restart";
    std::remove(path.c_str());
}

TEST_F(AudioScriptTest, TheUsualRequestSizesAreServedByTheKeptArrays)
{
    Start();
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    ScriptArray* pcm = buffers.GetPCMReadArray(ScriptAudioBuffers::kPCMReadLength);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(ScriptArrayLength(pcm), 4096);
    EXPECT_EQ(buffers.GetPCMReadArray(4096), pcm);
    static_cast<float*>(ScriptArrayElementAddress(pcm, 0, sizeof(float)))[99] = 0.5f;

    ScriptArray* small = buffers.GetPCMReadArray(100);
    ScriptArray* again = buffers.GetPCMReadArray(100);
    EXPECT_NE(small, pcm);
    EXPECT_NE(again, small) << "a new array each call";
    EXPECT_EQ(ScriptArrayLength(small), 100);
    EXPECT_EQ(static_cast<float*>(ScriptArrayElementAddress(small, 0, sizeof(float)))[99], 0.5f)
        << "starts with the kept array's elements";

    // One DSP buffer of the widest layout: 1024 frames of the 8 input channels.
    ScriptArray* filter = buffers.GetFilterArray(1024 * 8);
    EXPECT_EQ(ScriptArrayLength(filter), 1024 * 8);
    EXPECT_EQ(buffers.GetFilterArray(1024 * 8), filter);

    // A new buffer length restarts the kit, and the filter array takes it.
    AudioOutputSettings settings = manager->GetOutputSettings();
    settings.dspBufferSize = 512;
    manager->SetOutputSettings(settings);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScriptArray* resized = buffers.GetFilterArray(512 * 8);
    EXPECT_EQ(buffers.GetFilterArray(512 * 8), resized);
    EXPECT_EQ(ScriptArrayLength(resized), 512 * 8);
}

TEST_F(AudioScriptTest, AReloadedScriptDomainMakesTheArraysEvenWhenNoneWereAskedFor)
{
    Start();
    GetGlobalCallbacks().scriptDomainReloaded.Invoke();
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    ScriptArray* pcm = buffers.GetPCMReadArray(4096);
    EXPECT_EQ(buffers.GetPCMReadArray(4096), pcm);
    EXPECT_EQ(ScriptArrayLength(pcm), 4096);
}

TEST_F(AudioScriptTest, WithAudioDisabledNoArrayIsMadeAndRequestsGetEmptyOnes)
{
    manager->SetDisableAudio(true);
    Start();
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    buffers.Reset();
    for (ScriptArray* array : {buffers.GetPCMReadArray(4096), buffers.GetFilterArray(1024)})
        EXPECT_EQ(ScriptArrayLength(array), 0);
}

// A clip whose samples a script produces, streamed or read at once: the
// reader's floats reach the output, a seek reaches the position setter, and
// a reader that throws leaves silence with the exception logged.
TEST_F(AudioScriptTest, AClipFedByScriptCallbacksPlaysWhatTheReaderWrites)
{
    Start();
    ScriptExceptionsAreFatal = false;
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "streamed" : "read at once");
        AudioClip::s_Reads = 0;
        AudioClip::s_Throw = false;
        AudioClip::s_Positions.clear();
        auto* clip = static_cast<::AudioClip*>(
            CreateObjectOfClass(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ScriptObject* script = ScriptObjectNew(Moxtar::TypeOf<AudioClip>());
        ASSERT_TRUE(clip->InitScriptCallbacks(script, kRate, 1, kRate, stream));
        EXPECT_EQ(clip->GetLegacyData()->state, 0);
        if (!stream)
        {
            EXPECT_GT(AudioClip::s_Reads, 0) << "a sample reads everything when it is made";
        }
        SoundChannel channel = clip->CreateChannel(false, 0);
        ASSERT_TRUE(channel.IsValid());
        channel->GetFMODChannel()->Set3DPanLevel(0.0f);
        // The kit mixes a few blocks ahead: the channel is heard within them.
        float peak = 0.0f;
        for (int block = 0; block < 8 && peak == 0.0f; ++block)
        {
            const std::vector<float> out = Pull(kBlock);
            peak = *std::max_element(out.begin(), out.end());
        }
        EXPECT_NEAR(peak, 0.25f, 1e-4);
        EXPECT_GT(AudioClip::s_Reads, 0);

        if (stream)
        {
            EXPECT_EQ(channel->GetFMODChannel()->SetPosition(1000, kAudioKitTimeUnitPCM), kAudioKitOK);
            ASSERT_FALSE(AudioClip::s_Positions.empty());
            EXPECT_EQ(AudioClip::s_Positions.back(), 1000);

            console.Clear();
            AudioClip::s_Throw = true;
            // Past what the kit decoded ahead, every read throws.
            std::vector<float> later;
            for (int block = 0; block < 64; ++block)
                later = Pull(kBlock);
            EXPECT_EQ(*std::max_element(later.begin(), later.end()), 0.0f);
            // Logged (its text needs the engine assembly's exception
            // formatter, which this test's assembly lacks).
            EXPECT_FALSE(console.Lines().empty());
        }
        channel->Stop();
        DeleteObject(clip);
        manager->Update();
        // Drain what the kit mixed ahead, so the next clip starts in silence.
        Pull(8 * kBlock);
    }
}

TEST_F(AudioScriptTest, AClipWhoseSizesMakeNoSoundIsRefused)
{
    Start();
    const struct
    {
        int samples;
        int channels;
        int frequency;
    } cases[] = {{0, 1, kRate}, {kRate, 0, kRate}, {kRate, 1, 0}, {1 << 30, 2, kRate}};
    for (const auto& c : cases)
    {
        auto* clip = static_cast<::AudioClip*>(
            CreateObjectOfClass(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        console.Clear();
        EXPECT_FALSE(clip->InitScriptCallbacks(nullptr, c.samples, c.channels, c.frequency, true)) << c.samples;
        EXPECT_FALSE(clip->GetSound().IsValid());
        EXPECT_TRUE(console.Contains("do not make a sound")) << console.Text();
        DeleteObject(clip);
    }
}
} // namespace
} // namespace AudioScripts
