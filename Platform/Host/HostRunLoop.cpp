#include "Platform/Host/HostRunLoop.h"

#include <algorithm>
#include <iterator>

void HostRunLoop::Dispatch(Block block)
{
    m_Pending.push_back({std::move(block), m_Now});
}

void HostRunLoop::PerformAfterDelay(Block block, double delay)
{
    m_Pending.push_back({std::move(block), m_Now + std::max(delay, 0.0)});
}

void HostRunLoop::AddDisplayLink(HostDisplayLink* link)
{
    m_DisplayLinks.push_back(link);
}

void HostRunLoop::RemoveDisplayLink(HostDisplayLink* link)
{
    std::erase(m_DisplayLinks, link);
}

void HostRunLoop::Refresh(double now)
{
    m_Now = now;
    const std::vector<HostDisplayLink*> links = m_DisplayLinks;
    for (HostDisplayLink* link : links)
        link->OnRefresh();
    RunPass(now);
}

void HostRunLoop::RunPass(double now)
{
    m_Now = now;
    std::vector<Pending> queued;
    queued.swap(m_Pending);
    std::vector<Pending> later;
    for (Pending& pending : queued)
    {
        if (pending.due <= now)
            pending.block();
        else
            later.push_back(std::move(pending));
    }
    // Blocks queued by this pass wait behind the ones that were not due yet.
    later.insert(later.end(), std::make_move_iterator(m_Pending.begin()), std::make_move_iterator(m_Pending.end()));
    m_Pending.swap(later);
}

HostRunLoop& GetMainRunLoop()
{
    static HostRunLoop loop;
    return loop;
}

void HostDisplayLink::OnRefresh()
{
    if (m_Paused)
        return;
    if (++m_RefreshesSinceFired < m_FrameInterval)
        return;
    m_RefreshesSinceFired = 0;
    m_Action();
}
