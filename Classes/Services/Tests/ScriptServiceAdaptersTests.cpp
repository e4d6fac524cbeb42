/*
 * Checks that script-side service calls reach the host's services once the adapters are installed.
 * Preferences, device facts, network reachability and received notifications are each driven from
 * one side and read from the other, through the script classes, through natives resolved by name
 * or through the installed interfaces. The adapters and the user-defaults store are process-wide,
 * so the fixture puts them in place before each test and takes them out afterwards.
 */
#include "Classes/Services/ScriptServiceAdapters.h"

#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Managed/OrvexEngine/Values/Device.h"
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"
#include "Platform/Host/HostReachability.h"
#include "Platform/Host/Services/UserDefaults.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/String.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/GameCenterHost.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
// Scripts calling the service natives with the host's adapters installed and
// the standard user-defaults store on a file of the test's own.
class ScriptServiceAdaptersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests create script strings, so the runtime has to be up before their bodies run.
        Moxtar::InitializeRuntime("Script Services");
        m_Folder =
            std::filesystem::temp_directory_path() / ("ScriptServiceAdaptersTest-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        m_Path = (m_Folder / "UserDefaults.txt").string();
        GetStandardUserDefaults().Load(m_Path);
        InstallScriptServiceAdapters();
    }
    void TearDown() override
    {
        // These four pointers are global; clearing them keeps a later test from reaching the host
        // through adapters it did not install.
        SetPlayerPrefsStore(nullptr);
        SetDeviceFacts(nullptr);
        SetReceivedNotifications(nullptr);
        SetGameCenterHost(nullptr);
        GetStandardUserDefaults().Load("");
        std::filesystem::remove_all(m_Folder);
    }

    std::filesystem::path m_Folder;
    std::string m_Path;
};

TEST_F(ScriptServiceAdaptersTest, ScriptPreferencesLiveInTheHostStore)
{
    using ScriptPrefs = OrvexEngine::PlayerPrefs;
    // Script and host keys pass the same rewriting: the value stored under "a@b" is found as "a_b"
    // from both sides.
    ScriptPrefs::SetFloat(u"a@b"_s, 1.5f);
    // The type rule holds through the adapter too: a stored float gives the integer getter's
    // default.
    EXPECT_EQ(ScriptPrefs::GetInt(u"a_b"_s, 7), 7);
    EXPECT_EQ(ScriptPrefs::GetFloat(u"a_b"_s), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("a_b", 0.0f), 1.5f);

    // Key and value are both converted from UTF-16 to UTF-8: U+00E9 becomes the bytes C3 A9 and
    // U+00EB becomes C3 AB.
    ScriptPrefs::SetString(u"name \u00e9"_s, u"Zo\u00eb"_s);
    EXPECT_EQ(PlayerPrefs::GetString("name \xC3\xA9", ""), "Zo\xC3\xAB");
    // The opposite direction: the host writes and the script reads. The string getter does not
    // turn the integer 12 into text.
    PlayerPrefs::SetInt("level", 12);
    EXPECT_EQ(ScriptPrefs::GetInt(u"level"_s), 12);
    EXPECT_EQ(Moxtar::ToUTF8(ScriptPrefs::GetString(u"level"_s, u"none"_s)), "none");

    EXPECT_TRUE(ScriptPrefs::HasKey(u"level"_s));
    ScriptPrefs::DeleteKey(u"level"_s);
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));

    // What scripts wrote reaches the store's file and comes back from it.
    PlayerPrefs::Sync();
    GetStandardUserDefaults().Load(m_Path);
    EXPECT_EQ(ScriptPrefs::GetFloat(u"a@b"_s), 1.5f);
}

TEST_F(ScriptServiceAdaptersTest, ScriptDeviceFactsAreTheHostDeviceInfo)
{
    EXPECT_EQ(OrvexEngine::iOS::Device::get_generation(), HostGetDeviceGeneration());

    using IdentifierNative = System::String* (*)();
    // The registry is asked by signature text and the result is cast unchecked, so the alias above
    // has to match the native's real signature.
    const auto identifier = reinterpret_cast<IdentifierNative>(
        ResolveRequiredInternalCall("OrvexEngine.SystemInfo::get_deviceUniqueIdentifier()"));
    EXPECT_EQ(Moxtar::ToUTF8(identifier()), HostGetDeviceUniqueIdentifier());
    // The comparison above would also hold for two empty strings; this rules that out.
    EXPECT_FALSE(GetDeviceFacts().GetDeviceUniqueIdentifier().empty());
}

TEST_F(ScriptServiceAdaptersTest, ScriptsReadTheReachabilityOfTheDefaultRoute)
{
    using ReachabilityNative = int32_t (*)();
    const auto reachability = reinterpret_cast<ReachabilityNative>(
        ResolveRequiredInternalCall("OrvexEngine.Application::get_internetReachability()"));
    struct Case
    {
        uint32_t flags;
        int32_t expected;
        const char* network;
    };
    // The answers are 0 for no network, 2 for a local one and 1 for the carrier's. A route that
    // still requires a connection counts as 0, but adding the cellular flag turns the same case
    // into 1. Without the reachable flag the result is 0 whatever else is set.
    const Case cases[] = {
        {0, 0, "none (airplane mode)"},
        {kHostReachable, 2, "a local network"},
        {kHostReachable | kHostReachableViaCellular, 1, "only the carrier's"},
        {kHostReachable | kHostConnectionRequired, 0, "a local network that must connect first"},
        {kHostReachable | kHostConnectionRequired | kHostReachableViaCellular, 1,
         "the carrier's, connecting on demand"},
        {kHostReachableViaCellular | kHostConnectionRequired, 0, "the carrier's, not reachable"},
    };
    for (const Case& c : cases)
    {
        // The native has to read the flags at each call; an answer kept from the first case would
        // fail the second.
        HostSetDefaultRouteReachability(c.flags);
        EXPECT_EQ(reachability(), c.expected) << c.network;
    }
    // The flags are global, so they are put back to "no network" for the tests that follow.
    HostSetDefaultRouteReachability(0);
}

TEST_F(ScriptServiceAdaptersTest, ReceivedNotificationsAreTheHostsCopies)
{
    ReceivedNotifications& received = GetReceivedNotifications();
    // Other tests in the process may have added notifications, so the test counts from here; the
    // old count is also the index of the new entry.
    const int before = received.GetLocalNotificationCount();
    HostLocalNotification notification;
    notification.alertBody = "Your crops are ready";
    AddReceivedLocalNotification(notification);
    ASSERT_EQ(received.GetLocalNotificationCount(), before + 1);

    // The caller owns this copy and must hand it back through DestroyLocalNotification, as done at
    // the end.
    LocalNotificationHandle* copy = received.CopyLocalNotification(before);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(received.GetAlertBody(*copy), "Your crops are ready");
    // No user info was set on the notification, yet the copy must still answer with something
    // other than null.
    EXPECT_NE(received.GetUserInfo(*copy), nullptr);
    received.DestroyLocalNotification(copy);
}
} // namespace
