/*
 * Links listeners to the application's life-cycle notifications and fans render events out to an
 * array of delegates. A listener is asked which methods it answers, gets one observer for each of
 * those, and loses them again in its destructor. A render delegate is subscribed when it receives
 * the main display's surface, so its own subscriptions start with that call. The array delegate
 * does the same for itself, then passes what it receives through one shared loop that asks each
 * element before calling it.
 */
#include "Classes/Display/RenderPluginDelegate.h"

#include "Platform/Host/HostApplication.h"

LifeCycleListener::~LifeCycleListener()
{
    GetDefaultNotificationCenter().RemoveObserver(this);
}

void HostSubscribeLifeCycleListener(LifeCycleListener* listener)
{
    using Method = void (LifeCycleListener::*)(const HostNotification&);
    // Ties the method a listener is asked about to the notification that announces it and the
    // member that handles it. The member pointers name virtual functions, so the call reaches the
    // listener's override.
    struct Subscription
    {
        RenderPluginMethod method;
        const char* name;
        Method call;
    };
    static const Subscription kSubscriptions[] = {
        {RenderPluginMethod::kDidFinishLaunching, kHostApplicationDidFinishLaunchingNotification,
         &LifeCycleListener::DidFinishLaunching},
        {RenderPluginMethod::kDidBecomeActive, kHostApplicationDidBecomeActiveNotification,
         &LifeCycleListener::DidBecomeActive},
        {RenderPluginMethod::kWillResignActive, kHostApplicationWillResignActiveNotification,
         &LifeCycleListener::WillResignActive},
        {RenderPluginMethod::kDidEnterBackground, kHostApplicationDidEnterBackgroundNotification,
         &LifeCycleListener::DidEnterBackground},
        {RenderPluginMethod::kWillEnterForeground, kHostApplicationWillEnterForegroundNotification,
         &LifeCycleListener::WillEnterForeground},
        {RenderPluginMethod::kWillTerminate, kHostApplicationWillTerminateNotification,
         &LifeCycleListener::WillTerminate},
    };
    for (const Subscription& subscription : kSubscriptions)
    {
        // The question is put once, at subscription; an answer that changes later neither adds nor
        // removes an observer.
        if (!listener->RespondsTo(subscription.method))
            continue;
        // The handler holds the bare listener pointer, and the listener is also the observer key
        // that the destructor passes to RemoveObserver.
        GetDefaultNotificationCenter().AddObserver(
            listener, subscription.name, [listener, call = subscription.call](const HostNotification& notification) {
                (listener->*call)(notification);
            });
    }
}

void RenderPluginDelegate::MainDisplayInited(OrvexDisplaySurfaceBase* surface)
{
    // Stored before subscribing, so a life-cycle handler can already read the surface.
    m_MainDisplaySurface = surface;
    HostSubscribeLifeCycleListener(this);
}

template<class Call>
void RenderPluginArrayDelegate::ForEachAnswering(RenderPluginMethod method, const Call& call)
{
    // Empty pointers in the array are skipped. The loop walks the member vector itself, so a
    // called delegate must not replace the array meanwhile.
    for (const std::shared_ptr<RenderPluginDelegate>& delegate : m_DelegateArray)
        if (delegate && delegate->RespondsTo(method))
            call(*delegate);
}

void RenderPluginArrayDelegate::MainDisplayInited(OrvexDisplaySurfaceBase* surface)
{
    // The qualified call runs the base version, which subscribes this object to the five
    // life-cycle events forwarded below.
    RenderPluginDelegate::MainDisplayInited(surface);
    ForEachAnswering(RenderPluginMethod::kMainDisplayInited,
                     [surface](RenderPluginDelegate& delegate) { delegate.MainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // The elements share one request, so a later delegate sees the changes of an earlier one.
    ForEachAnswering(RenderPluginMethod::kOnBeforeMainDisplaySurfaceRecreate,
                     [params](RenderPluginDelegate& delegate) { delegate.OnBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    ForEachAnswering(RenderPluginMethod::kOnAfterMainDisplaySurfaceRecreate,
                     [](RenderPluginDelegate& delegate) { delegate.OnAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    ForEachAnswering(RenderPluginMethod::kOnFrameResolved,
                     [](RenderPluginDelegate& delegate) { delegate.OnFrameResolved(); });
}

void RenderPluginArrayDelegate::DidBecomeActive(const HostNotification& notification)
{
    ForEachAnswering(RenderPluginMethod::kDidBecomeActive,
                     [&](RenderPluginDelegate& delegate) { delegate.DidBecomeActive(notification); });
}

void RenderPluginArrayDelegate::WillResignActive(const HostNotification& notification)
{
    ForEachAnswering(RenderPluginMethod::kWillResignActive,
                     [&](RenderPluginDelegate& delegate) { delegate.WillResignActive(notification); });
}

void RenderPluginArrayDelegate::DidEnterBackground(const HostNotification& notification)
{
    ForEachAnswering(RenderPluginMethod::kDidEnterBackground,
                     [&](RenderPluginDelegate& delegate) { delegate.DidEnterBackground(notification); });
}

void RenderPluginArrayDelegate::WillEnterForeground(const HostNotification& notification)
{
    ForEachAnswering(RenderPluginMethod::kWillEnterForeground,
                     [&](RenderPluginDelegate& delegate) { delegate.WillEnterForeground(notification); });
}

void RenderPluginArrayDelegate::WillTerminate(const HostNotification& notification)
{
    ForEachAnswering(RenderPluginMethod::kWillTerminate,
                     [&](RenderPluginDelegate& delegate) { delegate.WillTerminate(notification); });
}
