#pragma once

// The UI library over the engine's script classes and natives: a scripting
// manager with the engine's, the UI library's and the tests' assemblies,
// frames as the player loop runs them, and rect-transform objects made for
// a test and destroyed after it. The registries' queues and the record of
// what the test scripts did are emptied after each test.

#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class GameObject;

namespace UITests
{
inline constexpr char kTestImage[] = "OrvexEngineUITests.dll";
inline constexpr char kTestNamespace[] = "UITests";

void RegisterUITestClasses();

// What the test scripts did, one entry per event.
std::vector<std::string>& ScriptLog();

class UITest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Frame(double seconds = 0.02) { m_Frames.Run(seconds); }
    // An active object with a rect transform under `parent` (a root when
    // null); roots are destroyed after the test.
    OrvexEngine::RectTransform* MakeRect(const char* name, OrvexEngine::RectTransform* parent = nullptr);

    LogCapture m_Console;
    MoxtarManager* m_Manager = nullptr;
    BehaviourFrames m_Frames;
    std::vector<::GameObject*> m_Roots;
};
} // namespace UITests
