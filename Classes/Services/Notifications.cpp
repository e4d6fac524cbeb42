/*
 * Keeps what the host reports until scripts ask for it or the next frame delivers it. Received
 * notifications, the device token and the registration error sit in one store, which the host side
 * fills and the script side reads, local notifications as separate copies. Platform values are
 * turned into script collections by two functions that call each other and carry the nesting depth
 * along. Deferred events are only flags, which ProcessDeferredHostEvents takes and turns into
 * script calls or pause messages.
 */
#include "Classes/Services/Notifications.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace
{
// Each received local notification is kept as a copy of its own.
struct NotificationStore
{
    std::vector<HostLocalNotification> receivedLocalNotifications;
    std::vector<RemoteNotification> receivedRemoteNotifications;
    std::vector<uint8_t> remoteNotificationDeviceToken;
    std::string remoteNotificationError;
};

NotificationStore& Store()
{
    static NotificationStore store;
    return store;
}

// Indexed by the enumerator's value, which is why kCount has to stay last in DeferredHostEvent.
std::array<bool, size_t(DeferredHostEvent::kCount)> gRaisedEvents{};

// 2001-01-01 00:00:00 UTC in ticks of 100 ns since the year 1.
constexpr int64_t kReferenceDateTicks = 631139040000000000LL;
constexpr char kInvalidKeyValueType[] = "Invalid key/value type.";

ScriptClass* CoreClass(const char* nameSpace, const char* name)
{
    return FindScriptClass("mscorlib.dll", nameSpace, name);
}

// The box is filled from the address of the value, so T has to be the native counterpart of the
// named class, as int32_t is for "Int32".
template<class T>
ScriptObject* BoxAs(const char* className, T value)
{
    return ScriptValueBox(CoreClass("System", className), &value);
}

// Calls the collection's "Add" with the arguments.
void CallAdd(ScriptObject* collection, std::initializer_list<ScriptObject*> arguments)
{
    // The argument count selects the method: one for an "ArrayList", two (key and value) for a
    // "Hashtable".
    ScriptingInvocation add(ScriptClassFindMethod(ScriptObjectClass(collection), "Add", int(arguments.size())));
    add.m_Object = collection;
    for (ScriptObject* argument : arguments)
        add.m_Arguments.AddObject(argument);
    add.InvokeDiscardingException();
}

ScriptObject* NewCollection(const char* name)
{
    ScriptObject* collection = ScriptObjectNew(CoreClass("System.Collections", name));
    ScriptObjectRunConstructor(collection);
    return collection;
}

ScriptObject* NumberToScriptObject(const HostValue& number)
{
    // Only a single-character encoding is understood. Others, and characters without a case below
    // such as the unsigned 'I', give null, which makes the enclosing collection leave the number
    // out.
    if (number.encoding.size() != 1)
        return nullptr;
    switch (number.encoding[0])
    {
    case 'c': return BoxAs<bool>("Boolean", number.BoolValue());
    case 'i': return BoxAs<int32_t>("Int32", number.IntValue());
    case 'q': return BoxAs<int64_t>("Int64", number.IsFloatingNumber() ? int64_t(number.real) : number.integer);
    case 'f': return BoxAs<float>("Single", number.FloatValue());
    case 'd': return BoxAs<double>("Double", number.IsFloatingNumber() ? number.real : double(number.integer));
    default: return nullptr;
    }
}

// Declared ahead because dictionaries and values convert each other recursively.
ScriptObject* DictionaryToScript(const HostValue& dictionary, int depth);

ScriptObject* ValueToScript(const HostValue& value, int depth)
{
    // With a limit of 10, a dictionary at level 10 is still converted, but its values are at level
    // 11 and become null, so it arrives as an empty "Hashtable".
    if (depth > kMaxPayloadDepth)
        return nullptr;
    switch (value.type)
    {
    case HostValue::Type::kDictionary: return DictionaryToScript(value, depth);
    case HostValue::Type::kArray:
    {
        ScriptObject* list = NewCollection("ArrayList");
        for (const HostValue& element : value.array)
        {
            if (ScriptObject* converted = ValueToScript(element, depth + 1))
                CallAdd(list, {converted});
        }
        return list;
    }
    case HostValue::Type::kString: return ScriptStringNewLength(value.text.data(), int(value.text.size()));
    case HostValue::Type::kData:
    {
        ScriptObject* list = NewCollection("ArrayList");
        for (uint8_t byte : value.bytes)
            CallAdd(list, {BoxAs<uint8_t>("Byte", byte)});
        return list;
    }
    case HostValue::Type::kDate:
    {
        // Dates outside what ticks can hold have no DateTime: refused like a
        // value of an unknown class.
        const double ticks = std::trunc(value.secondsSinceReferenceDate * 10000000.0);
        // Written as a negated less-than so that NaN is refused too: every ordered comparison with
        // NaN is false.
        if (!(std::fabs(ticks) < 9.0e18))
            RaiseOrvexException("%s", kInvalidKeyValueType);
        // A date 1.5 seconds after the reference date adds 15,000,000 ticks to the constant.
        return BoxAs<int64_t>("DateTime", int64_t(ticks) + kReferenceDateTicks);
    }
    case HostValue::Type::kNumber: return NumberToScriptObject(value);
    default: RaiseOrvexException("%s", kInvalidKeyValueType);
    }
}

ScriptObject* DictionaryToScript(const HostValue& dictionary, int depth)
{
    ScriptObject* table = NewCollection("Hashtable");
    for (const auto& [key, value] : dictionary.dictionary)
    {
        if (key.type != HostValue::Type::kString)
            RaiseOrvexException("%s", kInvalidKeyValueType);
        // An entry whose value converts to null is left out together with its key, so a script
        // sees it as absent and not as a null value.
        if (ScriptObject* converted = ValueToScript(value, depth + 1))
            CallAdd(table, {ScriptStringNewLength(key.text.data(), int(key.text.size())), converted});
    }
    return table;
}

void InvokeStatic(const ScriptMethodRef& method)
{
    // A script method that was not found is skipped silently.
    if (!method)
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.InvokeDiscardingException();
}

void SendApplicationPause(bool paused)
{
    MessageData data;
    data.SetData(paused, kMessageParameterBool);
    SendMessageToAllActiveGameObjects(kOnApplicationPause, data);
}

// Clears the flag while reading it, before the caller delivers anything. An event that a receiver
// raises again during its own delivery therefore survives until the next pass instead of being
// wiped afterwards.
bool TakeRaised(DeferredHostEvent event)
{
    const bool raised = gRaisedEvents[size_t(event)];
    gRaisedEvents[size_t(event)] = false;
    return raised;
}
} // namespace

RemoteNotification ParseRemoteNotification(const HostValue& payload)
{
    RemoteNotification parsed;
    for (const auto& [key, value] : payload.dictionary)
    {
        // A key that is not a string fails this test and lands in userInfo like other entries; it
        // is the later conversion to a "Hashtable" that refuses it.
        if (key.type == HostValue::Type::kString && key.text == "aps")
        {
            if (const HostValue* alert = value.Find("alert"))
            {
                if (alert->type == HostValue::Type::kDictionary)
                {
                    // Either entry may be missing: the body then stays empty and showView keeps
                    // its default of true.
                    if (const HostValue* body = alert->Find("body"))
                        parsed.alertBody = body->text;
                    if (const HostValue* showView = alert->Find("show-view"))
                        parsed.showView = showView->BoolValue();
                }
                else
                    parsed.alertBody = alert->text;
            }
            // Without a badge entry the field stays 0, so an absent badge and a badge of 0 look
            // the same to the reader.
            if (const HostValue* badge = value.Find("badge"))
                parsed.badge = badge->IntValue();
            if (const HostValue* sound = value.Find("sound"))
                parsed.sound = sound->text;
            continue;
        }
        if (parsed.userInfo == nullptr)
            parsed.userInfo = std::make_unique<HostValue>(HostValue::Dictionary({}));
        parsed.userInfo->dictionary.emplace_back(key, value);
    }
    return parsed;
}

void AddReceivedLocalNotification(const HostLocalNotification& notification)
{
    Store().receivedLocalNotifications.push_back(notification);
}

void AddReceivedRemoteNotification(const HostValue& payload)
{
    Store().receivedRemoteNotifications.push_back(ParseRemoteNotification(payload));
}

void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token)
{
    Store().remoteNotificationDeviceToken = token;
}

void SetRemoteNotificationError(const char* description)
{
    Store().remoteNotificationError = description != nullptr ? description : "unknown error";
}

int GetLocalNotificationCount()
{
    return int(Store().receivedLocalNotifications.size());
}

LocalNotificationHandle* CopyLocalNotification(int index)
{
    const std::vector<HostLocalNotification>& local = Store().receivedLocalNotifications;
    // The sign is tested first, since a negative index converted to size_t would become a huge
    // number.
    if (index < 0 || size_t(index) >= local.size())
        return nullptr;
    // The caller owns the handle. Its copy does not depend on the store, so notifications added
    // later cannot invalidate it.
    return new LocalNotificationHandle{std::make_unique<HostLocalNotification>(local[size_t(index)])};
}

const char* GetLocalNotificationAlertBody(const LocalNotificationHandle* handle)
{
    if (handle == nullptr || handle->notification == nullptr || !handle->notification->alertBody)
        return nullptr;
    // The text belongs to the handle's notification: the pointer is good only until
    // DestroyLocalNotificationHandle is called on it.
    return handle->notification->alertBody->c_str();
}

ScriptObject* GetLocalNotificationUserInfo(const LocalNotificationHandle* handle)
{
    if (handle == nullptr || handle->notification == nullptr)
        return nullptr;
    const std::optional<HostValue>& userInfo = handle->notification->userInfo;
    return DictionaryToScriptHashtable(userInfo ? *userInfo : HostValue::Dictionary({}));
}

void DestroyLocalNotificationHandle(LocalNotificationHandle* handle)
{
    // Only the notification is released, not the handle itself. Getters called on the handle
    // afterwards answer null, and a second call here changes nothing.
    if (handle != nullptr)
        handle->notification.reset();
}

// This is the live store, not a snapshot: a later AddReceivedRemoteNotification may move the
// elements, so pointers or iterators into it must not be kept.
const std::vector<RemoteNotification>& GetReceivedRemoteNotifications()
{
    return Store().receivedRemoteNotifications;
}

const std::vector<uint8_t>& GetRemoteNotificationDeviceToken()
{
    return Store().remoteNotificationDeviceToken;
}

const std::string& GetRemoteNotificationError()
{
    return Store().remoteNotificationError;
}

ScriptObject* PlatformValueToScriptObject(const HostValue& value)
{
    return ValueToScript(value, 1);
}

ScriptObject* DictionaryToScriptHashtable(const HostValue& dictionary)
{
    return DictionaryToScript(dictionary, 1);
}

void RaiseDeferredHostEvent(DeferredHostEvent event)
{
    gRaisedEvents[size_t(event)] = true;
}

void ProcessDeferredHostEvents()
{
    // The script events, in the order of DeferredHostEvent.
    static constexpr ScriptMethodRef CommonScriptingClasses::*kMethods[] = {
        &CommonScriptingClasses::fireDisplaysUpdated, &CommonScriptingClasses::fireBannerWasClicked,
        &CommonScriptingClasses::fireBannerWasLoaded, &CommonScriptingClasses::fireBannerFailedToLoad,
        &CommonScriptingClasses::fireInterstitialWasLoaded};
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // The index serves both as enumerator and as position in kMethods: 2 is kBannerLoaded and
    // fireBannerWasLoaded. A new script event needs its place in both, ahead of kWillPause.
    for (size_t i = 0; i < std::size(kMethods); ++i)
    {
        // TakeRaised stands first so that the flag is cleared even without the scripting classes.
        // The event is then dropped, not saved for a later frame.
        if (TakeRaised(DeferredHostEvent(i)) && common != nullptr)
            InvokeStatic(common->*kMethods[i]);
    }
    // If both events were raised since the last pass, pausing goes first, so the objects end up
    // resumed.
    if (TakeRaised(DeferredHostEvent::kWillPause))
        SendApplicationPause(true);
    if (TakeRaised(DeferredHostEvent::kWillResume))
        SendApplicationPause(false);
}
