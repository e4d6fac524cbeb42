/*
 * Answers the host's questions about the status bar and orientations, and passes interface
 * rotations on to the application controller. Rotations arrive either as one size transition with
 * a completion step or as a pair of will-rotate and did-rotate calls. Both routes start the
 * keyboard's reorientation and announce the new orientation, then lay out the view, report the
 * end, finish the keyboard's part and turn animations back on. Status-bar answers are cached for
 * all controllers together.
 */
#include "Classes/UI/OrvexViewControllers.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostPropertyList.h"

#include <optional>

namespace
{
// Empty means not read yet. The const getters below fill these on first use.
std::optional<bool> gStatusBarHidden;
std::optional<int> gStatusBarStyle;

} // namespace

void ResetStatusBarCache()
{
    gStatusBarHidden.reset();
    gStatusBarStyle.reset();
}

bool OrvexViewControllerBase::PrefersStatusBarHidden() const
{
    if (!gStatusBarHidden)
        gStatusBarHidden = GetMainPropertyList().GetBool("UIStatusBarHidden").value_or(true);
    return *gStatusBarHidden;
}

int OrvexViewControllerBase::GetPreferredStatusBarStyle() const
{
    if (!gStatusBarStyle)
    {
        const std::string style = GetMainPropertyList().GetString("UIStatusBarStyle").value_or("");
        // The comparison's result is stored as an int, so either black style gives 1 and anything
        // else, a missing key included, gives 0.
        gStatusBarStyle = style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent";
    }
    return *gStatusBarStyle;
}

void OrvexViewControllerBase::ViewWillAppear()
{
    HostPostViewNotification(kOrvexViewWillAppear);
}

void OrvexViewControllerBase::ViewDidAppear()
{
    HostPostViewNotification(kOrvexViewDidAppear);
}

void OrvexViewControllerBase::ViewWillDisappear()
{
    HostPostViewNotification(kOrvexViewWillDisappear);
}

void OrvexViewControllerBase::ViewDidDisappear()
{
    HostPostViewNotification(kOrvexViewDidDisappear);
}

void OrvexViewControllerBase::ViewWillTransitionToSize(HostSize, HostTransitionCoordinator* coordinator)
{
    const int current = ClampOrientation(GetInterfaceOrientation());
    // The coordinator's transform is relative to the current orientation: at 1, a quarter turn
    // leads to 3. Without a coordinator the all-zero transform has no angle, so the orientation
    // stays as it is.
    const HostAffineTransform target =
        coordinator != nullptr ? coordinator->GetTargetTransform() : HostAffineTransform{0, 0, 0, 0, 0, 0};
    const int orientation = OrientationAfterTransform(current, target);
    // A turn to an orientation this controller doesn't support is ignored before anything is
    // announced, so no keyboard or animation state has to be undone.
    if ((GetSupportedInterfaceOrientations() & OrientationMaskBit(ClampOrientation(orientation))) == 0)
        return;
    OrvexAppController& app = *GetAppController();
    // The turn is animated only if the engine wants the system's autorotation; the completion step
    // below turns animations on again in either case.
    GetSharedApplication().SetAnimationsEnabled(EngineGetUseOSAutorotation());
    KeyboardDelegate::StartReorientation();
    app.InterfaceWillChangeOrientationTo(orientation);
    if (coordinator == nullptr)
        return;
    // There is nothing to animate alongside, only a completion step. `current` is captured because
    // the interface orientation may have changed by the time it runs.
    coordinator->AnimateAlongsideTransition(nullptr, [this, &app, current] {
        // The layout must come before the application controller is told, because it is what
        // notices a new size, and the view rebuilds its surface only if that was noticed.
        if (HostView* view = GetView())
            view->LayoutSubviews();
        app.InterfaceDidChangeOrientationFrom(current);
        KeyboardDelegate::FinishReorientation();
        GetSharedApplication().SetAnimationsEnabled(true);
    });
}

void OrvexViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double)
{
    GetSharedApplication().SetAnimationsEnabled(EngineGetUseOSAutorotation());
    GetAppController()->InterfaceWillChangeOrientationTo(orientation);
    KeyboardDelegate::StartReorientation();
    // Posted after the application controller has the new orientation, so listeners that ask it
    // find the new value. The size-transition route posts no such notification.
    HostPostViewNotification(kOrvexInterfaceWillChangeOrientation);
}

void OrvexViewControllerBase::DidRotateFromInterfaceOrientation(int orientation)
{
    if (HostView* view = GetView())
        view->LayoutSubviews();
    GetAppController()->InterfaceDidChangeOrientationFrom(orientation);
    KeyboardDelegate::FinishReorientation();
    GetSharedApplication().SetAnimationsEnabled(true);
    // Comes last, so listeners run once the layout, any surface rebuild and the keyboard's part
    // are done.
    HostPostViewNotification(kOrvexInterfaceDidChangeOrientation);
}

uint32_t OrvexDefaultViewController::GetSupportedInterfaceOrientations() const
{
    HostAssert(EngineShouldAutorotate(),
               "OrvexDefaultViewController should be used only if orvex is set to autorotate");
    // Asks the engine again on every call, so a change in its allowed orientations shows at the
    // next query. The mask is 0 if it allows none.
    uint32_t mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        if (EngineIsOrientationAllowed(orientation))
            mask |= OrientationMaskBit(orientation);
    }
    return mask;
}

void OrvexFixedOrientationViewController::ViewWillAppear()
{
    // Goes before the base's notification, so listeners to kOrvexViewWillAppear already find this
    // controller's orientation in place.
    GetAppController()->UpdateAppOrientation(m_Orientation);
    OrvexViewControllerBase::ViewWillAppear();
}
