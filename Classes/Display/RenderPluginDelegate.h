#pragma once

// Render delegates: a native rendering plugin follows the main display's
// surface (given once it exists), each rebuild of it and each frame resolved
// for presentation, and the application's life cycle through the default
// notification centre. The application controller holds one render delegate;
// nothing attaches one unless a subclass does (ShouldAttachRenderDelegate).

#include "Platform/Host/HostNotificationCenter.h"

#include <memory>
#include <vector>

struct OrvexDisplaySurfaceBase;
struct RenderingSurfaceParams;

// The methods a delegate may answer. Only a method the delegate answers is
// sent to it, the required one included.
enum class RenderPluginMethod
{
    kDidFinishLaunching,
    kDidBecomeActive,
    kWillResignActive,
    kDidEnterBackground,
    kWillEnterForeground,
    kWillTerminate,
    kMainDisplayInited,
    kOnBeforeMainDisplaySurfaceRecreate,
    kOnAfterMainDisplaySurfaceRecreate,
    kOnFrameResolved,
};

class LifeCycleListener
{
public:
    LifeCycleListener() = default;
    // Ends the listener's subscriptions: the centre never calls a listener that is gone.
    virtual ~LifeCycleListener();
    LifeCycleListener(const LifeCycleListener&) = delete;
    LifeCycleListener& operator=(const LifeCycleListener&) = delete;

    virtual bool RespondsTo(RenderPluginMethod) const { return false; }
    virtual void DidFinishLaunching(const HostNotification&) {}
    virtual void DidBecomeActive(const HostNotification&) {}
    virtual void WillResignActive(const HostNotification&) {}
    virtual void DidEnterBackground(const HostNotification&) {}
    virtual void WillEnterForeground(const HostNotification&) {}
    virtual void WillTerminate(const HostNotification&) {}
};

// Subscribes the listener, for each life-cycle method it answers, to the
// application notification of that event (any sender).
void HostSubscribeLifeCycleListener(LifeCycleListener* listener);

// The base render delegate: answers only MainDisplayInited, which keeps the
// surface and subscribes the delegate to the notifications it answers.
class RenderPluginDelegate : public LifeCycleListener
{
public:
    bool RespondsTo(RenderPluginMethod method) const override
    {
        return method == RenderPluginMethod::kMainDisplayInited;
    }
    virtual void MainDisplayInited(OrvexDisplaySurfaceBase* surface);
    // The delegate may change the request.
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}

    // Not owned.
    OrvexDisplaySurfaceBase* GetMainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    OrvexDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

// Hands every event to each delegate of its array that answers it, in array
// order; the launch notification is not passed on.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    bool RespondsTo(RenderPluginMethod method) const override
    {
        return method != RenderPluginMethod::kDidFinishLaunching;
    }
    // Its own surface and subscriptions first, then the elements'.
    void MainDisplayInited(OrvexDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void DidBecomeActive(const HostNotification& notification) override;
    void WillResignActive(const HostNotification& notification) override;
    void DidEnterBackground(const HostNotification& notification) override;
    void WillEnterForeground(const HostNotification& notification) override;
    void WillTerminate(const HostNotification& notification) override;

    const std::vector<std::shared_ptr<RenderPluginDelegate>>& GetDelegateArray() const { return m_DelegateArray; }
    void SetDelegateArray(std::vector<std::shared_ptr<RenderPluginDelegate>> delegates)
    {
        m_DelegateArray = std::move(delegates);
    }

private:
    template<class Call>
    void ForEachAnswering(RenderPluginMethod method, const Call& call);

    std::vector<std::shared_ptr<RenderPluginDelegate>> m_DelegateArray;
};
