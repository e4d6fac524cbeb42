/*
 * Keeps the view tree and runs the callbacks around it: geometry, hit testing, touch forwarding,
 * rotation callbacks and the change of root view controller. Parent and child hold plain pointers
 * to each other, so adding, removing and destroying a view must update both sides. The order of
 * m_Subviews is the drawing depth, with the last one in front, and each view's frame is relative
 * to its superview.
 */
#include "Platform/Host/HostViews.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostTouch.h"

#include <algorithm>

HostView::HostView(const HostRect& frame) : m_Frame(frame) {}

HostView::~HostView()
{
    // Touches outlive views, so they must drop this one before it goes.
    HostForgetTouchView(this);
    RemoveFromSuperview();
    // The subviews live on as roots of their own; otherwise their destructors would reach into
    // this freed view.
    for (HostView* subview : m_Subviews)
        subview->m_Superview = nullptr;
}

void HostView::SetFrame(const HostRect& frame)
{
    const bool resized = frame.Size() != m_Frame.Size();
    m_Frame = frame;
    if (!resized)
        return;
    constexpr uint32_t kFlexible = kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight;
    // Iterates over a copy because LayoutSubviews is virtual and may add or remove subviews.
    for (HostView* subview : std::vector<HostView*>(m_Subviews))
    {
        // Both bits are needed (2 | 16 = 18): a mask of 2 alone leaves the subview as it is.
        if ((subview->m_AutoresizingMask & kFlexible) == kFlexible)
        {
            // The subview fills this view from its origin; its own flexible subviews follow
            // through the same call.
            subview->SetFrame(GetBounds());
            subview->LayoutSubviews();
        }
    }
}

void HostView::AddSubview(HostView* view)
{
    if (view == nullptr || view == this)
        return;
    // Detaching first keeps a view in one list only, once; adding a present subview again just
    // moves it to the front.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void HostView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::erase(m_Superview->m_Subviews, this);
    m_Superview = nullptr;
}

void HostView::BringSubviewToFront(HostView* view)
{
    const auto found = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    // Moves one view to the end and keeps the order of the others: a, b, c with a chosen becomes
    // b, c, a. A view that is not a subview changes nothing.
    if (found != m_Subviews.end())
        std::rotate(found, found + 1, m_Subviews.end());
}

int HostView::GetForceTouchCapability() const
{
    return GetDeviceProfile().forceTouch ? 2 : 1;
}

HostView* HostView::HitTest(HostPoint point)
{
    if (m_Hidden || !GetBounds().Contains(point))
        return nullptr;
    // Searched from the back of the list, so the frontmost subview gets the first chance.
    for (auto subview = m_Subviews.rbegin(); subview != m_Subviews.rend(); ++subview)
    {
        const HostRect& frame = (*subview)->m_Frame;
        // The point moves into the subview's coordinates: (10, 10) over a frame at (4, 6) becomes
        // (6, 4).
        if (HostView* hit = (*subview)->HitTest({point.x - frame.x, point.y - frame.y}))
            return hit;
    }
    return this;
}

HostPoint HostView::ConvertToWindow(HostPoint point) const
{
    // Stops at the root without adding its frame origin, as window coordinates start at the
    // window's own corner.
    for (const HostView* view = this; view->m_Superview != nullptr; view = view->m_Superview)
    {
        point.x += view->m_Frame.x;
        point.y += view->m_Frame.y;
    }
    return point;
}

HostPoint HostView::ConvertFromWindow(HostPoint point) const
{
    // With this view's corner at (30, 40) in the window, (35, 50) becomes (5, 10).
    const HostPoint origin = ConvertToWindow({});
    return {point.x - origin.x, point.y - origin.y};
}

void HostView::TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event)
{
    // Climbs one level per call until an override handles the touches; at the root they are
    // dropped. The touch keeps naming the view it landed on.
    if (m_Superview != nullptr)
        m_Superview->TouchesBegan(touches, event);
}

void HostView::TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesMoved(touches, event);
}

void HostView::TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesEnded(touches, event);
}

void HostView::TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesCancelled(touches, event);
}

void HostTransitionCoordinator::AnimateAlongsideTransition(std::function<void()> animation,
                                                           std::function<void()> completion)
{
    // Empty functions are left out because Finish calls every entry without a check, and calling
    // an empty std::function throws.
    if (animation)
        m_Animations.push_back(std::move(animation));
    if (completion)
        m_Completions.push_back(std::move(completion));
}

void HostTransitionCoordinator::Finish()
{
    for (const auto& animation : m_Animations)
        animation();
    for (const auto& completion : m_Completions)
        completion();
    // Cleared so that a second Finish does not run them again.
    m_Animations.clear();
    m_Completions.clear();
}

int HostViewController::GetInterfaceOrientation() const
{
    return m_InterfaceOrientation != 0 ? m_InterfaceOrientation : GetSharedApplication().GetStatusBarOrientation();
}

HostWindow::HostWindow(const HostRect& frame) : HostView(frame)
{
    SetHidden(true);
}

void HostWindow::SetRootViewController(HostViewController* controller)
{
    if (controller == m_RootViewController)
        return;
    HostViewController* old = m_RootViewController;
    if (old != nullptr)
        old->ViewWillDisappear();
    // Switched between the two callbacks: the old controller is still the root in
    // ViewWillDisappear and no longer in ViewDidDisappear.
    m_RootViewController = controller;
    if (old != nullptr)
        old->ViewDidDisappear();
    if (controller == nullptr)
        return;
    // Settled before the bounds are read below, so the view is fitted to whatever size the window
    // has afterwards.
    GetSharedApplication().SettleInterfaceOrientation(*controller);
    controller->ViewWillAppear();
    if (HostView* view = controller->GetView())
    {
        if (view->GetSuperview() != this)
            AddSubview(view);
        // A view that appears is laid out, resized or not.
        view->SetFrame(GetBounds());
        // SetFrame lays out flexible subviews, never the view it is called on, hence the explicit
        // call.
        view->LayoutSubviews();
    }
    controller->ViewDidAppear();
}

void HostWindow::MakeKeyAndVisible()
{
    // Both steps matter for touches: they are hit-tested in the key window, and a hidden one takes
    // none.
    SetHidden(false);
    GetSharedApplication().SetKeyWindow(this);
}
