#include "Classes/Services/ScriptServiceAdapters.h"

#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"

namespace
{
class HostPlayerPrefsStore final : public PlayerPrefsStore
{
public:
    bool SetInt(const std::string& key, int32_t value) override { return PlayerPrefs::SetInt(key, value); }
    bool SetFloat(const std::string& key, float value) override { return PlayerPrefs::SetFloat(key, value); }
    bool SetString(const std::string& key, const std::string& value) override
    {
        return PlayerPrefs::SetString(key, value);
    }
    int32_t GetInt(const std::string& key, int32_t defaultValue) override
    {
        return PlayerPrefs::GetInt(key, defaultValue);
    }
    float GetFloat(const std::string& key, float defaultValue) override
    {
        return PlayerPrefs::GetFloat(key, defaultValue);
    }
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        return PlayerPrefs::GetString(key, defaultValue);
    }
    bool HasKey(const std::string& key) override { return PlayerPrefs::HasKey(key); }
    void DeleteKey(const std::string& key) override { PlayerPrefs::DeleteKey(key); }
};

class HostDeviceFacts final : public DeviceFacts
{
public:
    int32_t GetDeviceGeneration() override { return HostGetDeviceGeneration(); }
    std::string GetDeviceUniqueIdentifier() override { return ::GetDeviceUniqueIdentifier(); }
    // The host has no network monitor: the network counts as not reachable.
    int32_t GetInternetReachability() override { return 0; }
};

class HostReceivedNotifications final : public ReceivedNotifications
{
public:
    int GetLocalNotificationCount() override { return ::GetLocalNotificationCount(); }
    LocalNotificationHandle* CopyLocalNotification(int index) override { return ::CopyLocalNotification(index); }
    const char* GetAlertBody(const LocalNotificationHandle& notification) override
    {
        return GetLocalNotificationAlertBody(&notification);
    }
    ScriptObject* GetUserInfo(const LocalNotificationHandle& notification) override
    {
        return GetLocalNotificationUserInfo(&notification);
    }
    void DestroyLocalNotification(LocalNotificationHandle* notification) override
    {
        DestroyLocalNotificationHandle(notification);
        delete notification;
    }
};

HostPlayerPrefsStore s_HostPlayerPrefsStore;
HostDeviceFacts s_HostDeviceFacts;
HostReceivedNotifications s_HostReceivedNotifications;
} // namespace

void InstallScriptServiceAdapters()
{
    SetPlayerPrefsStore(&s_HostPlayerPrefsStore);
    SetDeviceFacts(&s_HostDeviceFacts);
    SetReceivedNotifications(&s_HostReceivedNotifications);
}
