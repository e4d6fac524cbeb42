#pragma once

// The local notifications the application received, as the script API's
// natives read them. The host installs its store when it starts; until then
// the null store has received none.

#include "Runtime/Moxtar/ScriptingTypes.h"

// A copy of one received notification, owned by one script object.
struct LocalNotificationHandle;

class ReceivedNotifications
{
public:
    virtual ~ReceivedNotifications() = default;
    virtual int GetLocalNotificationCount() = 0;
    // A new copy of the notification at an index below the count.
    virtual LocalNotificationHandle* CopyLocalNotification(int index) = 0;
    // Null when the notification has no alert text.
    virtual const char* GetAlertBody(const LocalNotificationHandle& notification) = 0;
    // A new "Hashtable" of the notification's user information.
    virtual ScriptObject* GetUserInfo(const LocalNotificationHandle& notification) = 0;
    // Releases and deletes the copy.
    virtual void DestroyLocalNotification(LocalNotificationHandle* notification) = 0;
};

ReceivedNotifications& GetReceivedNotifications();
// Null installs the null store again.
void SetReceivedNotifications(ReceivedNotifications* notifications);
