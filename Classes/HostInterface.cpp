/*
 * Gives plugins and the engine access to the host's views, notifications and capture permission.
 * The getters ask the application controller on every call and keep nothing, so they give null or
 * 0 while there is no controller. View notifications carry the root view controller as their
 * object, and the lifecycle handlers receive it back as their second argument.
 */
#include "Classes/HostInterface.h"

#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Media/MediaCapture.h"

HostViewController* HostGetRootViewController()
{
    OrvexAppController* app = GetAppController();
    return app != nullptr ? app->GetRootViewController() : nullptr;
}

OrvexView* HostGetEngineView()
{
    OrvexAppController* app = GetAppController();
    return app != nullptr ? app->GetOrvexView() : nullptr;
}

int HostGetContentOrientation()
{
    const OrvexView* view = HostGetEngineView();
    // 0 lies outside the orientations 1 to 4 and so means that there is no view.
    return view != nullptr ? view->GetContentOrientation() : 0;
}

void HostPostNotification(const char* name, const void* userInfo)
{
    GetDefaultNotificationCenter().Post(name, GetAppController(), userInfo);
}

void HostPostViewNotification(const char* name)
{
    GetDefaultNotificationCenter().Post(name, HostGetRootViewController());
}

void HostAddLifecycleObserver(void* observer, const HostLifecycleObserver& handlers)
{
    const std::pair<const char*, HostLifecycleObserver::Handler> subscriptions[] = {
        {kOrvexViewDidDisappear, handlers.viewDidDisappear},
        {kOrvexViewWillDisappear, handlers.viewWillDisappear},
        {kOrvexViewDidAppear, handlers.viewDidAppear},
        {kOrvexViewWillAppear, handlers.viewWillAppear},
        {kOrvexInterfaceWillChangeOrientation, handlers.interfaceWillChangeOrientation},
        {kOrvexInterfaceDidChangeOrientation, handlers.interfaceDidChangeOrientation}};
    for (const auto& [name, handler] : subscriptions)
    {
        if (handler == nullptr)
            continue;
        // The lambda keeps the raw observer pointer, so the observer must be removed before it is
        // destroyed.
        GetDefaultNotificationCenter().AddObserver(observer, name, [observer, handler](const HostNotification& n) {
            // The cast relies on these names being posted with a view controller as object, as
            // HostPostViewNotification does; HostPostNotification passes the application
            // controller instead.
            handler(observer, static_cast<const HostViewController*>(n.object));
        });
    }
}

void HostRemoveLifecycleObserver(void* observer)
{
    // Must name the same six as HostAddLifecycleObserver; a name left out here would go on calling
    // a removed observer.
    for (const char* name : {kOrvexViewDidDisappear, kOrvexViewWillDisappear, kOrvexViewDidAppear, kOrvexViewWillAppear,
                             kOrvexInterfaceWillChangeOrientation, kOrvexInterfaceDidChangeOrientation})
        GetDefaultNotificationCenter().RemoveObserver(observer, name);
}

const char* HostMediaTypeForKind(int kind)
{
    switch (kind)
    {
    case 1: return kMediaTypeVideo;
    case 2: return kMediaTypeAudio;
    default: return nullptr;
    }
}

int HostGetCaptureAuthorizationStatus(int kind)
{
    const char* mediaType = HostMediaTypeForKind(kind);
    // An unknown kind, such as 3, is answered as refused without asking the device.
    if (mediaType == nullptr)
        return 2;
    const MediaAuthorizationStatus status = MediaCaptureDevice::RespondsToAuthorizationStatus()
                                                ? MediaCaptureDevice::AuthorizationStatusForMediaType(mediaType)
                                                : MediaAuthorizationStatus::kAuthorized;
    switch (status)
    {
    case MediaAuthorizationStatus::kNotDetermined: return 0;
    case MediaAuthorizationStatus::kAuthorized: return 1;
    default: return 2;
    }
}
