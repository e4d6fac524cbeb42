/*
 * Tests how player graphs are registered with the director manager, advanced by their clocks, and
 * prepared and processed stage by stage. Most tests play a tracing root on a test player, run a
 * stage or move the clocks by hand, and compare the trace or the manager's lists. The player's
 * time mode, stage and callback, and the root's parallel flag, are set before Play, which sorts
 * the graph into those lists. A stopped graph leaves them at a following stage run, so tests run a
 * stage after Stop before they look.
 */
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Tests/DirectorLoopSlots.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Global because a PlayerLoopCallback carries a plain function pointer, which cannot reach the
// fixture. It outlives each test, so SetUp and TearDown both empty it.
std::vector<std::string> gGroupCalls;

// Stands in for the default pass and processes nothing, so playables in its group leave only
// "prepare" lines in the trace.
void RecordGroupCall(dynamic_array<DirectorGraphEntry>& entries)
{
    gGroupCalls.push_back("group of " + std::to_string(entries.size()));
}

class DirectorTest : public testing::Test
{
protected:
    void SetUp() override { gGroupCalls.clear(); }
    void TearDown() override { gGroupCalls.clear(); }

    DirectorManager& Manager() { return GetDirectorManager(); }

    // Locals of a test body are destroyed before the fixture, so players and playables are gone by
    // the time this member tears down the manager and the node pool.
    DirectorEnvironment m_Director;
    std::vector<std::string> m_Trace;
    LogCapture m_Log;
};

TEST_F(DirectorTest, BindingNullRootOrPlayerReportsAndAddsNoEntry)
{
    ScopedObject<TestDirectorPlayer> player;
    TracingPlayable root(m_Trace, "root");
    DirectorGraph* graph = DirectorGraph::Create();
    DirectorGraph::Bind(*graph, nullptr, player.object, -1, nullptr);
    EXPECT_TRUE(m_Log.Contains("The playable you are trying to bind is null."));
    DirectorGraph::Bind(*graph, &root, nullptr, -1, nullptr);
    EXPECT_TRUE(m_Log.Contains("The player you are trying to bind is null."));
    EXPECT_TRUE(graph->players.empty());
    EXPECT_TRUE(graph->roots.empty());
    EXPECT_EQ(root.GetOutput(0).playable, nullptr);
    // A graph with no players and no roots must still go through registration, destruction and a
    // stage run.
    DirectorGraph::Register(*graph);
    DirectorGraph::Destroy(*graph);
    Manager().RunStage(2);
}

TEST_F(DirectorTest, PlayRegistersTheGraphAndTheDefaultPassProcessesIt)
{
    ScopedObject<TestDirectorPlayer> player;
    TracingPlayable root(m_Trace, "root");
    TracingPlayable input(m_Trace, "input");
    ASSERT_TRUE(Playable::Connect(&input, &root, -1, -1));
    player->Play(&root, nullptr);
    DirectorGraph* graph = player->GetGraph();
    ASSERT_NE(graph, nullptr);
    // The root has no parent playable, so its output is tied to a sentinel that marks the player's
    // end of the graph.
    EXPECT_EQ(root.GetOutput(0).playable, PlayerOutputSentinel());
    EXPECT_EQ(graph->outputIndices[0], 0);
    EXPECT_TRUE(graph->frameData.parallelSafe);
    EXPECT_EQ(Manager().GetFrameTimeGraphs().size(), 1u);
    EXPECT_EQ(Manager().GetParallelEntries(2).size(), 1u);
    ASSERT_EQ(Manager().GetStageGroups(2).size(), 1u);
    // Cleared so that the trace holds only what the next stage run adds.
    m_Trace.clear();
    DirectorGraph::Advance(*graph, 0.5f);
    Manager().RunStage(2);
    // The whole tree is prepared before any of it is processed, and a parent comes before its
    // input in both passes. The number is 1 because Advance raised the frame counter once from 0.
    EXPECT_EQ(m_Trace,
              (std::vector<std::string>{"root prepare 1", "input prepare 1", "root process 1", "input process 1"}));
    m_Trace.clear();
    // The graph sits in stage 2 only, so running another stage must not touch it.
    Manager().RunStage(3);
    EXPECT_TRUE(m_Trace.empty());
    player->Stop();
    EXPECT_EQ(player->GetGraph(), nullptr);
    // The stage number need not be the graph's own: a run of stage 0 also clears a stopped graph
    // out of stage 2.
    Manager().RunStage(0);
    EXPECT_TRUE(Manager().GetFrameTimeGraphs().empty());
    EXPECT_TRUE(Manager().GetParallelEntries(2).empty());
    // The group itself stays in the list after its last entry has gone, which is why index 0 can
    // still be read.
    EXPECT_TRUE(Manager().GetStageGroups(2)[0].entries.empty());
}

TEST_F(DirectorTest, GraphsWithCallbackPlayablesArePreparedOnTheMainThread)
{
    CreateJobScheduler(2);
    ScopedObject<TestDirectorPlayer> player;
    TracingPlayable root(m_Trace, "root");
    root.m_Parallel = false;
    player->Play(&root, nullptr);
    EXPECT_FALSE(player->GetGraph()->frameData.parallelSafe);
    EXPECT_TRUE(Manager().GetParallelEntries(2).empty());
    EXPECT_EQ(Manager().GetMainThreadEntries(2).size(), 1u);
    // A parallel-safe graph beside it is prepared by the workers.
    ScopedObject<TestDirectorPlayer> other;
    // This graph may be prepared on a worker while the main thread writes m_Trace. A vector cannot
    // take pushes from two threads at once, so it needs a trace of its own.
    std::vector<std::string> otherTrace;
    TracingPlayable otherRoot(otherTrace, "other");
    other->Play(&otherRoot, nullptr);
    m_Trace.clear();
    otherTrace.clear();
    Manager().RunStage(2);
    // Nothing has advanced either graph, so both still report frame 0.
    EXPECT_EQ(m_Trace, (std::vector<std::string>{"root prepare 0", "root process 0"}));
    EXPECT_EQ(otherTrace, (std::vector<std::string>{"other prepare 0", "other process 0"}));
    player->Stop();
    other->Stop();
    // The stopped graphs are dropped while the job scheduler still exists.
    Manager().RunStage(2);
    DestroyJobScheduler();
}

TEST_F(DirectorTest, ManualGraphIsNeverAdvancedYetStopFreesIt)
{
    ScopedObject<TestDirectorPlayer> player;
    player->m_TimeMode = DirectorGraph::kTimeModeManual;
    TracingPlayable root(m_Trace, "root");
    player->Play(&root, nullptr);
    DirectorGraph* graph = player->GetGraph();
    // Registered means known to the manager, not scheduled: a manual graph is in no clock list, no
    // prepare list and no stage group.
    EXPECT_TRUE(graph->registered);
    EXPECT_TRUE(Manager().GetFrameTimeGraphs().empty());
    EXPECT_TRUE(Manager().GetParallelEntries(2).empty());
    EXPECT_TRUE(Manager().GetStageGroups(2).empty());
    Manager().AdvanceFrameGraphs();
    EXPECT_EQ(graph->frameData.frameCounter, 0u);
    m_Trace.clear();
    Manager().RunStage(2);
    EXPECT_TRUE(m_Trace.empty());
    // Freed at the next stage run, which the leak check of the sanitizer build sees.
    player->Stop();
    Manager().RunStage(5);
}

TEST_F(DirectorTest, PlayersWithOneCallbackShareAGroup)
{
    ScopedObject<TestDirectorPlayer> first;
    ScopedObject<TestDirectorPlayer> second;
    ScopedObject<TestDirectorPlayer> other;
    // A group is keyed by function and stage together. The first two players match in both; the
    // third has the same stage but another function, so stage 4 ends up with two groups.
    first->m_Callback = second->m_Callback = PlayerLoopCallback{&RecordGroupCall, 4};
    other->m_Callback = PlayerLoopCallback{&DirectorPlayer::ProcessFramePass, 4};
    TracingPlayable roots[3] = {{m_Trace, "a"}, {m_Trace, "b"}, {m_Trace, "c"}};
    first->Play(&roots[0], nullptr);
    second->Play(&roots[1], nullptr);
    other->Play(&roots[2], nullptr);
    ASSERT_EQ(Manager().GetStageGroups(4).size(), 2u);
    Manager().RunStage(4);
    EXPECT_EQ(gGroupCalls, (std::vector<std::string>{"group of 2"}));
    first->Stop();
    gGroupCalls.clear();
    Manager().RunStage(4);
    EXPECT_EQ(gGroupCalls, (std::vector<std::string>{"group of 1"}));
}

TEST_F(DirectorTest, TopologyChangesAreSeenAtPrepareButWeightChangesAreNot)
{
    ScopedObject<TestDirectorPlayer> player;
    TracingPlayable root(m_Trace, "root");
    TracingPlayable a(m_Trace, "a");
    TracingPlayable b(m_Trace, "b");
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    player->Play(&root, nullptr);
    DirectorGraph& graph = *player->GetGraph();
    Manager().RunStage(2);
    // The connection made before Play is the graph's starting shape and does not count as a
    // change.
    EXPECT_EQ(player->m_TopologyChanges, 0);
    Playable::SetInputWeight(&root, 0, 0.25f);
    Manager().RunStage(2);
    EXPECT_EQ(player->m_TopologyChanges, 0);
    // Swapping the playable on input 0 from a to b changes the shape, unlike the new weight above.
    ASSERT_TRUE(root.SetInputConnection(&b, 0));
    Manager().RunStage(2);
    EXPECT_EQ(player->m_TopologyChanges, 1);
    EXPECT_EQ(graph.frameData.changeFlags, uint32_t(DirectorFrameData::kTopologyChanged));
    // A change is reported once: a further prepare with the same shape leaves the count at 1.
    Manager().RunStage(2);
    EXPECT_EQ(player->m_TopologyChanges, 1);
    DirectorGraph::Advance(graph, 0.1f);
    EXPECT_EQ(graph.frameData.changeFlags, 0u);
}

TEST_F(DirectorTest, ClocksAdvanceByTheirTimeMode)
{
    m_Director.time->SetTimeScale(0.5f);
    ScopedObject<TestDirectorPlayer> scaled;
    ScopedObject<TestDirectorPlayer> unscaled;
    ScopedObject<TestDirectorPlayer> fixed;
    unscaled->m_TimeMode = DirectorGraph::kTimeModeUnscaledDeltaTime;
    // The stage, not the time mode, sends this graph to the fixed list; its mode is the same as
    // that of the scaled player.
    fixed->m_Stage = DirectorManager::kFixedStage;
    TracingPlayable roots[3] = {{m_Trace, "a"}, {m_Trace, "b"}, {m_Trace, "c"}};
    scaled->Play(&roots[0], nullptr);
    unscaled->Play(&roots[1], nullptr);
    fixed->Play(&roots[2], nullptr);
    EXPECT_EQ(Manager().GetFrameTimeGraphs().size(), 2u);
    EXPECT_EQ(Manager().GetFixedTimeGraphs().size(), 1u);
    // Starting from 2.0 tells the two times apart: previousTime must keep 2.0 while time becomes
    // 2.0 plus the scaled delta.
    scaled->SetTime(2.0);
    Manager().AdvanceFrameGraphs();
    const TimeManager& time = *m_Director.time;
    const DirectorFrameData& frame = scaled->GetGraph()->frameData;
    EXPECT_EQ(frame.frameCounter, 1u);
    EXPECT_EQ(frame.previousTime, 2.0);
    EXPECT_DOUBLE_EQ(frame.time, 2.0 + double(time.GetDeltaTime()));
    EXPECT_EQ(frame.timeScale, 0.5f);
    // The cast to float matches the precision in which the delta reaches the clock; comparing with
    // the full double could fail in the last digits.
    EXPECT_DOUBLE_EQ(unscaled->GetTime(), double(float(time.GetUnscaledDeltaTime())));
    // Each pass moves its own list only: the fixed graph is still at frame 0 here, and the scaled
    // one stays at frame 1 after the fixed pass.
    EXPECT_EQ(fixed->GetGraph()->frameData.frameCounter, 0u);
    Manager().AdvanceFixedGraphs();
    EXPECT_DOUBLE_EQ(fixed->GetTime(), double(time.GetFixedDeltaTime()));
    EXPECT_EQ(scaled->GetGraph()->frameData.frameCounter, 1u);
}

TEST_F(DirectorTest, DeletingAPlayerUnregistersItsGraphAtOnce)
{
    // Declared outside the block so that the root outlives the player and could still record a
    // call made by mistake.
    TracingPlayable root(m_Trace, "root");
    {
        ScopedObject<TestDirectorPlayer> player;
        player->Play(&root, nullptr);
        EXPECT_EQ(Manager().GetFrameTimeGraphs().size(), 1u);
    }
    // No stage has run since the player was deleted; unlike after Stop, the lists must already be
    // empty.
    EXPECT_TRUE(Manager().GetFrameTimeGraphs().empty());
    EXPECT_TRUE(Manager().GetParallelEntries(2).empty());
    m_Trace.clear();
    Manager().RunStage(2);
    EXPECT_TRUE(m_Trace.empty());
}

TEST_F(DirectorTest, StageCallbacksRunAfterEveryPrepare)
{
    ScopedObject<TestDirectorPlayer> player;
    player->m_Callback = PlayerLoopCallback{&RecordGroupCall, 2};
    TracingPlayable root(m_Trace, "root");
    player->Play(&root, nullptr);
    m_Trace.clear();
    Manager().RunStage(2);
    // There is no "process" line because the recorder replaced the default pass; preparing does
    // not depend on the callback.
    EXPECT_EQ(m_Trace, (std::vector<std::string>{"root prepare 0"}));
    EXPECT_EQ(gGroupCalls, (std::vector<std::string>{"group of 1"}));
}

int CountSetDirectorSlots()
{
    int set = 0;
    // Each slot is a pointer to a member, applied here to the one global hooks object; a null hook
    // counts as unset.
    for (auto slot : kDirectorLoopSlots)
        set += GetPlayerLoopHooks().*slot != nullptr ? 1 : 0;
    return set;
}

TEST_F(DirectorTest, TheManagerFillsTheLoopHooksAndSceneListsWhileItExists)
{
    // Gives a known start with no manager. The fixture's teardown calls this again, so it must
    // also accept that there is none.
    DestroyDirectorManager();
    GlobalCallbacks& lists = GetGlobalCallbacks();
    // Other code may have entries in these lists too, so the test compares against the counts
    // found now instead of zero.
    const int sceneGone = lists.oldSceneObjectsGone.GetCount();
    const int exitPlay = lists.exitPlayMode.GetCount();
    EXPECT_EQ(CountSetDirectorSlots(), 0);

    ScopedObject<TestDirectorPlayer> player;
    TracingPlayable root(m_Trace, "root");
    // Nothing creates the manager explicitly; playing a graph brings it into being, and with it
    // the hooks and callbacks.
    player->Play(&root, nullptr);
    EXPECT_EQ(CountSetDirectorSlots(), 9);
    EXPECT_EQ(lists.oldSceneObjectsGone.GetCount(), sceneGone + 1);
    EXPECT_EQ(lists.exitPlayMode.GetCount(), exitPlay + 1);

    // The hooks run the manager's work: the clock moves by the frame's delta
    // time, and the stage-2 hook prepares and processes the graph.
    m_Trace.clear();
    // The clock hook goes first, as in the loop, so the stage-2 hook already sees frame 1.
    GetPlayerLoopHooks().DirectorPrepareFrameHook();
    GetPlayerLoopHooks().DirectorPhase2Hook();
    EXPECT_EQ(m_Trace, (std::vector<std::string>{"root prepare 1", "root process 1"}));
    EXPECT_DOUBLE_EQ(player->GetTime(), double(m_Director.time->GetDeltaTime()));

    player->Stop();
    DestroyDirectorManager();
    EXPECT_EQ(CountSetDirectorSlots(), 0);
    EXPECT_EQ(lists.oldSceneObjectsGone.GetCount(), sceneGone);
    EXPECT_EQ(lists.exitPlayMode.GetCount(), exitPlay);
}

// The start-up registry runs once per process: in a process of its own the
// manager is there from the engine's start-up, before anything asks for it.
TEST_F(DirectorTest, RunTimeStartUpCreatesTheManager)
{
    // True in the process that launched the test, which has nothing more to do; the checks below
    // run in the new one.
    if (RunTestInFreshProcess())
        return;
    // This getter does not create the manager, whereas GetDirectorManager would and so would hide
    // a start-up that failed to.
    ASSERT_NE(GetDirectorManagerIfCreated(), nullptr);
    EXPECT_EQ(CountSetDirectorSlots(), 9);
}
} // namespace
