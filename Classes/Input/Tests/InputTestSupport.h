#pragma once

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/MotionInput.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Engine/TouchTracking.h"
#include "Classes/Input/MotionSensors.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostTouch.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The engine's input on a screen of 256 x 512 points at scale 2 (512 x 1024
// pixels, so that points map to pixels exactly): the engine view fills the key
// window and hands its touches to the tracker, which the input manager and the
// GUI's queue hear from.
class InputTest : public ::testing::Test
{
protected:
    static constexpr double kScreenHeight = 1024.0;

    void SetUp() override
    {
        m_Input->Reset();
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
        CreateScreenManager(new ScreenManagerIPhone());
        m_View = std::make_unique<OrvexView>(HostRect{0.0, 0.0, 256.0, 512.0}, 2.0);
        // The view reports its size in portrait, as the first rotation does.
        GetHostScreen()->UpdateSystemScreen(512, 1024, 1);
        m_Window = std::make_unique<HostWindow>(HostRect{0.0, 0.0, 256.0, 512.0});
        m_Window->AddSubview(m_View.get());
        m_Window->MakeKeyAndVisible();
        GetGUIEventManager().Clear();
        StartTouchTracking();
    }
    void TearDown() override
    {
        ShutdownTouchTracking();
        ResetMotionState();
        GetGUIEventManager().Clear();
        GetSharedApplication().SetKeyWindow(nullptr);
        m_View.reset();
        m_Window.reset();
        ReleaseScreenManager();
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    }

    // A finger at a point of the screen in pixels, origin at the bottom left.
    void Touch(long finger, int phase, double x, double y, int taps = 1)
    {
        m_Clock += 0.004;
        m_Screen.Touch(finger, phase, {x / 2.0, (kScreenHeight - y) / 2.0}, m_Clock, taps);
    }
    // One engine frame's input step, and the end of the input manager's frame.
    std::vector<TouchRecord> Frame()
    {
        m_Input->InputEndFrame();
        GetGUIEventManager().Clear();
        m_Clock += 1.0 / 60.0;
        UpdateTouchesForFrame();
        std::vector<TouchRecord> published(GetTouchCount());
        for (uint32_t i = 0; i < published.size(); ++i)
            GetTouchByIndex(i, published[i]);
        return published;
    }

    ScopedObject<InputManager> m_Input;
    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<OrvexView> m_View;
    HostTouchScreen m_Screen;
    double m_Clock = 100.0;
};
