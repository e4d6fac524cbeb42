/*
 * Checks the deferred call queue with calls that write to a shared log both when they run and when
 * they are deleted, so a single list shows the order of runs and the moment of each deletion.
 */
#include "Runtime/Core/Threads/DeferredMainThreadCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RecordingCall : public DeferredMainThreadCall
{
public:
    RecordingCall(std::vector<std::string>& log, const char* name, bool queueAnother)
        : m_Log(log), m_Name(name), m_QueueAnother(queueAnother)
    {
    }
    ~RecordingCall() override { m_Log.push_back(std::string("~") + m_Name); }
    void Run() override
    {
        m_Log.push_back(m_Name);
        // Goes into the queue, not into the list being run, so it waits for the next
        // RunDeferredMainThreadCalls.
        if (m_QueueAnother)
            QueueDeferredMainThreadCall(new RecordingCall(m_Log, "later", false));
    }

private:
    std::vector<std::string>& m_Log;
    const char* m_Name;
    bool m_QueueAnother;
};
} // namespace

TEST(DeferredMainThreadCalls, RunInOrderOnceThenDeleted)
{
    std::vector<std::string> log;
    QueueDeferredMainThreadCall(new RecordingCall(log, "a", true));
    QueueDeferredMainThreadCall(new RecordingCall(log, "b", false));
    RunDeferredMainThreadCalls();
    EXPECT_EQ((std::vector<std::string>{"a", "~a", "b", "~b"}), log);
    RunDeferredMainThreadCalls(); // the call queued while running comes a frame later
    EXPECT_EQ((std::vector<std::string>{"a", "~a", "b", "~b", "later", "~later"}), log);
    // Nothing is queued any more, so the log keeps its six entries.
    RunDeferredMainThreadCalls();
    EXPECT_EQ(6u, log.size());
}
