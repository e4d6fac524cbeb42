#pragma once

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>
#include <vector>

// A native playable that records its frame calls as "<name> prepare <frame>"
// and "<name> process <frame>" into a shared trace.
class TracingPlayable : public Playable
{
public:
    TracingPlayable(std::vector<std::string>& trace, std::string name) : m_Trace(trace), m_Name(std::move(name)) {}

    void PrepareFrame(const DirectorFrameData& frameData) override
    {
        m_Trace.push_back(m_Name + " prepare " + std::to_string(frameData.frameCounter));
    }
    void ProcessFrame(int, const DirectorFrameData& frameData, DirectorPlayer*) override
    {
        m_Trace.push_back(m_Name + " process " + std::to_string(frameData.frameCounter));
    }

    // Answers false, so that its graph is prepared on the main thread.
    bool CanPrepareInParallel() const override { return m_Parallel; }
    bool m_Parallel = true;

private:
    std::vector<std::string>& m_Trace;
    std::string m_Name;
};

// A concrete player whose time mode, callbacks and topology notifications
// the test chooses and observes.
class TestDirectorPlayer : public DirectorPlayer
{
public:
    explicit TestDirectorPlayer(MemoryLabel label) : DirectorPlayer(label) {}

    int GetTimeUpdateMode() const override { return m_TimeMode; }
    void GetPlayerLoopCallbacks(dynamic_array<PlayerLoopCallback>& callbacks) override
    {
        if (m_Callback.function == nullptr)
            DirectorPlayer::GetPlayerLoopCallbacks(callbacks);
        else
            callbacks.push_back(m_Callback);
    }
    void OnGraphTopologyChanged(DirectorFrameData&, Playable*, int) override { ++m_TopologyChanges; }
    void ApplyUpdateStage() override { DirectorGraph::SetStage(*m_Graph, m_Stage); }

    int m_TimeMode = 1;
    int m_Stage = kDefaultUpdateStage;
    PlayerLoopCallback m_Callback{nullptr, 0};
    int m_TopologyChanges = 0;
};

// A time manager in the context and a fresh director manager, both gone
// afterwards.
struct DirectorEnvironment
{
    DirectorEnvironment()
    {
        time->Reset();
        time->ResetTime(true);
        SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
    }
    ~DirectorEnvironment()
    {
        DestroyDirectorManager();
        DestroyPlayableNodePool();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    }

    ScopedObject<TimeManager> time;
};
