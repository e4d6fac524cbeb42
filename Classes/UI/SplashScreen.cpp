/*
 * Shows the launch screen and its loading indicator until the game's interface takes over.
 * SplashScreenController::Create reads the property list and device profile into one shared state,
 * builds the view and installs itself as the window's root controller. The view then picks either
 * a storyboard or a launch image named after the system, screen and orientation. Autorotating
 * screens change artwork as they turn, while fixed ones are turned back into place after each
 * rotation. The view, controller and indicator are owned by globals here, so the indicator has to
 * be stopped before the launch screen is removed.
 */
#include "Classes/UI/SplashScreen.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"

#include <algorithm>
#include <cstring>

namespace
{
// Filled by Create and read by the view and the controller. It isn't cleared with the launch
// screen, so GetSplashState still answers with the last values after removal.
SplashState gSplash;
std::unique_ptr<SplashScreen> gSplashView;
std::unique_ptr<SplashScreenController> gSplashController;
std::unique_ptr<ActivityIndicator> gIndicator;

// Rounds up to the next artwork scale: 1 gives no suffix, 2 gives "@2x" and 2.608 gives "@3x".
const char* ScaleSuffix(double scale)
{
    return scale <= 1.0 ? "" : scale <= 2.0 ? "@2x" : "@3x";
}

// Names the artwork's side only for autorotating screens. An orientation the application doesn't
// list falls back to one it does: 3 in a portrait-only application gives "-Portrait". With nothing
// listed the result is "-Landscape".
const char* OrientationSuffix(const SplashState& state, int orientation)
{
    if (!state.autorotating)
        return "";
    const bool portrait = state.portrait || state.portraitUpsideDown;
    const bool landscape = state.landscapeRight || state.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && portrait)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscape)
        return "-Landscape";
    return portrait ? "-Portrait" : "-Landscape";
}

// Used both to decide in Create whether the storyboard applies and to name the artwork, so the two
// can't disagree.
const char* StoryboardName()
{
    return GetDeviceProfile().idiom == HostDeviceProfile::kTablet ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
}
} // namespace

// Builds the file name from its parts in a fixed order, which differs between tablets and phones.
// From system 7.0, a portrait tablet at scale 2 gives "LaunchImage-700-Portrait@2x~ipad". An
// autorotating phone of 414 by 736 points at scale 3, in a listed landscape orientation, gives
// "LaunchImage-800-Landscape-736h@3x".
std::string LaunchImageName(const SplashState& state, int orientation)
{
    const HostDeviceProfile& profile = GetDeviceProfile();
    const bool from7 = GetHostState().systemAtLeast7_0;
    const std::string orientationSuffix = OrientationSuffix(state, orientation);
    // The tablet's scale is capped at 2, so "@3x" is never asked for here.
    if (profile.idiom == HostDeviceProfile::kTablet)
        return std::string("LaunchImage") + (from7 ? "-700" : "") + orientationSuffix +
               ScaleSuffix(std::min(profile.scale, 2.0)) + "~ipad";

    std::string version = from7 ? "-700" : "";
    std::string size;
    const char* scale = ScaleSuffix(std::min(profile.scale, 3.0));
    const HostSize points = profile.screenPoints;
    // Tests both sides, so the match doesn't depend on which way round the screen size is given.
    // The comparison is exact. A screen that matches no length, such as 320 by 480, gets no size
    // part.
    const auto either = [&](double length) { return points.width == length || points.height == length; };
    if (either(568))
        size = "-568h";
    else if (either(667))
    {
        size = "-667h";
        // Replaces the "-700" chosen above, as the two larger phone sizes have their own version
        // part whatever the system.
        version = "-800";
        // A zoomed display reports scale 3 but uses the scale-2 artwork.
        if (profile.scale > 2.0)
            scale = "@2x";
    }
    else if (either(736))
    {
        size = "-736h";
        version = "-800";
    }
    return "LaunchImage" + version + orientationSuffix + size + scale;
}

SplashScreen* SplashScreen::Instance()
{
    return gSplashView.get();
}

// Safe to call again for each new orientation without stacking views: a storyboard is set up once
// and then ignores the orientation, while a launch image gets a new name in the same view.
void SplashScreen::UpdateOrientation(int orientation)
{
    if (gSplash.storyboard)
    {
        if (m_XibView)
            return;
        m_XibView = std::make_unique<HostView>(GetBounds());
        m_ArtworkName = StoryboardName();
        AddSubview(m_XibView.get());
        return;
    }
    // No asset catalog here: the artwork is always found by its file name.
    m_ArtworkName = LaunchImageName(gSplash, orientation);
    if (!m_ImageView)
    {
        m_ImageView = std::make_unique<HostView>(GetBounds());
        AddSubview(m_ImageView.get());
    }
}

void SplashScreen::LayoutSubviews()
{
    // The storyboard view is preferred if present; before the first UpdateOrientation there is
    // neither, and nothing is laid out.
    if (HostView* content = m_XibView ? m_XibView.get() : m_ImageView.get())
        content->SetFrame(GetBounds());
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_XibView.reset();
}

SplashScreenController* SplashScreenController::Instance()
{
    return gSplashController.get();
}

void SplashScreenController::Create(HostWindow& window)
{
    const HostDeviceProfile& profile = GetDeviceProfile();
    const std::vector<std::string> listed = GetMainPropertyList().GetList("UISupportedInterfaceOrientations");
    const auto lists = [&](const char* name) { return std::find(listed.begin(), listed.end(), name) != listed.end(); };
    // Starts from defaults, so nothing from an earlier launch screen carries over.
    gSplash = SplashState{};
    gSplash.portrait = lists("UIInterfaceOrientationPortrait");
    gSplash.portraitUpsideDown = lists("UIInterfaceOrientationPortraitUpsideDown");
    gSplash.landscapeRight = lists("UIInterfaceOrientationLandscapeRight");
    gSplash.landscapeLeft = lists("UIInterfaceOrientationLandscapeLeft");
    // Everything but a phone autorotates, and so does a phone with a side of 736 points.
    gSplash.autorotating = profile.idiom != HostDeviceProfile::kPhone || profile.screenPoints.width == 736 ||
                           profile.screenPoints.height == 736;
    const char* storyboard = EngineGetLaunchStoryboardName();
    // The storyboard is used only from system 8.0 and only if the engine's name equals the one for
    // this kind of device; otherwise the launch image is used.
    gSplash.storyboard =
        storyboard != nullptr && GetHostState().systemAtLeast8_0 && std::strcmp(storyboard, StoryboardName()) == 0;
    gSplash.landscapeStoryboard = gSplash.storyboard && !gSplash.portrait && !gSplash.portraitUpsideDown;

    gSplashView =
        std::make_unique<SplashScreen>(HostRect{0.0, 0.0, profile.screenPoints.width, profile.screenPoints.height});
    gSplashView->SetContentScaleFactor(profile.scale);
    if (gSplash.autorotating)
        gSplashView->SetAutoresizingMask(kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    else
    {
        // On a fixed screen portrait wins: an application that lists both portrait and landscape
        // loses its landscape flags. GetSupportedInterfaceOrientations reads these flags, so they
        // are narrowed before the controller is installed in the window.
        if (gSplash.portrait || gSplash.portraitUpsideDown)
            gSplash.landscapeRight = gSplash.landscapeLeft = false;
        // With a storyboard and both landscape sides listed only 3 stays, the same orientation
        // that is applied to a landscape storyboard below.
        if (gSplash.landscapeRight && gSplash.storyboard)
            gSplash.landscapeLeft = false;
    }

    SetView(gSplashView.get());
    SetWantsFullScreenLayout(true);
    window.AddSubview(gSplashView.get());
    window.SetRootViewController(this);
    window.BringSubviewToFront(gSplashView.get());

    const int orientation = ClampOrientation(GetInterfaceOrientation());
    gSplashView->UpdateOrientation(orientation);
    // An autorotating screen takes the current orientation. A fixed one is held at 1, or at 3 for
    // a landscape storyboard, so a landscape-only application with a launch image still gets 1.
    const int applied = gSplash.autorotating ? orientation : gSplash.landscapeStoryboard ? 3 : 1;
    ApplyOrientationToView(*this, *gSplashView, applied);
}

// Reports the flags as Create left them, which may be fewer than the property list names; 0 if
// none were listed.
uint32_t SplashScreenController::GetSupportedInterfaceOrientations() const
{
    return (gSplash.portrait ? OrientationMaskBit(1) : 0) | (gSplash.portraitUpsideDown ? OrientationMaskBit(2) : 0) |
           (gSplash.landscapeRight ? OrientationMaskBit(3) : 0) | (gSplash.landscapeLeft ? OrientationMaskBit(4) : 0);
}

void SplashScreenController::ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator)
{
    const HostAffineTransform target =
        coordinator != nullptr ? coordinator->GetTargetTransform() : HostAffineTransform{0, 0, 0, 0, 0, 0};
    const int orientation = OrientationAfterTransform(ClampOrientation(GetInterfaceOrientation()), target);
    // The new orientation is known before the turn starts, so the artwork is already right while
    // the screen moves.
    if (gSplash.autorotating && gSplashView)
        gSplashView->UpdateOrientation(orientation);
    if (coordinator != nullptr)
        coordinator->AnimateAlongsideTransition(nullptr, [this] {
            // Tests gSplashView again because the launch screen may have been removed by the time
            // the transition ends.
            if (!gSplash.autorotating && gSplashView)
                ApplyOrientationToView(*this, *gSplashView, 1);
        });
    // The plain view controller's own, not the base's, which turns the game's interface.
    HostViewController::ViewWillTransitionToSize(size, coordinator);
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    if (gSplash.autorotating && gSplashView)
        gSplashView->UpdateOrientation(ClampOrientation(orientation));
    HostViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int orientation)
{
    // A fixed view has no autoresizing mask, so its transform and bounds are set again after the
    // turn. The new controller orientation is in place by then, and ApplyOrientationToView
    // measures from it.
    if (!gSplash.autorotating && gSplashView)
        ApplyOrientationToView(*this, *gSplashView, gSplash.landscapeStoryboard ? 3 : 1);
    HostViewController::DidRotateFromInterfaceOrientation(orientation);
}

void ActivityIndicator::Show(HostView* parent)
{
    // Set before the layout, which centres the indicator only if m_Parent is also its superview.
    // With a null parent it animates without being placed.
    m_Parent = parent;
    if (parent != nullptr)
        parent->AddSubview(this);
    LayoutSubviews();
    StartAnimating();
}

void ActivityIndicator::LayoutSubviews()
{
    // The parent only while the indicator is still in it: a parent that is
    // gone left its subviews without a superview.
    if (m_Parent != nullptr && m_Parent == GetSuperview())
    {
        const HostRect bounds = m_Parent->GetBounds();
        // The centre is in the parent's own coordinates: bounds of 320 by 480 give 160, 240.
        SetCenter({bounds.width / 2, bounds.height / 2});
    }
}

const SplashState& GetSplashState()
{
    return gSplash;
}

void HostPresentLaunchScreen(HostWindow& window)
{
    // Stored before Create runs, so SplashScreenController::Instance already answers during the
    // set-up. Any earlier controller is released here.
    gSplashController = std::make_unique<SplashScreenController>();
    gSplashController->Create(window);
}

void HostRemoveLaunchScreen()
{
    if (gSplashView)
    {
        gSplashView->RemoveFromSuperview();
        gSplashView->FreeSubviews();
    }
    // The controller holds only a plain pointer to the view, so it is cleared before the view is
    // destroyed below and can't be left dangling.
    if (gSplashController && gSplashController->GetView() != nullptr)
        gSplashController->SetView(nullptr);
    gSplashView.reset();
    // The window still names the splash controller until the game's root
    // controller is installed right after; it is released with the next launch screen.
}

void HostStartLoadingIndicator(HostView* parent, int style)
{
    // One indicator at a time: a second start is ignored until HostStopLoadingIndicator has run. A
    // negative style means that none is wanted.
    if (gIndicator || style < 0)
        return;
    gIndicator = std::make_unique<ActivityIndicator>(style);
    gIndicator->SetContentScaleFactor(GetDeviceProfile().scale);
    gIndicator->Show(parent);
}

void HostStopLoadingIndicator()
{
    if (!gIndicator)
        return;
    gIndicator->StopAnimating();
    // Taken out of its parent before it is destroyed, so the parent isn't left with a pointer to
    // it. Without an indicator the function returns above, so extra calls do nothing.
    gIndicator->RemoveFromSuperview();
    gIndicator.reset();
}

ActivityIndicator* GetLoadingIndicator()
{
    return gIndicator.get();
}
