#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class HostDisplayLink;

// The main thread's run loop: blocks sent to the main queue and delayed
// performs run in passes, in the order they were queued; display links fire
// on the display's refreshes. Time is the backend's clock in seconds. Blocks
// may be queued from any thread; everything else is the main thread's.
class HostRunLoop
{
public:
    using Block = std::function<void()>;

    // Runs on the next pass.
    void Dispatch(Block block);
    // Runs on the first pass at or after now + delay; a delay of 0 still
    // waits for the next pass, never runs inside the caller.
    void PerformAfterDelay(Block block, double delay);
    bool HasPendingBlocks() const;

    void AddDisplayLink(HostDisplayLink* link);
    void RemoveDisplayLink(HostDisplayLink* link);

    // One display refresh at time `now`: the display links, then a pass.
    void Refresh(double now);
    // Runs the blocks due at `now` that were queued before the pass began.
    void RunPass(double now);
    double Now() const { return m_Now.load(std::memory_order_relaxed); }

private:
    struct Pending
    {
        Block block;
        double due;
    };
    void Queue(Block block, double due);

    mutable std::mutex m_PendingMutex;
    std::vector<Pending> m_Pending;
    std::vector<HostDisplayLink*> m_DisplayLinks;
    std::atomic<double> m_Now{0.0};
};

HostRunLoop& GetMainRunLoop();

// Calls its action on every `frameInterval`-th display refresh while it is
// not paused. The display refreshes at 60 Hz.
class HostDisplayLink
{
public:
    static constexpr int kRefreshRate = 60;

    explicit HostDisplayLink(std::function<void()> action) : m_Action(std::move(action)) {}

    int GetFrameInterval() const { return m_FrameInterval; }
    // Intervals below 1 are taken as 1.
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }

    // Refreshes seen while paused do not count towards the interval.
    void OnRefresh();

private:
    std::function<void()> m_Action;
    int m_FrameInterval = 1;
    int m_RefreshesSinceFired = 0;
    bool m_Paused = false;
};
