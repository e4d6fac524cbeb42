#pragma once

// What the host hands to scripts outside platform callbacks: the received
// local and remote notifications, the push registration result, and the
// deferred host events, delivered early in the next frame.

#include "Platform/Host/HostLocalNotification.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RemoteNotification
{
    std::string alertBody;
    bool showView = true;
    int32_t badge = 0;
    std::string sound;
    // Every top-level payload entry other than "aps"; null when there is none.
    std::unique_ptr<HostValue> userInfo;
};

// A remote notification payload parsed: "aps" gives the alert (a text, or a
// dictionary with "body" and "show-view"), the badge and the sound.
RemoteNotification ParseRemoteNotification(const HostValue& payload);

// One copy of a received local notification, owned by a script object.
struct LocalNotificationHandle
{
    std::unique_ptr<HostLocalNotification> notification;
};

// Store side, called by the application delegate.
void AddReceivedLocalNotification(const HostLocalNotification& notification);
void AddReceivedRemoteNotification(const HostValue& payload);
void SetRemoteNotificationDeviceToken(const std::vector<uint8_t>& token);
// Null keeps "unknown error".
void SetRemoteNotificationError(const char* description);

// Script side.
int GetLocalNotificationCount();
// A fresh copy of the stored notification; null for an index out of range
// (the scripting API checks it first and raises).
LocalNotificationHandle* CopyLocalNotification(int index);
// Null for an empty handle or a notification without alert body.
const char* GetLocalNotificationAlertBody(const LocalNotificationHandle* handle);
// A "Hashtable" (empty without user info); null for an empty handle.
ScriptObject* GetLocalNotificationUserInfo(const LocalNotificationHandle* handle);
void DestroyLocalNotificationHandle(LocalNotificationHandle* handle);

const std::vector<RemoteNotification>& GetReceivedRemoteNotifications();
const std::vector<uint8_t>& GetRemoteNotificationDeviceToken();
const std::string& GetRemoteNotificationError();

// Platform values as script objects: dictionaries become "Hashtable"s,
// arrays "ArrayList"s (elements that convert to null left out), data an
// "ArrayList" of bytes, dates "DateTime"s, numbers boxed by their encoding.
// A non-string key or a value of another class raises the script exception
// "Invalid key/value type.". Values nested deeper than kMaxPayloadDepth
// levels (the top level is 1) convert to null: a bound of our own, so that
// no payload recurses without limit.
constexpr int kMaxPayloadDepth = 10;
ScriptObject* PlatformValueToScriptObject(const HostValue& value);
ScriptObject* DictionaryToScriptHashtable(const HostValue& dictionary);

// The deferred host events, in delivery order. The engine entry points that
// report them (display list updated, banner and interstitial events, will
// pause, will resume) only raise the event's flag; raising it again before
// the next frame changes nothing.
enum class DeferredHostEvent
{
    kDisplaysUpdated,
    kBannerActionFinished,
    kBannerLoaded,
    kBannerFailed,
    kInterstitialLoaded,
    kWillPause,
    kWillResume,
    kCount,
};
void RaiseDeferredHostEvent(DeferredHostEvent event);
// Once per frame, after the time step and before the fixed steps: the five
// script events, then "OnApplicationPause" true and then false.
void ProcessDeferredHostEvents();
