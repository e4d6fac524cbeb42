#include "Classes/Sample/DeviceProbe.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/LocalNotification.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
using OrvexEngine::iOS::LocalNotification;
using OrvexEngine::iOS::NotificationServices;

void DeviceProbe::Start()
{
    OrvexEngine::Debug::Log(
        Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.DeviceProbe sees a screen of {0} dpi"),
                       OrvexEngine::Screen::get_dpi()));
}

void DeviceProbe::Update()
{
    Moxtar::Array<LocalNotification*>* received = NotificationServices::get_localNotifications();
    for (; reported < received->get_Length(); ++reported)
    {
        LocalNotification* notification = (*received)[reported];
        System::String* alert = notification->get_alertBody();
        System::Collections::Hashtable* userInfo = notification->get_userInfo();
        OrvexEngine::Debug::Log(Moxtar::Format(
            Moxtar::NewString(u"orvex-player: Sample.DeviceProbe reads local notification {0}: "
                              u"\"{1}\" with {2} user-info entries"),
            reported + 1, alert != nullptr ? alert : Moxtar::NewString(u"(none)"), userInfo->get_Count()));
    }
}

static const auto s_DeviceProbe = Moxtar::ClassBuilder<DeviceProbe>(kSampleAssemblyName, "Sample", "DeviceProbe")
                                      .Parent<OrvexEngine::MoxtarBehaviour>()
                                      .Field("reported", &DeviceProbe::reported, Moxtar::kFieldPrivate)
                                      .Method<&DeviceProbe::Start>("Start")
                                      .Method<&DeviceProbe::Update>("Update");
} // namespace Sample
