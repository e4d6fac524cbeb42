/*
 * Checks the hardware report end to end: the fixture installs known settings, a screen and
 * graphics capabilities, has a report sent to a loopback server, and the tests compare the form
 * body that arrives with text built from the same inputs. They go through Report(), which drops
 * the previous request, sends, pumps the main loop until the request is done and returns the body.
 * A recording preference store holds the mark that stops a second report, so a test that sends
 * several times must clear it. FormEscape is tested alone, without the fixture.
 */
#include "Classes/Services/HardwareStats.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/WebRequest.h"
#include "Platform/Host/Services/Digest.h"
#include "Platform/Host/Tests/MainRunLoopPump.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/RecordingPreferenceStore.h"

#include <cstdio>

namespace
{
// Goes to the sender with the endpoint address and again at the head of the expected hash input;
// the two hashes agree because both use this text.
constexpr char kHashPrefix[] = "0123456789abcdefghijklmnopqr";

class FixedScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 1136; }
    float GetDPI() const override { return 326.0f; }
};

std::string MD5Hex(const std::string& text)
{
    uint8_t digest[16];
    ComputeMD5(text.data(), text.size(), digest);
    char hex[33];
    // Sixteen bytes give 32 digits plus a terminator. Each pair's terminator is overwritten by the
    // next pair; the last pair starts at hex + 30 and puts its terminator in hex[32], the final
    // slot.
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// A player with settings, build settings, a screen and graphics capabilities
// of the test's choosing, whose report goes to a loopback endpoint.
class HardwareStatsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetWWWFactory(&GetHostWWWFactory());
        m_Player = static_cast<PlayerSettings*>(
            CreateObjectOfClass(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Player->submitAnalytics = true;
        m_Player->bundleIdentifier = "com.orvex.game";
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Player);
        m_Build = static_cast<BuildSettings*>(
            CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Build->m_Version = "2.1";
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        CreateScreenManager(new FixedScreen);
        // Copied before the edits below, because the capabilities are one shared object that
        // outlives the test; TearDown writes the copy back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "Test GPU";
        caps.vendorString = "Orvex & Co";
        caps.driverVersionString = "OpenGL ES 3.2 Mesa 22.3";
        caps.driverLibraryString = "Mesa 22.3";
        // The report drops the fraction: 256.7 is sent as vram=256.
        caps.videoMemoryMB = 256.7f;
    }
    void TearDown() override
    {
        // The request goes first, while the settings, screen and factory it was made with still
        // exist. Further down, each manager's context pointer is cleared before the object is
        // deleted, so the context is not left pointing at freed memory.
        ReleaseHardwareStatsRequest(m_Holder);
        GetGraphicsCaps() = m_SavedCaps;
        ReleaseScreenManager();
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DeleteObject(m_Build);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        DeleteObject(m_Player);
        SetWWWFactory(nullptr);
    }

    // The body the endpoint received, or "" when nothing was sent.
    std::string Report()
    {
        // The null check after the send relies on this: with the earlier request gone, a null
        // holder means that no new one was started.
        ReleaseHardwareStatsRequest(m_Holder);
        SendHardwareStatsReport(m_Holder, {m_Server.Url(""), kHashPrefix});
        if (m_Holder == nullptr)
            return std::string();
        EXPECT_TRUE(RunMainLoopUntil([&] { return m_Holder->IsDone(); }));
        // The server keeps the requests of earlier calls in the same test, so the newest is the
        // last.
        const std::string request = m_Server.GetRequests().back();
        EXPECT_EQ(request.rfind("POST /HWStats.cgi HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
        // The first blank line ends the headers; its four characters are skipped to reach the
        // body.
        return request.substr(request.find("\r\n\r\n") + 4);
    }

    LoopbackHttpServer m_Server{[](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }};
    RecordingPreferenceStore m_Preferences;
    PlayerSettings* m_Player = nullptr;
    BuildSettings* m_Build = nullptr;
    GraphicsCaps m_SavedCaps;
    WWW* m_Holder = nullptr;
};

TEST_F(HardwareStatsTest, TheReportIsPostedOnceWithItsFieldsInOrder)
{
    const std::string os = GetSystemNameAndVersion();
    const std::string cpu = GetProcessorArchitectureName();
    const std::string uuid = GetDeviceUniqueIdentifier();
    const std::string body = Report();
    // The hash takes the raw texts, not the escaped ones: the vendor enters it as "Orvex & Co"
    // while its field reads Orvex+%26+Co. Both use the shortened version text. As 32 unsigned
    // bits, the flags value -1073739710 is 0xC0000842.
    const std::string expected =
        "os=" + FormEscape(os) + "&cpu=" + FormEscape(cpu) +
        "&gfxname=Test+GPU&gfxvendor=Orvex+%26+Co&gfxversion=OpenGL+ES+3.2&gfxdriver=Mesa+22.3&cpucount=" +
        std::to_string(GetProcessorCount()) + "&ram=" + std::to_string(GetPhysicalMemoryMB()) +
        "&vram=256&screen=640+x+1136&platform=8&flags=-1073739710&hash=" +
        MD5Hex(kHashPrefix + uuid + os + cpu + "Test GPUOrvex & CoOpenGL ES 3.2") +
        "&appId=com.orvex.game&uuid=" + uuid + "&model=" + GetDeviceModel() + "&orvex=" + kEngineVersion + "&build=2.1";
    EXPECT_EQ(body, expected);
    EXPECT_EQ(m_Preferences.values["StatsDone"], "yes");

    // The StatsDone mark left by the first call suppresses this one, so the holder stays null and
    // Report() returns before it looks at the server.
    EXPECT_EQ(Report(), "") << "a second launch sends nothing";
    EXPECT_EQ(m_Server.GetRequests().size(), 1u);
}

TEST_F(HardwareStatsTest, AProjectIdEndsTheReportAndTheCapabilityWordSetsItsTwoBits)
{
    m_Player->cloudProjectId = "proj-42";
    GetGraphicsCaps().renderTextureFlags[0] = true;
    GetGraphicsCaps().renderTextureFlags[2] = true;
    const std::string body = Report();
    // "&projectId=proj-42" is 18 characters long, so this also proves that nothing follows the
    // project id.
    EXPECT_EQ(body.substr(body.size() - 18), "&projectId=proj-42") << body;
    // As unsigned bits this is 0xC3000842, which is the 0xC0000842 of the plain report with bits
    // 24 and 25 added.
    EXPECT_NE(body.find("&flags=-1023408062&"), std::string::npos) << body;
}

TEST_F(HardwareStatsTest, TheDriverLeavesTheVersionOnlyWhenItComesAfterItsStart)
{
    // In the first row the driver starts at index 14 and the text is cut to 13 characters, so the
    // space before it goes too. A driver at index 0 or 1, as in "xMesa", leaves the version whole,
    // as does one that is not found or is empty.
    const struct
    {
        const char* version;
        const char* driver;
        const char* sent;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3", "Mesa 22.3", "OpenGL+ES+3.2"},
        {"Mesa 22.3 OpenGL", "Mesa 22.3", "Mesa+22.3+OpenGL"},
        {"xMesa", "Mesa", "xMesa"},
        {"OpenGL", "OpenGL ES 3", "OpenGL"},
        {"OpenGL ES 3.0", "", "OpenGL+ES+3.0"},
    };
    for (const auto& c : cases)
    {
        // Without this the mark from the previous row would stop the next report.
        m_Preferences.values.clear();
        GetGraphicsCaps().driverVersionString = c.version;
        GetGraphicsCaps().driverLibraryString = c.driver;
        const std::string body = Report();
        EXPECT_NE(body.find(std::string("&gfxversion=") + c.sent + "&"), std::string::npos) << body;
    }
}

TEST_F(HardwareStatsTest, NothingIsSentOrMarkedWhenTheReportIsNotDue)
{
    // The command line keeps the arrays: they outlive the test.
    static const char* batch[] = {"tests", "-batchmode"};
    static const char* automated[] = {"tests", "-automated"};
    static const char* plain[] = {"tests"};
    for (const char* const* arguments : {batch, automated})
    {
        SetupCommandLine(2, arguments);
        EXPECT_EQ(Report(), "") << arguments[1];
        // Puts back a command line without the switch, so that the next case, and the analytics
        // check after the loop, are each tested for their own reason alone.
        SetupCommandLine(1, plain);
    }
    m_Player->submitAnalytics = false;
    EXPECT_EQ(Report(), "");
    // A skipped report must not leave the mark, or it would also block a later launch in which the
    // report is due.
    EXPECT_TRUE(m_Preferences.values.empty());
    EXPECT_TRUE(m_Server.GetRequests().empty());
}

TEST(FormEscape, EscapesSpacesReservedControlAndHighBytes)
{
    EXPECT_EQ(FormEscape("a b"), "a+b");
    EXPECT_EQ(FormEscape("@&;:<>=?\"'/\\!#%+"), "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b");
    // The byte 0xff must come out as two digits; a sign-extended char would print as ffffffff.
    EXPECT_EQ(FormEscape(std::string("\x01\x1f\x7f\xff", 4)), "%01%1f%7f%ff");
    // These pass unchanged, including the dollar sign, comma and brackets, which stricter URL
    // encoders escape.
    EXPECT_EQ(FormEscape("Az09-_.~*()$,[]{}|^`"), "Az09-_.~*()$,[]{}|^`");
}
} // namespace
