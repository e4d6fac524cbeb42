#include "Platform/Host/HostViews.h"

#include "Platform/Host/HostApplication.h"

#include <algorithm>

HostView::HostView(const HostRect& frame) : m_Frame(frame) {}

HostView::~HostView()
{
    RemoveFromSuperview();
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
    for (HostView* subview : std::vector<HostView*>(m_Subviews))
    {
        if ((subview->m_AutoresizingMask & kFlexible) == kFlexible)
        {
            subview->SetFrame(GetBounds());
            subview->LayoutSubviews();
        }
    }
}

void HostView::AddSubview(HostView* view)
{
    if (view == nullptr || view == this)
        return;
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
    if (found != m_Subviews.end())
        std::rotate(found, found + 1, m_Subviews.end());
}

void HostTransitionCoordinator::AnimateAlongsideTransition(std::function<void()> animation,
                                                           std::function<void()> completion)
{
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
    m_Animations.clear();
    m_Completions.clear();
}

int HostViewController::GetInterfaceOrientation() const
{
    return m_InterfaceOrientation != 0 ? m_InterfaceOrientation : GetSharedApplication().GetStatusBarOrientation();
}

void HostWindow::SetRootViewController(HostViewController* controller)
{
    if (controller == m_RootViewController)
        return;
    HostViewController* old = m_RootViewController;
    if (old != nullptr)
        old->ViewWillDisappear();
    m_RootViewController = controller;
    if (old != nullptr)
        old->ViewDidDisappear();
    if (controller == nullptr)
        return;
    GetSharedApplication().SettleInterfaceOrientation(*controller);
    controller->ViewWillAppear();
    if (HostView* view = controller->GetView())
    {
        if (view->GetSuperview() != this)
            AddSubview(view);
        // A view that appears is laid out, resized or not.
        view->SetFrame(GetBounds());
        view->LayoutSubviews();
    }
    controller->ViewDidAppear();
}

void HostWindow::MakeKeyAndVisible()
{
    m_Visible = true;
    GetSharedApplication().SetKeyWindow(this);
}
