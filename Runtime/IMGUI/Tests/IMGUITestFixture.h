#pragma once

// The GUI module over the engine's script classes, a small game assembly
// whose behaviour runs a test's GUI code in OnGUI, and stand-ins for the
// script methods the frame calls by name.

#include "Managed/OrvexEngine/Component.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace IMGUITests
{
// Each OnGUI call runs the panel's body with the panel's name.
class Panel : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnGUI();
};

void RegisterIMGUITestClasses();

// What the script stand-ins saw: "SetMouseMoved".
std::vector<std::string>& ScriptCalls();

constexpr const char* kDefaultSkinName = "GameSkin/GameSkin.guiskin";
// The built-in objects the tests' finder answers by name: the default skin,
// and what a test adds before its first GUI pass.
std::map<std::string, Object*>& Builtins();

class IMGUITest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A GUI behaviour whose OnGUI runs `body`, destroyed after the test.
    Panel* AddPanel(std::function<void()> body);
    static GUIGlobalState& State() { return GetGUIState(); }
    static InputEvent& Current() { return GetGUIState().GetCurrentEvent(); }
    static InputEvent MakeEvent(int type, float x = 0.0f, float y = 0.0f);
    // Dispatches a copy as input; answers the type it comes back with.
    static int DispatchInput(const InputEvent& event);

    // The screen the test's GUI lays out on; set before SetUp.
    int m_ScreenWidth = 960;
    int m_ScreenHeight = 640;
    LogCapture m_Console;
    MoxtarManager* m_Manager = nullptr;
    BehaviourFrames m_Frames;
    std::vector<InstanceID> m_Objects;
};
} // namespace IMGUITests
