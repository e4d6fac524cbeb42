// What the audio manager shares with script code: the notification after the
// kit restarted (and its limit on nesting), and the script audio buffers.
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/Object.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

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

namespace
{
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
        console.Clear();
    }

    void TearDown() override
    {
        AudioManagerTest::TearDown();
        DeleteObject(m_Scripts);
        AudioSettings::s_Calls.clear();
        AudioSettings::s_Reconfigure = false;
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
} // namespace
} // namespace AudioScripts
