#pragma once

#include "Platform/Host/HostGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HostScreen;
class HostTouch;
struct HostTouchEvent;
// The touches of one touch event that changed.
using HostTouchSet = std::vector<std::shared_ptr<HostTouch>>;

// Autoresizing: a view with both flexible bits follows its superview's size.
constexpr uint32_t kHostAutoresizeFlexibleWidth = 2;
constexpr uint32_t kHostAutoresizeFlexibleHeight = 16;

// A colour with components from 0 to 1; the default is clear.
struct HostColor
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
    bool operator==(const HostColor&) const = default;
};

// The accessibility trait of a view whose touches reach it directly while
// the screen reader runs.
constexpr uint64_t kHostAccessibilityTraitAllowsDirectInteraction = uint64_t(1) << 13;

// Interface orientations 1 to 4 and their mask bits (1 << orientation).
constexpr uint32_t OrientationMaskBit(int orientation)
{
    return 1u << orientation;
}
constexpr bool IsLandscapeOrientation(int orientation)
{
    return orientation == 3 || orientation == 4;
}

// A rectangle of the view tree. The tree does not own its views: whoever
// creates a view keeps it, and a view leaves the tree when it is destroyed.
class HostView
{
public:
    explicit HostView(const HostRect& frame = {});
    virtual ~HostView();
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    const HostRect& GetFrame() const { return m_Frame; }
    // The bounds have the origin (0, 0) and the frame's size.
    HostRect GetBounds() const { return {0.0, 0.0, m_Frame.width, m_Frame.height}; }
    // A new size resizes the autoresizing subviews and lays them out.
    void SetFrame(const HostRect& frame);
    void SetBounds(const HostRect& bounds) { SetFrame({m_Frame.x, m_Frame.y, bounds.width, bounds.height}); }
    // The frame's centre in the superview's coordinates; setting it moves the frame.
    HostPoint GetCenter() const { return {m_Frame.x + m_Frame.width / 2.0, m_Frame.y + m_Frame.height / 2.0}; }
    void SetCenter(HostPoint center)
    {
        m_Frame.x = center.x - m_Frame.width / 2.0;
        m_Frame.y = center.y - m_Frame.height / 2.0;
    }

    const HostAffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const HostAffineTransform& transform) { m_Transform = transform; }
    double GetContentScaleFactor() const { return m_ContentScaleFactor; }
    void SetContentScaleFactor(double scale) { m_ContentScaleFactor = scale; }
    uint32_t GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(uint32_t mask) { m_AutoresizingMask = mask; }
    // A hidden view and its subviews take no touches.
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    const HostColor& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const HostColor& color) { m_BackgroundColor = color; }
    // 2 when the device measures the force of touches on the view, else 1.
    int GetForceTouchCapability() const;
    // Off by default, as on the system: a view without multiple touch takes
    // no further finger while one is down on it; while a view with exclusive
    // touch tracks a finger no other view takes one, and it takes none while
    // another view tracks one.
    bool IsMultipleTouchEnabled() const { return m_MultipleTouchEnabled; }
    void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouchEnabled = enabled; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool exclusive) { m_ExclusiveTouch = exclusive; }
    // What the screen reader makes of the view.
    bool IsAccessibilityElement() const { return m_AccessibilityElement; }
    void SetIsAccessibilityElement(bool element) { m_AccessibilityElement = element; }
    uint64_t GetAccessibilityTraits() const { return m_AccessibilityTraits; }
    void SetAccessibilityTraits(uint64_t traits) { m_AccessibilityTraits = traits; }

    // Moves the view to the front of this view's subviews.
    void AddSubview(HostView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(HostView* view);
    HostView* GetSuperview() const { return m_Superview; }
    const std::vector<HostView*>& GetSubviews() const { return m_Subviews; }

    virtual void LayoutSubviews() {}

    // The frontmost visible view under the point (in this view's coordinates):
    // a subview's, this view itself, or null when the point is outside.
    HostView* HitTest(HostPoint point);
    // Between this view's coordinates and its window's (the root of its tree):
    // each view's frame origin moves its subviews.
    HostPoint ConvertToWindow(HostPoint point) const;
    HostPoint ConvertFromWindow(HostPoint point) const;

    // The touches that the system delivers to the view they landed on. A view
    // that does not handle them hands them on to its superview.
    virtual void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event);
    virtual void TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event);
    virtual void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event);
    virtual void TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event);

private:
    HostRect m_Frame;
    HostAffineTransform m_Transform;
    double m_ContentScaleFactor = 1.0;
    uint32_t m_AutoresizingMask = 0;
    bool m_Hidden = false;
    bool m_MultipleTouchEnabled = false;
    bool m_ExclusiveTouch = false;
    bool m_AccessibilityElement = false;
    uint64_t m_AccessibilityTraits = 0;
    HostColor m_BackgroundColor;
    HostView* m_Superview = nullptr;
    std::vector<HostView*> m_Subviews;
};

// Stands for an interface rotation in progress: where it goes, and what runs
// when it has finished.
class HostTransitionCoordinator
{
public:
    explicit HostTransitionCoordinator(const HostAffineTransform& target) : m_TargetTransform(target) {}

    const HostAffineTransform& GetTargetTransform() const { return m_TargetTransform; }
    void AnimateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);
    // The backend finishes the rotation: every animation, then every completion.
    void Finish();

private:
    HostAffineTransform m_TargetTransform;
    std::vector<std::function<void()>> m_Animations;
    std::vector<std::function<void()>> m_Completions;
};

// Manages one view and answers the system's rotation questions for it.
class HostViewController
{
public:
    HostViewController() = default;
    virtual ~HostViewController() = default;
    HostViewController(const HostViewController&) = delete;
    HostViewController& operator=(const HostViewController&) = delete;

    HostView* GetView() const { return m_View; }
    void SetView(HostView* view) { m_View = view; }
    // Set by the system when the controller is shown; until then the
    // application's interface orientation.
    int GetInterfaceOrientation() const;
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    bool GetWantsFullScreenLayout() const { return m_WantsFullScreenLayout; }
    void SetWantsFullScreenLayout(bool wants) { m_WantsFullScreenLayout = wants; }

    virtual bool ShouldAutorotate() const { return true; }
    // Mask of OrientationMaskBit values; all four by default.
    virtual uint32_t GetSupportedInterfaceOrientations() const { return 30; }
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int GetPreferredStatusBarStyle() const { return 0; }

    virtual void ViewWillAppear() {}
    virtual void ViewDidAppear() {}
    virtual void ViewWillDisappear() {}
    virtual void ViewDidDisappear() {}
    // Rotation callbacks: the first on systems from 8.0, the other two before.
    virtual void ViewWillTransitionToSize(HostSize, HostTransitionCoordinator*) {}
    virtual void WillRotateToInterfaceOrientation(int, double) {}
    virtual void DidRotateFromInterfaceOrientation(int) {}

private:
    HostView* m_View = nullptr;
    int m_InterfaceOrientation = 0;
    bool m_WantsFullScreenLayout = false;
};

// The application's window: the root of the view tree and the holder of the
// root view controller.
class HostWindow : public HostView
{
public:
    // A window starts hidden.
    explicit HostWindow(const HostRect& frame = {});

    HostViewController* GetRootViewController() const { return m_RootViewController; }
    // The old controller disappears and the new one appears in the window,
    // in the interface orientation it supports; its view fills the window and
    // is laid out.
    void SetRootViewController(HostViewController* controller);
    void MakeKeyAndVisible();
    bool IsVisible() const { return !IsHidden(); }
    // The screen the window shows on; none until one is given.
    HostScreen* GetScreen() const { return m_Screen; }
    void SetScreen(HostScreen* screen) { m_Screen = screen; }

private:
    HostViewController* m_RootViewController = nullptr;
    HostScreen* m_Screen = nullptr;
};
