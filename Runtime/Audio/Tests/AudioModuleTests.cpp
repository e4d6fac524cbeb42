// The audio module: its registration and life, the formats it reads, its
// filter slots, and the error convention of kit calls.
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "TestSupport/LogCapture.h"

using namespace AudioTest;

namespace
{
TEST(AudioModule, RegisteringPutsTheModuleOnTheListsAndItLivesFromInitialiseToCleanup)
{
    // The registrar is shared by the whole program. It is set back to null once the lists are
    // filled, so a later test that registers all modules does not get audio by accident.
    RegisterAudio();
    ModuleCallbacks callbacks;
    RegisterAllModules(callbacks);
    SetModuleRegistrar(kModuleAudio, nullptr);
    EXPECT_EQ(callbacks.lists[ModuleCallbacks::kUnused].GetCount(), 1);
    // Fatal, unlike the check before it, because the test goes on to run these two lists.
    ASSERT_EQ(callbacks.lists[ModuleCallbacks::kInitialize].GetCount(), 1);
    ASSERT_EQ(callbacks.lists[ModuleCallbacks::kCleanup].GetCount(), 1);

    // Registering makes no module. It exists only from the initialise callbacks on, and after the
    // cleanup callbacks the pointer held in audio must not be used.
    EXPECT_EQ(GetAudioModule(), nullptr);
    RunModuleCallbacks(callbacks, ModuleCallbacks::kInitialize);
    IAudio* audio = GetAudioModule();
    ASSERT_NE(audio, nullptr);
    EXPECT_NE(dynamic_cast<AudioModule*>(audio), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(audio) % 16, 0u);
    RunModuleCallbacks(callbacks, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetAudioModule(), nullptr);
}

TEST(AudioModule, FormatsFollowTheLowerCasedExtension)
{
    AudioModule module;
    // Type and support are listed separately because they can differ: ogg is recognised as Ogg
    // Vorbis and still not supported. The extension is expected without its dot, so ".mp3" is
    // unknown, as is an empty one.
    const struct
    {
        const char* extension;
        AudioKitSoundType type;
        bool supported;
    } cases[] = {
        {"mp3", kAudioKitSoundTypeMPEG, true},       {"MP3", kAudioKitSoundTypeMPEG, true},
        {"Mp2", kAudioKitSoundTypeMPEG, true},       {"wav", kAudioKitSoundTypeWAV, true},
        {"IT", kAudioKitSoundTypeIT, true},          {"xm", kAudioKitSoundTypeXM, true},
        {"s3m", kAudioKitSoundTypeS3M, true},        {"MOD", kAudioKitSoundTypeMOD, true},
        {"ogg", kAudioKitSoundTypeOggVorbis, false}, {"OGG", kAudioKitSoundTypeOggVorbis, false},
        {"aiff", kAudioKitSoundTypeUnknown, false},  {"", kAudioKitSoundTypeUnknown, false},
        {".mp3", kAudioKitSoundTypeUnknown, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetFormatFromExtension(c.extension), c.type) << c.extension;
        EXPECT_EQ(module.IsFormatSupported(c.extension), c.supported) << c.extension;
    }
}

// The base class supplies the kit system on which the test makes its unit.
class AudioModuleFilters : public KitSystemTest
{
};

TEST_F(AudioModuleFilters, TheBypassSlotSetsTheUnitsBypassAndAnswersTheKitsResult)
{
    AudioModule module;
    AudioKitDSP* dsp = nullptr;
    ASSERT_EQ(system->CreateDSPByType(kAudioKitDSPLowPass, &dsp), kAudioKitOK);
    EXPECT_EQ(module.SetFilterDSPBypass(*dsp, true), kAudioKitOK);
    // Starts as false, so the check can pass only if the kit reports true. The second read starts
    // from that true and has to bring back false.
    bool bypass = false;
    dsp->GetBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_EQ(module.SetFilterDSPBypass(*dsp, false), kAudioKitOK);
    dsp->GetBypass(&bypass);
    EXPECT_FALSE(bypass);
    // Destroying nothing is nothing.
    module.DestroyAudioCustomFilter(nullptr);
}

TEST(AudioKitCall, AFailedCallIsReportedWithItsSourceLineCallAndKitText)
{
    LogCapture console;
    // A call that succeeds gives true and logs nothing, so callers can test the result directly.
    EXPECT_TRUE(CheckAudioKitCall(kAudioKitOK, "channel->setPan(pan)"));
    EXPECT_EQ(console.Text(), "");
    // The leading "../../" and the ".cpp" are dropped from the path and the line number goes in
    // brackets: "../../Runtime/Audio/AudioSource.cpp" and 12 become
    // "Runtime/Audio/AudioSource(12)".
    EXPECT_FALSE(
        CheckAudioKitCall(kAudioKitErrFormat, "channel->setPan(pan)", "../../Runtime/Audio/AudioSource.cpp", 12));
    EXPECT_TRUE(console.Contains(std::string("Runtime/Audio/AudioSource(12) : Error executing channel->setPan(pan) (") +
                                 AudioKitErrorString(kAudioKitErrFormat) + ")"))
        << console.Text();
    console.Clear();
    // 96 is an error number without a text of its own, so the message falls back to "Unknown
    // error." A path without a leading "../" loses only its extension.
    CheckAudioKitCall(96, "dsp->remove()", "Runtime/Audio/sound/SoundChannel.cpp", 7);
    EXPECT_TRUE(
        console.Contains("Runtime/Audio/sound/SoundChannel(7) : Error executing dsp->remove() (Unknown error.)"))
        << console.Text();
}
} // namespace
