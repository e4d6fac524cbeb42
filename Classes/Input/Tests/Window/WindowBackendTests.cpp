#include "Classes/Input/Tests/InputTestSupport.h"
#include "Platform/Host/SDL/HostWindowBackend.h"

// X11 calls its font handle Font, the name of the engine's font class.
#define Font XFontHandle
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Font

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The X server binary on the search path, or empty.
std::string FindXvfb()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// The engine's input under a virtual X server that this test starts: the
// window backend's window shows on it and X's test extension clicks into it.
// Without an X server to start or reach, each test skips.
class WindowBackendTest : public InputTest
{
protected:
    void SetUp() override
    {
        const std::string xvfb = FindXvfb();
        if (xvfb.empty())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!StartServer(xvfb))
            GTEST_SKIP() << "no X server could be started (" << xvfb << ")";
        m_Display = XOpenDisplay(m_DisplayName.c_str());
        if (m_Display == nullptr)
            GTEST_SKIP() << "the X server on " << m_DisplayName << " cannot be reached";
        InputTest::SetUp();
        m_InputReady = true;
    }
    void TearDown() override
    {
        if (m_InputReady)
            InputTest::TearDown();
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
        StopServer();
    }

    // Forks the server, which writes its display number to a pipe once it
    // listens; false when it exits or stays silent for ten seconds.
    bool StartServer(const std::string& xvfb)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_Server = fork();
        if (m_Server == 0)
        {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x640x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        while (m_Server > 0 && poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        const char* previous = std::getenv("DISPLAY");
        m_HadDisplay = previous != nullptr;
        m_PreviousDisplay = m_HadDisplay ? previous : "";
        m_DisplayName = ":" + number;
        setenv("DISPLAY", m_DisplayName.c_str(), 1);
        return true;
    }
    void StopServer()
    {
        if (m_Server <= 0)
            return;
        kill(m_Server, SIGTERM);
        waitpid(m_Server, nullptr, 0);
        m_Server = 0;
        if (m_DisplayName.empty())
            return;
        if (m_HadDisplay)
            setenv("DISPLAY", m_PreviousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Pumps the window's events until `done`, for five seconds at most.
    template<class Done>
    bool PumpUntil(HostWindowBackend& backend, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            backend.PumpEvents(m_Clock);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    pid_t m_Server = 0;
    Display* m_Display = nullptr;
    bool m_InputReady = false;
    std::string m_DisplayName;
    bool m_HadDisplay = false;
    std::string m_PreviousDisplay;
};
} // namespace

TEST_F(WindowBackendTest, AClickInTheWindowIsOneTouchAndMouseButtonZeroDownAndUp)
{
    HostDeviceProfile profile;
    profile.screenPoints = {256.0, 512.0};
    HostWindowBackend backend;
    std::string error;
    ASSERT_TRUE(backend.Open(profile, error)) << error;
    int x = 0, y = 0, width = 0, height = 0;
    backend.GetWindowRect(x, y, width, height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 512);
    const std::vector<uint8_t> frame(size_t(512 * 1024 * 4), 128);
    backend.ShowFrame(frame.data(), 512, 1024);
    // The window is mapped and under the pointer before the click.
    XTestFakeMotionEvent(m_Display, -1, x + 100, y + 200, CurrentTime);
    XSync(m_Display, False);
    int pumps = 0;
    PumpUntil(backend, [&] { return ++pumps > 20; });

    XTestFakeMotionEvent(m_Display, -1, x + 100, y + 200, CurrentTime);
    XTestFakeButtonEvent(m_Display, 1, True, CurrentTime);
    XFlush(m_Display);
    ASSERT_TRUE(PumpUntil(backend, [&] { return backend.GetFingerCount() == 1; }));
    std::vector<TouchRecord> touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, kTouchBegan);
    EXPECT_EQ(touches[0].position, Vector2f(200, 624)) << "the window's points are the key window's";
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButton0));

    XTestFakeButtonEvent(m_Display, 1, False, CurrentTime);
    XFlush(m_Display);
    ASSERT_TRUE(PumpUntil(backend, [&] { return backend.GetFingerCount() == 0; }));
    touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, kTouchEnded);
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButton0));
    ASSERT_GE(GetGUIEventManager().GetEventCount(), 1u);
    EXPECT_EQ(GetGUIEventManager().GetEvent(0).m_Type, 1) << "mouse up";
    EXPECT_TRUE(Frame().empty());
}
