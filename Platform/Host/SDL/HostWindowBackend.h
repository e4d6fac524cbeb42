#pragma once

#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostTouch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class HostApplicationDelegate;
class HostGameController;
struct HostWindowBackendWindow;

// The window backend: the application runs in real time in a window of the
// main screen's size in points. The frames the host presents are shown in it;
// the mouse (its left button) and fingers on a touch screen become touches,
// typed text goes to the first responder and game controllers connect as
// controllers of the extended profile, their start button being pause.
class HostWindowBackend
{
public:
    HostWindowBackend();
    ~HostWindowBackend();
    HostWindowBackend(const HostWindowBackend&) = delete;
    HostWindowBackend& operator=(const HostWindowBackend&) = delete;

    // False, with the reason, when no window can be opened (no display).
    bool Open(const HostDeviceProfile& profile, std::string& error);
    // Shows a presented frame: RGBA, bottom row first. The window takes the
    // frame's shape when the interface rotates.
    void ShowFrame(const uint8_t* rgba, int width, int height);
    // Turns the window's pending events into the application's input, stamped
    // `now`; false once the window was closed.
    bool PumpEvents(double now);
    // Launches the application, then refreshes 60 times a second of real time
    // (events, display links, a pass of the run loop) until the window closes
    // or `shouldStop` answers true after a refresh, and terminates it. With
    // a session, each refresh also plays the session's events for it, and the
    // application's clock is the refresh's own time (1/60 s a refresh, as in
    // the headless run) whenever the refresh is run: a session plays the same
    // in the window as headless, however late a slow machine runs it. The
    // session's terminate line ends the run.
    void Run(HostApplicationDelegate& delegate, const std::function<bool()>& shouldStop,
             const HostSession* session = nullptr, const HostCaptureHandler& capture = nullptr);

    // The window's position and size on the display, in its pixels.
    void GetWindowRect(int& x, int& y, int& width, int& height) const;
    size_t GetFingerCount() const { return m_TouchScreen.GetFingerCount(); }

private:
    HostPoint ToKeyWindow(double x, double y) const;
    void Control(const void* event);

    std::unique_ptr<HostWindowBackendWindow> m_Window;
    HostTouchScreen m_TouchScreen;
    double m_Scale = 1.0;
    bool m_MouseDown = false;
    bool m_TextInput = false;
    // The system's controllers by their instance id.
    std::map<int, std::pair<void*, HostGameController*>> m_Controllers;
};
