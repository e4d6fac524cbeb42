// The application controller's view handling: root view controllers, the
// engine's orientation requests and the start-up UI.
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/OrvexAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/OrvexView.h"
#include "Classes/UI/OrvexViewControllers.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Host/HostPropertyList.h"

std::unique_ptr<OrvexView> OrvexAppController::CreateOrvexView()
{
    return OrvexView::CreateFromMainScreen();
}

std::unique_ptr<HostViewController> OrvexAppController::CreateAutorotatingOrvexViewController()
{
    return std::make_unique<OrvexDefaultViewController>();
}

// Makes a new controller on each call; reuse is up to CreateRootViewControllerForOrientation,
// which keeps one for each of 1 to 4. Any other value, 0 included, fails the assertion.
std::unique_ptr<HostViewController> OrvexAppController::CreateOrvexViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
    case 1: return std::make_unique<OrvexPortraitOnlyViewController>();
    case 2: return std::make_unique<OrvexPortraitUpsideDownOnlyViewController>();
    case 3: return std::make_unique<OrvexLandscapeRightOnlyViewController>();
    case 4: return std::make_unique<OrvexLandscapeLeftOnlyViewController>();
    default: HostAssertionFailure("bad UIInterfaceOrientation provided");
    }
}

// Slot 0 of the cache, which no real orientation uses, holds the autorotating controller.
// OrientInterface and CheckOrientationRequest compare m_RootController with this slot to learn
// whether the interface autorotates now. The cache keeps ownership, and callers get a plain
// pointer.
HostViewController* OrvexAppController::AutorotatingController()
{
    std::unique_ptr<HostViewController>& cached = m_ViewControllerForOrientation[0];
    if (!cached)
        cached = CreateAutorotatingOrvexViewController();
    return cached.get();
}

HostViewController* OrvexAppController::CreateRootViewControllerForOrientation(int orientation)
{
    HostAssert(orientation != 0, "Bad UIInterfaceOrientation provided");
    // Only 1 to 4 have a place in the cache; making any other fails its assertion.
    if (orientation < 1 || orientation > 4)
        CreateOrvexViewControllerForOrientation(orientation);
    // Made on first request and reused afterwards, so asking twice for the same orientation gives
    // the same controller.
    std::unique_ptr<HostViewController>& cached = m_ViewControllerForOrientation[orientation];
    if (!cached)
        cached = CreateOrvexViewControllerForOrientation(orientation);
    return cached.get();
}

HostViewController* OrvexAppController::CreateRootViewController()
{
    // A requested orientation of 7 becomes 1, but 0 stays 0 through NormalizeOrientation and then
    // fails the assertion in CreateRootViewControllerForOrientation.
    HostViewController* controller =
        EngineShouldAutorotate()
            ? AutorotatingController()
            : CreateRootViewControllerForOrientation(NormalizeOrientation(EngineRequestedOrientation()));
    // 0 means that no orientation has been recorded yet. The first controller then supplies it,
    // which needs m_OrvexView to exist, since UpdateAppOrientation calls into it.
    if (m_CurOrientation == 0)
        UpdateAppOrientation(controller->GetInterfaceOrientation());
    return controller;
}

// Ignores its argument and works on m_RootController, so the caller must assign that first, as
// CreateUI does. From here on m_RootView points at the view that m_OrvexView owns.
void OrvexAppController::WillStartWithViewController(HostViewController*)
{
    m_OrvexView->SetContentScaleFactor(MainScreenScale());
    m_OrvexView->SetAutoresizingMask(kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    m_RootView = m_OrvexView.get();
    m_RootController->SetView(m_RootView);
    m_RootController->SetWantsFullScreenLayout(true);
}

void OrvexAppController::TransitionToViewController(HostViewController* controller)
{
    // The one engine view moves from the old controller to the new one.
    if (m_RootController != nullptr)
        m_RootController->SetView(nullptr);
    controller->SetView(m_RootView);
    m_RootController = controller;
    m_Window->SetRootViewController(controller);
    // The layout compares the view's size with the last one reported and marks the surface for
    // rebuilding if it differs. OrientInterface relies on this coming before
    // InterfaceDidChangeOrientationFrom, which acts on that mark.
    m_RootView->LayoutSubviews();
}

void OrvexAppController::UpdateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    // An old orientation of 0 makes the view take the new one outright instead of turning its
    // content from the previous one.
    m_OrvexView->WillRotateToOrientation(orientation, 0);
    m_OrvexView->DidRotate();
}

void OrvexAppController::InterfaceWillChangeOrientationTo(int orientation)
{
    // Saved before it is overwritten, because the view needs both ends of the turn to work out its
    // content orientation.
    const int old = m_CurOrientation;
    m_CurOrientation = orientation;
    m_OrvexView->WillRotateToOrientation(orientation, old);
}

void OrvexAppController::InterfaceDidChangeOrientationFrom(int)
{
    // The old orientation isn't needed here: DidRotate looks only at whether a layout has marked
    // the surface for rebuilding.
    m_OrvexView->DidRotate();
}

// Gives a plain view of the root view's size with none of its content. Before system 8.0, or while
// there is no root view, the result is null, which callers must expect.
std::unique_ptr<HostView> OrvexAppController::CreateSnapshotView()
{
    if (!GetHostState().systemAtLeast8_0 || m_RootView == nullptr)
        return nullptr;
    return std::make_unique<HostView>(m_RootView->GetBounds());
}

void OrvexAppController::CreateUI()
{
    HostAssert(m_OrvexView != nullptr, "_orvexView should be inited at this point");
    HostAssert(m_Window != nullptr, "_window should be inited at this point");
    // The controller comes first because WillStartWithViewController hands the view to it. The
    // window doesn't get it yet: the launch screen below installs its own controller, and
    // ShowGameUI brings this one in later.
    m_RootController = CreateRootViewController();
    WillStartWithViewController(m_RootController);
    HostAssert(m_RootView != nullptr, "_rootView  should be inited at this point");
    HostAssert(m_RootController != nullptr, "_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    // No view animates until the game UI shows.
    GetSharedApplication().SetAnimationsEnabled(false);
    HostPresentLaunchScreen(*m_Window);
    // Without the key the style is -1, and HostStartLoadingIndicator shows nothing for a negative
    // style. The launch screen has to be up already, as its view is the indicator's parent.
    const int style = GetMainPropertyList().GetInt("Orvex_LoadingActivityIndicatorStyle").value_or(-1);
    HostStartLoadingIndicator(SplashScreen::Instance(), style);
}

void OrvexAppController::ShowGameUI()
{
    // The indicator sits inside the launch screen's view, so it goes before that view is
    // destroyed.
    HostStopLoadingIndicator();
    HostRemoveLaunchScreen();
    // On the first showing engineReady is not set until below, so this rebuild runs no frame of
    // its own.
    m_OrvexView->RecreateGLESSurface();
    m_Window->AddSubview(m_RootView);
    m_Window->SetRootViewController(m_RootController);
    m_Window->BringSubviewToFront(m_RootView);

    HostState& state = GetHostState();
    state.engineReady = true;
    // The first frame runs with presentSuppressed set, and Repaint follows once it is cleared. A
    // paused engine skips the first frame but still gets the Repaint.
    state.presentSuppressed = true;
    if (!EngineIsPaused())
        HostRunFrame();
    state.presentSuppressed = false;
    Repaint();
    // Ends the ban on animations that CreateUI set.
    GetSharedApplication().SetAnimationsEnabled(true);
}

void OrvexAppController::OrientInterface(int orientation)
{
    // The same orientation is not enough to stop here. If the autorotating controller happens to
    // be at 3 and a fixed 3 is requested, the controller must still be swapped or the interface
    // would go on autorotating.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    // Comes before the transition, since the rotation steps below may rebuild the surface.
    if (GetHostState().engineReady)
        EngineFinishGPUWork();
    // The keyboard hides while the interface turns; the controller, the view
    // and the status bar change in one transaction.
    HostApplication& application = GetSharedApplication();
    KeyboardDelegate::StartReorientation();
    application.BeginTransaction();
    const int old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    application.SetStatusBarOrientation(orientation);
    application.CommitTransaction();
    KeyboardDelegate::FinishReorientation();
}

// Takes the engine's raw request: anything outside 0 to 4 is treated as portrait.
void OrvexAppController::OrientOrvex(int orientation)
{
    OrientInterface(NormalizeOrientation(orientation));
}

// Brings the root controller into line with the engine's current choice. A fixed orientation goes
// through OrientInterface, which returns early if nothing changes; autorotation needs a swap only
// when a fixed controller is in place.
void OrvexAppController::CheckOrientationRequest()
{
    if (!EngineShouldAutorotate())
    {
        OrientOrvex(EngineRequestedOrientation());
        return;
    }
    if (m_RootController == m_ViewControllerForOrientation[0].get())
        return;
    // EngineShouldAutorotate was true just above, so this picks the autorotating controller. That
    // controller starts from the old fixed orientation, hence the request to follow the device
    // afterwards.
    TransitionToViewController(CreateRootViewController());
    HostAttemptRotationToDeviceOrientation();
}
