/*
 * Runs the application's life cycle and keeps three things in step when the interface turns: the
 * root controller's orientation, the status bar orientation and the shape of the key window.
 * Launch sets both stored orientations before it calls the delegate, so delegate code that shows a
 * controller starts from known values. SettleInterfaceOrientation chooses for a controller being
 * shown, beginning with the status bar's orientation, while AttemptRotationToDeviceOrientation
 * turns the key window's root controller towards the device's. Both filter through
 * AllowedOrientations and reshape through ShapeKeyWindow.
 */
#include "Platform/Host/HostApplication.h"

#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostViews.h"

#include <numbers>

HostApplication& GetSharedApplication()
{
    static HostApplication application;
    return application;
}

void HostLaunchApplication(HostApplicationDelegate& delegate, const HostLaunchOptions& launch)
{
    HostApplication& application = GetSharedApplication();
    application.SetDelegate(&delegate);
    application.SetDeviceOrientation(1);
    application.SetStatusBarOrientation(1);
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    delegate.WillFinishLaunching(launch);
    delegate.DidFinishLaunching(launch);
    center.Post(kHostApplicationDidFinishLaunchingNotification, &application);
    delegate.DidBecomeActive();
    center.Post(kHostApplicationDidBecomeActiveNotification, &application);
    HostRunLoop& runLoop = GetMainRunLoop();
    runLoop.RunPass(runLoop.Now());
}

void HostTerminateApplication(HostApplicationDelegate& delegate)
{
    delegate.WillTerminate();
    GetDefaultNotificationCenter().Post(kHostApplicationWillTerminateNotification, &GetSharedApplication());
}

HostAffineTransform InterfaceRotation(int orientation)
{
    switch (orientation)
    {
    // Orientations 3 and 4 are quarter turns in opposite directions, so going from one to the
    // other is a half turn. Orientation 1 and unknown values give the identity.
    case 2: return HostAffineTransform::Rotation(std::numbers::pi);
    case 3: return HostAffineTransform::Rotation(std::numbers::pi / 2.0);
    case 4: return HostAffineTransform::Rotation(-std::numbers::pi / 2.0);
    default: return {};
    }
}

void HostApplication::CommitTransaction()
{
    // A commit without an open transaction is ignored, so the depth never drops below 0 through
    // it. Nested commits count one each.
    if (m_TransactionDepth > 0)
    {
        --m_TransactionDepth;
        ++m_CommittedTransactions;
    }
}

double HostApplication::GetStatusBarHeight() const
{
    const HostViewController* controller = m_KeyWindow != nullptr ? m_KeyWindow->GetRootViewController() : nullptr;
    const bool hidden = m_StatusBarHidden || (controller != nullptr && controller->PrefersStatusBarHidden());
    return hidden ? 0.0 : 20.0;
}

uint32_t HostApplication::AllowedOrientations(const HostViewController& controller) const
{
    // Without a delegate the mask equals the delegate's default.
    const uint32_t window =
        m_Delegate != nullptr ? m_Delegate->SupportedInterfaceOrientationsForWindow(m_KeyWindow) : 30;
    return controller.GetSupportedInterfaceOrientations() & window;
}

void HostApplication::ShapeKeyWindow(int orientation)
{
    if (m_KeyWindow == nullptr)
        return;
    const HostRect bounds = m_KeyWindow->GetBounds();
    const bool wide = bounds.width > bounds.height;
    // Swapping on a mismatch alone makes repeated calls harmless: 375 by 667 becomes 667 by 375
    // for landscape and then stays.
    if (wide != IsLandscapeOrientation(orientation))
        m_KeyWindow->SetBounds({0.0, 0.0, bounds.height, bounds.width});
}

void HostApplication::SettleInterfaceOrientation(HostViewController& controller)
{
    const uint32_t allowed = AllowedOrientations(controller);
    int orientation = m_StatusBarOrientation;
    // Keeps the current orientation if allowed. With 1 current and 3 alone allowed, it tries 1, 2,
    // then 3 and stops. Candidate 4 ends the loop untested, so the check below must follow; it
    // also restores the current orientation when nothing is allowed.
    for (int candidate = 1; candidate <= 4 && (allowed & OrientationMaskBit(orientation)) == 0; ++candidate)
        orientation = candidate;
    if ((allowed & OrientationMaskBit(orientation)) == 0)
        orientation = m_StatusBarOrientation;
    controller.SetInterfaceOrientation(orientation);
    m_StatusBarOrientation = orientation;
    ShapeKeyWindow(orientation);
}

void HostApplication::AttemptRotationToDeviceOrientation()
{
    HostViewController* controller = m_KeyWindow != nullptr ? m_KeyWindow->GetRootViewController() : nullptr;
    const int target = m_DeviceOrientation;
    if (controller == nullptr || !controller->ShouldAutorotate() ||
        (AllowedOrientations(*controller) & OrientationMaskBit(target)) == 0)
        return;
    const int current = controller->GetInterfaceOrientation();
    if (current == target)
        return;
    const HostRect bounds = m_KeyWindow->GetBounds();
    // The same test as in ShapeKeyWindow, made early because the controller hears the new size
    // before the window changes.
    const bool swap = (bounds.width > bounds.height) != IsLandscapeOrientation(target);
    const HostSize size = swap ? HostSize{bounds.height, bounds.width} : bounds.Size();
    if (IsSystemVersionAtLeast("8.0"))
    {
        // Undoes the current rotation, then applies the target's: from 3 to 4 that is minus a
        // quarter turn twice.
        HostTransitionCoordinator coordinator(InterfaceRotation(current).Inverted().Concat(InterfaceRotation(target)));
        controller->ViewWillTransitionToSize(size, &coordinator);
        controller->SetInterfaceOrientation(target);
        m_StatusBarOrientation = target;
        ShapeKeyWindow(target);
        coordinator.Finish();
        return;
    }
    // The two callbacks bracket the change; the old orientation was saved above because the second
    // one reports it.
    controller->WillRotateToInterfaceOrientation(target, 0.3);
    controller->SetInterfaceOrientation(target);
    m_StatusBarOrientation = target;
    ShapeKeyWindow(target);
    controller->DidRotateFromInterfaceOrientation(current);
}
