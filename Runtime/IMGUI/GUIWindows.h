#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class GUIGlobalState;

// One movable area with its own GUI callback. The script handles live for
// one dispatch step at a time; the rest lives until a layout step finds the
// window unused.
struct GUIWindowRecord
{
    GUIWindowRecord() { matrix.SetIdentity(); }
    ~GUIWindowRecord() { ReleaseHandles(); }
    GUIWindowRecord(const GUIWindowRecord&) = delete;
    GUIWindowRecord& operator=(const GUIWindowRecord&) = delete;

    void ReleaseHandles();

    int32_t id = 0;
    GUIOwnerState owner;
    Rectf rect;
    int32_t depth = 0;
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool forceSize = false;
    ScriptGCHandle callback = 0;
    ScriptGCHandle skin = 0;
    ScriptGCHandle style = 0;
    ColorRGBAf tint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundTint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentTint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4x4f matrix;
    int32_t enabled = 1;
};

// The windows of the GUI in depth order, the focused one and the modal one.
// The dispatcher keeps the list between dispatches and lends it to the GUI
// state for each; every step below is a no-op while no list exists.
struct GUIWindowList
{
    std::vector<std::unique_ptr<GUIWindowRecord>> windows;
    int32_t focusedWindow = -1;
    // Set when a window is destroyed; the next input step sorts again.
    bool needsSort = false;
    GUIWindowRecord* currentWindow = nullptr;
    std::unique_ptr<GUIWindowRecord> modalWindow;

    // Depth ascending, then depths renumbered 0, 1, 2, ...
    void Sort();
    GUIWindowRecord* FindWindow(int id);
    // The window under the current event's mouse: the modal window when the
    // mouse is in it, else the first window whose rectangle holds the mouse
    // under that window's GUI matrix.
    GUIWindowRecord* FindWindowUnderMouse(GUIGlobalState& state);
    void ReleaseHandles();
};

// The window steps the dispatcher runs at fixed points of each dispatch. Each
// saves the GUI matrix, the tints and the enabled flag and restores them.
// Before the behaviours: the window the event goes to runs first.
void RunWindowInputStep(GUIGlobalState& state);
// After a behaviour pass, on repaint and layout: draws or lays out the windows.
void RunWindowsForEvent(GUIGlobalState& state);
// After the repaint pass: the modal window on top of everything.
void RunModalWindowRepaint(GUIGlobalState& state);
void ReleaseWindowHandles(GUIGlobalState& state);

// (0, 0, 0, 0) when there is no such window.
Rectf GetWindowRect(GUIGlobalState& state, int windowID);
void MoveWindow(GUIGlobalState& state, int windowID, const Rectf& rect);
