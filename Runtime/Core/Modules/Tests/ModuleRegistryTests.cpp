/*
 * Drives the registry with two small fake modules whose functions append to a shared log, so that
 * the log shows which functions ran and in what order. The second test checks the interface
 * pointers alone, which need no registration.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string gModuleLog;

void AudioUnused() {}
void AudioInitialize()
{
    gModuleLog += "audio-init;";
}
void AudioCleanup()
{
    gModuleLog += "audio-cleanup;";
}
void ParticlesUnused() {}
void ParticlesInitialize()
{
    gModuleLog += "particles-init;";
}
void ParticlesCleanup()
{
    gModuleLog += "particles-cleanup;";
}

void RegisterAudio(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&AudioUnused);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&AudioInitialize);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&AudioCleanup);
}
void RegisterParticles(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&ParticlesUnused);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&ParticlesInitialize);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&ParticlesCleanup);
}
} // namespace

TEST(ModuleRegistry, ModulesRegisterOnceInTheListOrder)
{
    gModuleLog.clear();
    // Installed in the opposite order: the list order decides.
    SetModuleRegistrar(kModuleParticles, &RegisterParticles);
    SetModuleRegistrar(kModuleAudio, &RegisterAudio);
    // A local set starts with ranOnce false and leaves the one behind GetModuleCallbacks
    // untouched.
    ModuleCallbacks callbacks;
    RunModuleStartupCallbacksOnce(callbacks);
    // The repeated call must add nothing: the counts below stay at 2, one function per module,
    // instead of 4.
    RunModuleStartupCallbacksOnce(callbacks);
    EXPECT_EQ(callbacks.lists[ModuleCallbacks::kInitialize].GetCount(), 2);
    EXPECT_EQ(callbacks.lists[ModuleCallbacks::kUnused].GetCount(), 2);

    RunModuleCallbacks(callbacks, ModuleCallbacks::kInitialize);
    RunModuleCallbacks(callbacks, ModuleCallbacks::kCleanup);
    // Audio comes first because kModuleAudio is the lower index. Each initialise function appears
    // once, which also shows that start-up itself does not run that list.
    EXPECT_EQ(gModuleLog, "audio-init;particles-init;audio-cleanup;particles-cleanup;");
    // The registrar array is global, so a leftover entry would register these fakes in later
    // tests.
    SetModuleRegistrar(kModuleParticles, nullptr);
    SetModuleRegistrar(kModuleAudio, nullptr);
}

TEST(ModuleRegistry, AbsentModulesAnswerNull)
{
    EXPECT_EQ(GetAudioModule(), nullptr);
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    EXPECT_EQ(GetVRModule(), nullptr);
    // Only compared, never dereferenced, so any non-null address will do.
    IAudio* fake = reinterpret_cast<IAudio*>(&gModuleLog);
    SetAudioModule(fake);
    EXPECT_EQ(GetAudioModule(), fake);
    SetAudioModule(nullptr);
}
