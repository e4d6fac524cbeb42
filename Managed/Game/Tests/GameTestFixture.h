#pragma once

// The game model on the engine's natives: a scripting manager over the
// engine's script classes and the game's, frames as the player loop runs
// them, a local clock the test sets, the device's identity and a persistent
// folder of the test's own. The class-level state of the model is cleared
// after each test.

#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/DateTime.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace GameTests
{
void RegisterGameTestClasses();

// The text of a table file authored in Data/Tables.
std::string ReadTableText(const char* fileName);

class TestClock final : public Moxtar::LocalClock
{
public:
    TestClock() { Moxtar::SetLocalClock(this); }
    ~TestClock() override { Moxtar::SetLocalClock(nullptr); }
    int64_t GetLocalTicks() override { return m_Ticks; }
    int64_t Seconds() const { return m_Ticks / System::DateTime::kTicksPerSecond; }
    void SetSeconds(int64_t seconds) { m_Ticks = seconds * System::DateTime::kTicksPerSecond; }
    void Advance(int64_t seconds) { m_Ticks += seconds * System::DateTime::kTicksPerSecond; }

    // 2015-06-01 09:00, local time.
    int64_t m_Ticks =
        System::DateTime::kUnixEpochTicks + (16587LL * 86400 + 9 * 3600) * System::DateTime::kTicksPerSecond;
};

class TestDevice final : public DeviceFacts
{
public:
    TestDevice() { SetDeviceFacts(this); }
    ~TestDevice() override { SetDeviceFacts(nullptr); }
    int32_t GetDeviceGeneration() override { return m_Generation; }
    std::string GetDeviceUniqueIdentifier() override { return m_Identifier; }
    int32_t GetInternetReachability() override { return m_Reachability; }

    std::string m_Identifier = "6A1F0C2E-DEVICE-ONE";
    // 0: an unknown device.
    int32_t m_Generation = 0;
    // 0 none, 1 carrier data, 2 a local network.
    int32_t m_Reachability = 0;
};

class GameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Frame(double seconds = 0.02) { m_Frames.Run(seconds); }
    // A game object with a RuntimeData component given the two table texts;
    // it starts up at the next frame.
    Game::RuntimeData* AddRuntimeData(const std::string& tables, const std::string& extraTables);
    // Starts the model as the component does on the authored tables.
    Game::RuntimeData* StartModel();
    // The path of a save file in the test's persistent folder.
    std::filesystem::path SavePath(const char* name) const;
    std::string ReadSave(const char* name) const;
    void WriteSave(const char* name, const std::string& content) const;

    LogCapture m_Console;
    TestClock m_Clock;
    TestDevice m_Device;
    MoxtarManager* m_Manager = nullptr;
    BehaviourFrames m_Frames;
    std::vector<InstanceID> m_Objects;
    std::vector<::TextAsset*> m_TextAssets;
    std::filesystem::path m_Folder;
};
} // namespace GameTests
