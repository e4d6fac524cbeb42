/*
 * Follows host notifications and events on their way to scripts. Host values are built by hand,
 * then parsed into remote notifications or converted to script objects, and the results are
 * unboxed and compared. Local notifications are added to a shared list and read back through
 * handles, while deferred events are raised first and reach scripts when they are processed. The
 * two small script classes write to the test log, which is how the delivery order is seen.
 */
#include "Classes/Services/Notifications.h"

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/String.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Entries = std::vector<std::pair<HostValue, HostValue>>;
using System::Collections::ArrayList;
using System::Collections::Hashtable;

HostValue Text(const char* text)
{
    return HostValue::String(text);
}

// Scripts are told of both pause and resume through this one method; the flag tells them apart.
class PauseListener : public BehaviourScripts::EngineMoxtarBehaviour
{
public:
    void OnApplicationPause(bool paused) { BehaviourScripts::Log(paused ? "Pause true" : "Pause false"); }
};
class DisplayEvents : public System::Object
{
public:
    static void FireDisplaysUpdated() { BehaviourScripts::Log("FireDisplaysUpdated"); }
    static void FireBannerWasLoaded() { BehaviourScripts::Log("FireBannerWasLoaded"); }
};

// Registration happens when these namespace-scope objects are initialized, before the tests run.
// The quoted method names are what lookups by name use, so they must match the names the tests and
// the engine ask for.
const auto s_PauseListener =
    Moxtar::ClassBuilder<PauseListener>("BehaviourTestGame.dll", "HostServicesTests", "PauseListener")
        .Parent<BehaviourScripts::EngineMoxtarBehaviour>()
        .Method<&PauseListener::OnApplicationPause>("OnApplicationPause");
const auto s_DisplayEvents =
    Moxtar::ClassBuilder<DisplayEvents>("BehaviourTestGame.dll", "HostServicesTests", "DisplayEvents")
        .Method<&DisplayEvents::FireDisplaysUpdated>("FireDisplaysUpdated")
        .Method<&DisplayEvents::FireBannerWasLoaded>("FireBannerWasLoaded");

using NotificationsTest = BehaviourScripts::BehaviourTest;

// The cast is unchecked: the caller must already know that the value converts to a table.
Hashtable* AsTable(ScriptObject* object)
{
    return static_cast<Hashtable*>(object);
}

ArrayList* AsList(ScriptObject* object)
{
    return static_cast<ArrayList*>(object);
}

// A conversion that does not raise returns a marker text, so the caller's comparison fails with a
// readable message. Exceptions of other types pass through.
std::string ExceptionMessage(const HostValue& value)
{
    try
    {
        PlatformValueToScriptObject(value);
    }
    catch (const Moxtar::ManagedException& exception)
    {
        return Moxtar::ToUTF8(exception.Get()->get_Message());
    }
    return "<no exception>";
}

TEST(RemoteNotificationPayload, ApsFieldsAreTakenAndOtherKeysPassedOn)
{
    // The three known fields move out of "aps" into members, and the remaining top-level key goes
    // to userInfo, which therefore holds one entry. A plain text alert leaves showView true.
    RemoteNotification plain = ParseRemoteNotification(
        HostValue::Dictionary({{Text("aps"), HostValue::Dictionary({{Text("alert"), Text("Hello")},
                                                                    {Text("badge"), HostValue::Number("i", int64_t(3))},
                                                                    {Text("sound"), Text("chime")}})},
                               {Text("campaign"), Text("spring")}}));
    EXPECT_EQ(plain.alertBody, "Hello");
    EXPECT_TRUE(plain.showView);
    EXPECT_EQ(plain.badge, 3);
    EXPECT_EQ(plain.sound, "chime");
    ASSERT_NE(plain.userInfo, nullptr);
    ASSERT_EQ(plain.userInfo->dictionary.size(), 1u);
    EXPECT_EQ(plain.userInfo->Find("campaign")->text, "spring");

    // Here the alert is a dictionary without a body, so the body is empty and show-view decides
    // the flag. With no key besides "aps", userInfo is null rather than an empty dictionary.
    RemoteNotification nested = ParseRemoteNotification(HostValue::Dictionary(
        {{Text("aps"),
          HostValue::Dictionary(
              {{Text("alert"), HostValue::Dictionary({{Text("show-view"), HostValue::Number("c", int64_t(0))}})}})}}));
    EXPECT_EQ(nested.alertBody, "");
    EXPECT_FALSE(nested.showView);
    EXPECT_EQ(nested.badge, 0);
    EXPECT_EQ(nested.userInfo, nullptr);
}

TEST_F(NotificationsTest, ValuesConvertByClassAndEncoding)
{
    ScriptObject* date = PlatformValueToScriptObject(HostValue::Date(0.0));
    // Script dates count 100-nanosecond ticks from year 1, and host dates count seconds from the
    // start of 2001, so zero becomes the tick count of that day. The 1.5 seconds below add
    // 15,000,000 ticks.
    EXPECT_EQ(Moxtar::Unbox<int64_t>(date), 631139040000000000LL);
    EXPECT_EQ(Moxtar::Unbox<int64_t>(PlatformValueToScriptObject(HostValue::Date(1.5))), 631139040015000000LL);

    // The encoding picks the boxed type: "c" gives bool, "i" int32, "q" int64, "f" float and "d"
    // double. The last two encodings have no conversion and are left out without an exception, so
    // seven values give a list of five.
    ArrayList* numbers = AsList(PlatformValueToScriptObject(HostValue::Array({
        HostValue::Number("c", int64_t(1)),
        HostValue::Number("i", int64_t(-5)),
        HostValue::Number("q", int64_t(1) << 40),
        HostValue::Number("f", 0.5),
        HostValue::Number("d", 0.25),
        HostValue::Number("C", int64_t(200)),
        HostValue::Number("ii", int64_t(1)),
    })));
    ASSERT_EQ(numbers->get_Count(), 5);
    // Unboxing must name the exact type that was boxed, so these lines check the type as well as
    // the value.
    EXPECT_TRUE(Moxtar::Unbox<bool>(numbers->get_Item(0)));
    EXPECT_EQ(Moxtar::Unbox<int32_t>(numbers->get_Item(1)), -5);
    EXPECT_EQ(Moxtar::Unbox<int64_t>(numbers->get_Item(2)), int64_t(1) << 40);
    EXPECT_EQ(Moxtar::Unbox<float>(numbers->get_Item(3)), 0.5f);
    EXPECT_EQ(Moxtar::Unbox<double>(numbers->get_Item(4)), 0.25);

    ArrayList* bytes = AsList(PlatformValueToScriptObject(HostValue::Data({7, 255})));
    ASSERT_EQ(bytes->get_Count(), 2);
    // 255 shows that bytes are boxed unsigned.
    EXPECT_EQ(Moxtar::Unbox<uint8_t>(bytes->get_Item(1)), 255);

    Hashtable* table = AsTable(PlatformValueToScriptObject(
        HostValue::Dictionary({{Text("name"), Text("x")}, {Text("skipped"), HostValue::Number("S", int64_t(1))}})));
    // The entry whose value has no conversion is dropped along with its key.
    EXPECT_EQ(table->get_Count(), 1);
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::String*>(table->get_Item(Moxtar::NewString(u"name")))), "x");
}

TEST_F(NotificationsTest, NestingIsBoundedAtTenLevels)
{
    // The leaf itself counts as a level: nested(10) is a text inside nine arrays, and nested(11)
    // one inside ten.
    auto nested = [](int levels) {
        HostValue value = Text("leaf");
        for (int level = 1; level < levels; ++level)
            value = HostValue::Array({value});
        return value;
    };
    // Takes levels - 1 steps down through first elements and gives null on meeting an empty list.
    // The cast on the null return lets both returns have one type, which the lambda needs.
    auto innermost = [](ScriptObject* object, int levels) {
        for (int level = 1; level < levels; ++level)
        {
            ArrayList* list = AsList(object);
            if (list->get_Count() == 0)
                return static_cast<ScriptObject*>(nullptr);
            object = list->get_Item(0);
        }
        return object;
    };
    ScriptObject* ten = innermost(PlatformValueToScriptObject(nested(10)), 10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::String*>(ten)), "leaf");
    // The level-10 list holds nothing: its element, at level 11, converts to null and is left out.
    EXPECT_EQ(innermost(PlatformValueToScriptObject(nested(11)), 11), nullptr);
    // Nine steps down reach the tenth list, which exists but is empty: the limit cuts off the
    // element and keeps the lists around it.
    EXPECT_EQ(AsList(innermost(PlatformValueToScriptObject(nested(11)), 10))->get_Count(), 0);
}

TEST_F(NotificationsTest, NonStringKeysAndUnknownClassesRaise)
{
    EXPECT_EQ(ExceptionMessage(HostValue::Dictionary({{HostValue::Number("i", int64_t(1)), Text("v")}})),
              "Invalid key/value type.");
    // An element of no known class raises, unlike a number with an unknown encoding, which is
    // skipped.
    EXPECT_EQ(ExceptionMessage(HostValue::Array({HostValue()})), "Invalid key/value type.");
    // This many seconds cannot fit in 64-bit ticks; the conversion raises instead of overflowing.
    EXPECT_EQ(ExceptionMessage(HostValue::Date(1e300)), "Invalid key/value type.");
}

TEST_F(NotificationsTest, LocalNotificationsAreCopiedForScripts)
{
    // The list is shared and may already hold entries from elsewhere, so counts and indices are
    // taken relative to its present size.
    const int before = GetLocalNotificationCount();
    HostLocalNotification withInfo;
    withInfo.alertBody = "Come back";
    withInfo.userInfo = HostValue::Dictionary({{Text("reward"), HostValue::Number("i", int64_t(5))}});
    AddReceivedLocalNotification(withInfo);
    AddReceivedLocalNotification(HostLocalNotification());
    ASSERT_EQ(GetLocalNotificationCount(), before + 2);

    LocalNotificationHandle* first = CopyLocalNotification(before);
    EXPECT_STREQ(GetLocalNotificationAlertBody(first), "Come back");
    Hashtable* info = AsTable(GetLocalNotificationUserInfo(first));
    EXPECT_EQ(Moxtar::Unbox<int32_t>(info->get_Item(Moxtar::NewString(u"reward"))), 5);
    // Empties the handle but does not free it: the getters still accept it and return null, and
    // the delete below releases the memory.
    DestroyLocalNotificationHandle(first);
    EXPECT_EQ(GetLocalNotificationAlertBody(first), nullptr);
    EXPECT_EQ(GetLocalNotificationUserInfo(first), nullptr);
    delete first;

    LocalNotificationHandle* second = CopyLocalNotification(before + 1);
    EXPECT_EQ(GetLocalNotificationAlertBody(second), nullptr);
    // A notification without user info gives an empty table, whereas an emptied handle gives null.
    EXPECT_EQ(AsTable(GetLocalNotificationUserInfo(second))->get_Count(), 0);
    delete second;
    // One past the last entry and a negative index both give null, so callers must check before
    // use.
    EXPECT_EQ(CopyLocalNotification(before + 2), nullptr);
    EXPECT_EQ(CopyLocalNotification(-1), nullptr);

    SetRemoteNotificationError(nullptr);
    EXPECT_EQ(GetRemoteNotificationError(), "unknown error");
}

TEST_F(NotificationsTest, DeferredEventsAreDeliveredOnceInTheirOrder)
{
    AddScript<PauseListener>(MakeObject("Listener"));
    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    // Delivery calls the static script methods through these two fields, so they must be set
    // before the events are processed. The zero is the parameter count to match.
    common.fireDisplaysUpdated = ScriptClassFindMethod(Moxtar::TypeOf<DisplayEvents>(), "FireDisplaysUpdated", 0);
    common.fireBannerWasLoaded = ScriptClassFindMethod(Moxtar::TypeOf<DisplayEvents>(), "FireBannerWasLoaded", 0);
    // Discards what was logged while the script was being added, so the later comparisons start
    // from an empty log.
    TakeLog();

    // Raised in an order unlike that of delivery, and with the pause doubled, to show that neither
    // the raising order nor the repeat survives. Resume comes after pause on delivery, so the
    // script ends up unpaused.
    RaiseDeferredHostEvent(DeferredHostEvent::kWillResume);
    RaiseDeferredHostEvent(DeferredHostEvent::kWillPause);
    RaiseDeferredHostEvent(DeferredHostEvent::kWillPause);
    RaiseDeferredHostEvent(DeferredHostEvent::kBannerLoaded);
    RaiseDeferredHostEvent(DeferredHostEvent::kDisplaysUpdated);
    EXPECT_EQ(TakeLog(), Strings{});
    ProcessDeferredHostEvents();
    EXPECT_EQ(TakeLog(), (Strings{"FireDisplaysUpdated", "FireBannerWasLoaded", "Pause true", "Pause false"}));
    // The first pass used up the pending events, so a second one has nothing to deliver.
    ProcessDeferredHostEvents();
    EXPECT_EQ(TakeLog(), Strings{});
}
} // namespace
