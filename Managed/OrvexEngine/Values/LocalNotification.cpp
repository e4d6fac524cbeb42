/*
 * Lets scripts read the notifications the application received and release the native copy behind
 * each one. NotificationServices asks the engine for a count and then for one object per index,
 * and the getters of such an object hand the object itself to their natives. Destroy releases the
 * native copy, and Finalize runs it too when the object is finalized.
 */
#include "Managed/OrvexEngine/Values/LocalNotification.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine::iOS
{
// 730485 days of 864000000000 ticks each.
int64_t LocalNotification::m_NSReferenceDateTicks = 631139040000000000LL;

System::String* LocalNotification::get_alertBody()
{
    // The object travels as an explicit first argument, although the parameter list in the name is
    // empty.
    const auto native =
        InternalCall<"OrvexEngine.iOS.LocalNotification::get_alertBody()", System::String*(System::Object*)>();
    return native(this);
}

System::Collections::Hashtable* LocalNotification::get_userInfo()
{
    const auto native = InternalCall<"OrvexEngine.iOS.LocalNotification::get_userInfo()",
                                     System::Collections::Hashtable*(System::Object*)>();
    return native(this);
}

void LocalNotification::Destroy()
{
    const auto native = InternalCall<"OrvexEngine.iOS.LocalNotification::Destroy()", void(System::Object*)>();
    native(this);
}

// The base finalizer runs also when the release throws.
void LocalNotification::Finalize()
{
    System::FinalizeAfter(this, [this] { Destroy(); });
}

int32_t NotificationServices::get_localNotificationCount()
{
    const auto native = InternalCall<"OrvexEngine.iOS.NotificationServices::get_localNotificationCount()", int32_t()>();
    return native();
}

LocalNotification* NotificationServices::GetLocalNotification(int32_t index)
{
    const auto native = InternalCall<"OrvexEngine.iOS.NotificationServices::GetLocalNotification(System.Int32)",
                                     LocalNotification*(int32_t)>();
    return native(index);
}

// The count is read once and sizes the array, so the indices run from 0 to count - 1. Two calls
// give separate arrays with separate objects; a count of 0 gives an empty array.
Moxtar::Array<LocalNotification*>* NotificationServices::get_localNotifications()
{
    const int32_t count = get_localNotificationCount();
    auto* notifications = Moxtar::Array<LocalNotification*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*notifications)[i] = GetLocalNotification(i);
    return notifications;
}

static const auto s_LocalNotificationClass =
    Moxtar::ClassBuilder<LocalNotification>("OrvexEngine.dll", "OrvexEngine.iOS", "LocalNotification")
        .Field("m_NotificationWrapper", &LocalNotification::m_NotificationWrapper, Moxtar::kFieldPrivate)
        .StaticField("m_NSReferenceDateTicks", &LocalNotification::m_NSReferenceDateTicks, Moxtar::kFieldPrivate);
static const auto s_NotificationServicesClass =
    Moxtar::ClassBuilder<NotificationServices>("OrvexEngine.dll", "OrvexEngine.iOS", "NotificationServices");
} // namespace OrvexEngine::iOS
