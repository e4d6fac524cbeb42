/*
 * Logs device facts and local notifications as a script sees them, and keeps a count of quits
 * across launches. Start reads the count that OnApplicationQuit raises, through one shared
 * preference key, while Update works through the notification list with an index that persists
 * between frames.
 */
#include "Classes/Sample/DeviceProbe.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/LocalNotification.h"
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
using OrvexEngine::PlayerPrefs;
using OrvexEngine::iOS::LocalNotification;
using OrvexEngine::iOS::NotificationServices;

// Start and OnApplicationQuit must use the same key; changing it makes the count begin again from
// 0.
constexpr const char16_t* kQuitsKey = u"Sample.DeviceProbe quits";

void DeviceProbe::Start()
{
    OrvexEngine::Debug::Log(
        Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.DeviceProbe sees a screen of {0} dpi"),
                       OrvexEngine::Screen::get_dpi()));
    // The default of 0 covers a first launch. This run's own quit is not in the number, as it is
    // added only at the end.
    OrvexEngine::Debug::Log(
        Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.DeviceProbe counts {0} earlier quits"),
                       PlayerPrefs::GetInt(Moxtar::NewString(kQuitsKey), 0)));
}

void DeviceProbe::Update()
{
    Moxtar::Array<LocalNotification*>* received = NotificationServices::get_localNotifications();
    // The reported field is both the count already logged and the index of the next entry, so each
    // entry is logged once as long as the list only grows. With reported at 2 and a length of 3,
    // index 2 is read and logged as notification 3.
    for (; reported < received->get_Length(); ++reported)
    {
        LocalNotification* notification = (*received)[reported];
        System::String* alert = notification->get_alertBody();
        System::Collections::Hashtable* userInfo = notification->get_userInfo();
        // A notification without an alert text is still logged, with a placeholder in its place.
        OrvexEngine::Debug::Log(Moxtar::Format(
            Moxtar::NewString(u"orvex-player: Sample.DeviceProbe reads local notification {0}: "
                              u"\"{1}\" with {2} user-info entries"),
            reported + 1, alert != nullptr ? alert : Moxtar::NewString(u"(none)"), userInfo->get_Count()));
    }
}

void DeviceProbe::OnApplicationQuit()
{
    System::String* key = Moxtar::NewString(kQuitsKey);
    // Reads the stored value again rather than one kept since Start, then adds one: the first quit
    // stores 1.
    PlayerPrefs::SetInt(key, PlayerPrefs::GetInt(key, 0) + 1);
}

static const auto s_DeviceProbe = Moxtar::ClassBuilder<DeviceProbe>(kSampleAssemblyName, "Sample", "DeviceProbe")
                                      .Parent<OrvexEngine::MoxtarBehaviour>()
                                      .Field("reported", &DeviceProbe::reported, Moxtar::kFieldPrivate)
                                      .Method<&DeviceProbe::Start>("Start")
                                      .Method<&DeviceProbe::Update>("Update")
                                      .Method<&DeviceProbe::OnApplicationQuit>("OnApplicationQuit");
} // namespace Sample
