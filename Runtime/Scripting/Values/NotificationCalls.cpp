// The local notifications scripts read: each script notification object owns
// its own copy of a received notification until it is destroyed.

#include "Platform/Moxtar/Object.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// Its count of 0 puts any index out of bounds in NotificationServices_GetLocalNotification, so
// scripts get an exception there and not a wrapper around a null copy.
class NullReceivedNotifications final : public ReceivedNotifications
{
public:
    int GetLocalNotificationCount() override { return 0; }
    LocalNotificationHandle* CopyLocalNotification(int) override { return nullptr; }
    const char* GetAlertBody(const LocalNotificationHandle&) override { return nullptr; }
    ScriptObject* GetUserInfo(const LocalNotificationHandle&) override { return nullptr; }
    void DestroyLocalNotification(LocalNotificationHandle*) override {}
};

NullReceivedNotifications s_NullReceivedNotifications;
// Never null, because SetReceivedNotifications replaces null with the null store. It is borrowed:
// whoever installs a store keeps it alive while it is installed.
ReceivedNotifications* s_ReceivedNotifications = &s_NullReceivedNotifications;

// Gives null both for a null script object and for one whose notification was destroyed, so
// callers need a single test.
LocalNotificationHandle* HandleOf(ScriptObject* self)
{
    return self != nullptr ? NativeRecordOf<LocalNotificationHandle>(self) : nullptr;
}

int32_t NotificationServices_GetLocalNotificationCount()
{
    return s_ReceivedNotifications->GetLocalNotificationCount();
}

// Makes a new script object with its own copy on each call: asking twice for index 0 gives two
// objects, each to be destroyed separately.
ScriptObject* NotificationServices_GetLocalNotification(int32_t index)
{
    // With a count of 3, indexes 0 to 2 pass while -1 and 3 raise. There is no return after the
    // raise: the code relies on it leaving the method.
    if (index < 0 || index >= s_ReceivedNotifications->GetLocalNotificationCount())
        RaiseOrvexException("Index out of bounds.");
    ScriptObject* wrapper = ScriptObjectNew(FindCommonScriptingClasses()->localNotification);
    // The wrapper's slot now holds the only pointer kept here to the copy, and
    // LocalNotification_Destroy releases it from there.
    NativeRecordOf<LocalNotificationHandle>(wrapper) = s_ReceivedNotifications->CopyLocalNotification(index);
    return wrapper;
}

// Null has two causes here: the object has no notification, or the notification has no alert text.
ScriptString* LocalNotification_GetAlertBody(ScriptObject* self)
{
    const LocalNotificationHandle* handle = HandleOf(self);
    const char* text = handle != nullptr ? s_ReceivedNotifications->GetAlertBody(*handle) : nullptr;
    return text != nullptr ? ScriptStringNew(text) : nullptr;
}

ScriptObject* LocalNotification_GetUserInfo(ScriptObject* self)
{
    const LocalNotificationHandle* handle = HandleOf(self);
    return handle != nullptr ? s_ReceivedNotifications->GetUserInfo(*handle) : nullptr;
}

void LocalNotification_Destroy(ScriptObject* self)
{
    LocalNotificationHandle* handle = HandleOf(self);
    if (handle == nullptr)
        return;
    // The store releases the copy because it made it, and because ReceivedNotifications.h only
    // declares the handle type, without a definition to delete through.
    s_ReceivedNotifications->DestroyLocalNotification(handle);
    // Makes a repeated Destroy return early and later reads answer null.
    NativeRecordOf<LocalNotificationHandle>(self) = nullptr;
}
} // namespace

// The reference is to the store installed at this moment; fetch it again after
// SetReceivedNotifications instead of keeping it.
ReceivedNotifications& GetReceivedNotifications()
{
    return *s_ReceivedNotifications;
}

void SetReceivedNotifications(ReceivedNotifications* notifications)
{
    s_ReceivedNotifications = notifications != nullptr ? notifications : &s_NullReceivedNotifications;
}

void RegisterNotificationCalls()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_alertBody",
                         reinterpret_cast<const void*>(&LocalNotification_GetAlertBody));
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_userInfo",
                         reinterpret_cast<const void*>(&LocalNotification_GetUserInfo));
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::Destroy",
                         reinterpret_cast<const void*>(&LocalNotification_Destroy));
    RegisterInternalCall("OrvexEngine.iOS.NotificationServices::get_localNotificationCount",
                         reinterpret_cast<const void*>(&NotificationServices_GetLocalNotificationCount));
    RegisterInternalCall("OrvexEngine.iOS.NotificationServices::GetLocalNotification",
                         reinterpret_cast<const void*>(&NotificationServices_GetLocalNotification));
}
