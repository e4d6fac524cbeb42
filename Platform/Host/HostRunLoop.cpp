/*
 * Holds blocks with a due time and runs them in passes, and calls the display links at each
 * refresh. The caller of Refresh or RunPass supplies the time, and Now() repeats the last one
 * given. Only the pending blocks are locked, since they may come from other threads.
 */
#include "Platform/Host/HostRunLoop.h"

#include <algorithm>
#include <iterator>

void HostRunLoop::Queue(Block block, double due)
{
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    m_Pending.push_back({std::move(block), due});
}

void HostRunLoop::Dispatch(Block block)
{
    Queue(std::move(block), Now());
}

void HostRunLoop::PerformAfterDelay(Block block, double delay)
{
    // At time 10.0 a delay of 0.5 is due at 10.5: a pass at 10.4 keeps the block, one at 10.6 runs
    // it. Negative delays count as 0.
    Queue(std::move(block), Now() + std::max(delay, 0.0));
}

bool HostRunLoop::HasPendingBlocks() const
{
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    return !m_Pending.empty();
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
    // An action may add or remove links, so the loop walks a copy. A removed link can still be
    // called in this refresh and must outlive it.
    const std::vector<HostDisplayLink*> links = m_DisplayLinks;
    for (HostDisplayLink* link : links)
        link->OnRefresh();
    RunPass(now);
}

void HostRunLoop::RunPass(double now)
{
    m_Now = now;
    std::vector<Pending> queued;
    {
        std::lock_guard<std::mutex> lock(m_PendingMutex);
        // Blocks run without the lock, since one that calls Dispatch would otherwise lock the
        // mutex twice.
        queued.swap(m_Pending);
    }
    std::vector<Pending> later;
    for (Pending& pending : queued)
    {
        if (pending.due <= now)
            pending.block();
        else
            later.push_back(std::move(pending));
    }
    // Blocks queued during this pass wait behind the ones that were not due yet.
    std::lock_guard<std::mutex> lock(m_PendingMutex);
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
    // With an interval of 3 the count reaches 1 and 2 without firing, then 3 fires and starts
    // again.
    if (++m_RefreshesSinceFired < m_FrameInterval)
        return;
    m_RefreshesSinceFired = 0;
    m_Action();
}
