/*
 * Checks how scripts read received local notifications, with a test object acting as the host that
 * supplies them. While that object lives it is the installed source: the script side asks it for
 * the count, takes a copy for each script object and reads the text and user info through that
 * copy. The host counts copies made against copies destroyed, so a leaked or twice destroyed copy
 * shows as a wrong number.
 */
#include "Managed/OrvexEngine/Values/LocalNotification.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"

#include <optional>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::iOS::LocalNotification;
using OrvexEngine::iOS::NotificationServices;

// Notifications with an optional alert text each; counts the copies alive.
class ListedNotifications final : public ReceivedNotifications
{
public:
    // Installs itself as the source. The destructor sets the source to null and not back to an
    // earlier one, so only one may live at a time.
    explicit ListedNotifications(std::vector<std::optional<std::string>> alerts) : m_Alerts(std::move(alerts))
    {
        SetReceivedNotifications(this);
    }
    ~ListedNotifications() override { SetReceivedNotifications(nullptr); }

    int GetLocalNotificationCount() override { return int(m_Alerts.size()); }
    LocalNotificationHandle* CopyLocalNotification(int index) override
    {
        ++m_Copies;
        // The handle is really a heap-allocated size_t with the index in it, so it must be freed
        // through DestroyLocalNotification, which casts it back.
        return reinterpret_cast<LocalNotificationHandle*>(new size_t(size_t(index)));
    }
    const char* GetAlertBody(const LocalNotificationHandle& notification) override
    {
        const std::optional<std::string>& alert = m_Alerts[IndexOf(notification)];
        // Null stands for a notification without alert text. Otherwise the pointer refers to the
        // stored string and is valid as long as this object.
        return alert ? alert->c_str() : nullptr;
    }
    ScriptObject* GetUserInfo(const LocalNotificationHandle& notification) override
    {
        auto* info = Moxtar::New<System::Collections::Hashtable>();
        info->Add(u"index"_s, Moxtar::Box(int32_t(IndexOf(notification))));
        return info;
    }
    void DestroyLocalNotification(LocalNotificationHandle* notification) override
    {
        --m_Copies;
        delete reinterpret_cast<size_t*>(notification);
    }

    int m_Copies = 0;

private:
    static size_t IndexOf(const LocalNotificationHandle& notification)
    {
        return *reinterpret_cast<const size_t*>(&notification);
    }

    std::vector<std::optional<std::string>> m_Alerts;
};

using NotificationApi = ScriptingTest;

TEST_F(NotificationApi, ScriptsReadTheReceivedNotificationsThroughTheirOwnCopies)
{
    ListedNotifications received({"Come back", std::nullopt});
    EXPECT_EQ(NotificationServices::get_localNotificationCount(), 2);
    Moxtar::Array<LocalNotification*>* all = NotificationServices::get_localNotifications();
    ASSERT_EQ(all->get_Length(), 2);
    EXPECT_EQ(Moxtar::ToUTF8((*all)[0]->get_alertBody()), "Come back");
    EXPECT_EQ((*all)[1]->get_alertBody(), nullptr);
    EXPECT_EQ(Moxtar::Unbox<int32_t>((*all)[1]->get_userInfo()->get_Item(u"index"_s)), 1);

    // Asking again makes a new script object with a copy of its own: two from the array and this
    // one make 3.
    LocalNotification* again = NotificationServices::GetLocalNotification(0);
    EXPECT_NE(again, (*all)[0]);
    EXPECT_EQ(received.m_Copies, 3);
    again->Destroy();
    // The second call must not reach the host, or the count would fall to 1 and the handle be
    // freed twice.
    again->Destroy();
    EXPECT_EQ(received.m_Copies, 2);
    EXPECT_EQ(again->get_alertBody(), nullptr);
    EXPECT_EQ(again->get_userInfo(), nullptr);
    for (LocalNotification* notification : *all)
        notification->Destroy();
    EXPECT_EQ(received.m_Copies, 0);
}

TEST_F(NotificationApi, AnIndexOutsideTheReceivedOnesRaisesAndCopiesNothing)
{
    ListedNotifications received({"Only"});
    // The only valid index is 0, so these are its two neighbours.
    for (int32_t index : {-1, 1})
    {
        try
        {
            NotificationServices::GetLocalNotification(index);
            ADD_FAILURE() << index;
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_EQ(Moxtar::ToUTF8(e.Get()->get_Message()), "Index out of bounds.");
            EXPECT_NE(Moxtar::As<OrvexEngine::OrvexException>(e.Get()), nullptr);
        }
    }
    // The index is checked before a copy is made.
    EXPECT_EQ(received.m_Copies, 0);
}

TEST_F(NotificationApi, WithoutAHostNoNotificationWasReceived)
{
    // No source is installed here: the count is 0 and the array is empty, not null, but asking for
    // a single notification still raises.
    EXPECT_EQ(NotificationServices::get_localNotificationCount(), 0);
    EXPECT_EQ(NotificationServices::get_localNotifications()->get_Length(), 0);
    EXPECT_THROW(NotificationServices::GetLocalNotification(0), Moxtar::ManagedException);
}
} // namespace
} // namespace ScriptingTests
