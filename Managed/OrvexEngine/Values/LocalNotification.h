#pragma once

// The local notifications the application received, as scripts read them.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Collections.h"

#include <cstdint>

namespace OrvexEngine::iOS
{
// One received notification; the object owns its own copy until Destroy.
class LocalNotification : public System::Object
{
public:
    // Null when the notification has no alert text.
    System::String* get_alertBody();
    System::Collections::Hashtable* get_userInfo();
    void Destroy();
    void Finalize() override;

    // The native copy; null after Destroy.
    void* m_NotificationWrapper;
    // 2001-01-01 00:00:00 UTC, the platform's reference date, in ticks of
    // 100 ns since the year 1.
    static int64_t m_NSReferenceDateTicks;
};

class NotificationServices : public System::Object
{
public:
    static int32_t get_localNotificationCount();
    // A new object for each call; an index outside the received ones raises.
    static LocalNotification* GetLocalNotification(int32_t index);
    static Moxtar::Array<LocalNotification*>* get_localNotifications();
};
} // namespace OrvexEngine::iOS
