/*
 * Exercises the native playable graph on small hand-built graphs. Tests link playables with
 * Connect or the one-port setters, then read ports, weights and play states back, so a refusal is
 * checked by its return value, by the logged text and by what it left unchanged. Walks go through
 * VisitPlayableGraph, whose visitor carries the callback in and the topology hash and parallelSafe
 * out. The pool test reads counters that the whole process shares, so it destroys the pool before
 * it counts.
 */
#include "Runtime/Animation/Director/Playable.h"

#include "Managed/OrvexEngine/Director/Playable.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
// The native side fills the script frame data from its own record.
using ScriptSideFrameData = OrvexEngine::Experimental::Director::FrameData;
// Compares places, not types: four equal offsets and an equal size. Moving or adding a field on
// one side alone stops the build, where it would otherwise hand scripts a value from the wrong
// field.
static_assert(offsetof(ScriptSideFrameData, m_FrameID) == offsetof(ScriptFrameData, frameCounter) &&
              offsetof(ScriptSideFrameData, m_Time) == offsetof(ScriptFrameData, time) &&
              offsetof(ScriptSideFrameData, m_LastTime) == offsetof(ScriptFrameData, previousTime) &&
              offsetof(ScriptSideFrameData, m_TimeScale) == offsetof(ScriptFrameData, timeScale) &&
              sizeof(ScriptSideFrameData) == sizeof(ScriptFrameData));

// The topology hash of a walk from root.
uint64_t TopologyHash(Playable& root)
{
    // A new visitor for each call, so the hash of one walk cannot run into the next and two
    // results can be compared.
    PlayableGraphVisitor visitor;
    // Does nothing on purpose: the walk itself gathers the hash in the visitor.
    visitor.function = [](void*, Playable&, Playable*, void*, intptr_t, intptr_t) {};
    // Lets a playing input be walked even at weight 0, so a zero weight does not drop its branch
    // from the hash.
    visitor.visitPlayingInputs = true;
    VisitPlayableGraph(visitor, nullptr, &root, nullptr, nullptr, 0, 0, 1.0f);
    return visitor.topologyHash;
}

class PlayableTest : public testing::Test
{
protected:
    // Playables that are locals of a test body are destroyed before the fixture's members, so the
    // environment is still there when they go.
    DirectorEnvironment m_Director;
    LogCapture m_Log;
};

TEST_F(PlayableTest, FreshPlayableHasOneFreeOutputAndNoInputs)
{
    Playable playable;
    Playable input;
    // -1 is the answer for a port that does not exist; real weights are never negative, so the two
    // cannot be confused.
    EXPECT_EQ(Playable::GetInputWeight(&playable, 0), -1.0f);
    EXPECT_EQ(playable.GetOutputCount(), 1);
    EXPECT_EQ(playable.GetOutput(0).playable, nullptr);
    EXPECT_EQ(playable.GetPlayState(), Playable::kPlaying);
    EXPECT_TRUE(playable.CanPrepareInParallel());
    // Port -1 asks for a new port at the end, which starts with weight 1.
    EXPECT_TRUE(playable.SetInputConnection(&input, -1));
    EXPECT_EQ(Playable::GetInputWeight(&playable, 0), 1.0f);
    EXPECT_EQ(playable.GetNodeCapacity(), 4);
}

TEST_F(PlayableTest, FourthInputMovesToALargerNodeKeepingPortsAndWeights)
{
    Playable mixer;
    Playable inputs[5];
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Playable::Connect(&inputs[i], &mixer, -1, -1));
        // Gives the weights 0, 0.25 and 0.5, so a weight lost or shifted by the move to a larger
        // node shows up below.
        Playable::SetInputWeight(&mixer, i, 0.25f * float(i));
    }
    // Three inputs and the one output fill the four ports. The fourth input is the fifth port and
    // needs the next size, 8.
    EXPECT_EQ(mixer.GetNodeCapacity(), 4);
    ASSERT_TRUE(Playable::Connect(&inputs[3], &mixer, -1, -1));
    EXPECT_EQ(mixer.GetNodeCapacity(), 8);
    ASSERT_EQ(mixer.GetInputCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mixer.GetInput(i).playable, &inputs[i]);
    EXPECT_EQ(Playable::GetInputWeight(&mixer, 2), 0.5f);
    // Input 3 was connected after the loop and had no weight set, so it holds the default.
    EXPECT_EQ(Playable::GetInputWeight(&mixer, 3), 1.0f);
    EXPECT_EQ(mixer.GetOutputCount(), 1);
}

TEST_F(PlayableTest, LargestNodeClassDoublesInPlace)
{
    Playable mixer;
    dynamic_array<Playable*> inputs;
    for (int i = 0; i < 70; ++i)
    {
        inputs.push_back(new Playable());
        ASSERT_TRUE(mixer.SetInputConnection(inputs.back(), -1));
    }
    // 70 inputs and one output make 71 ports, more than 64, so the capacity has doubled to 128.
    EXPECT_EQ(mixer.GetNodeCapacity(), 128);
    EXPECT_EQ(mixer.GetInput(69).playable, inputs[69]);
    for (Playable* input : inputs)
        delete input;
}

TEST_F(PlayableTest, OutputConnectionsAndTheirRefusals)
{
    Playable root;
    Playable first;
    Playable second;
    // Bound to a player, the output still counts as free.
    EXPECT_TRUE(Playable::Connect(&root, PlayerOutputSentinel(), -1, -1));
    EXPECT_EQ(root.GetOutput(0).playable, PlayerOutputSentinel());
    EXPECT_TRUE(Playable::Connect(&root, &first, -1, -1));
    // Naming output 0 refuses where -1 would look for a free one: the output now belongs to first.
    EXPECT_FALSE(Playable::Connect(&root, &second, 0, -1));
    EXPECT_TRUE(m_Log.Contains("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                               "Disconnect it first"));
    // The playable has one output, so port 1 does not exist, and naming it does not create it.
    EXPECT_FALSE(root.SetOutputConnection(&second, 1));
    EXPECT_TRUE(m_Log.Contains("attempting to explicitely set an output connection to a non-existing port"));
    // Cleared so that the empty log below speaks for the -2 call alone, which is refused without a
    // message.
    m_Log.Clear();
    EXPECT_FALSE(root.SetOutputConnection(&second, -2));
    EXPECT_TRUE(m_Log.Lines().empty());
}

TEST_F(PlayableTest, InputPortsRefuseBadIndicesAndTheSentinel)
{
    Playable mixer;
    Playable input;
    // A named port must already exist. The mixer has none yet, so even port 0 is refused.
    EXPECT_FALSE(mixer.SetInputConnection(&input, 0));
    ASSERT_TRUE(mixer.SetInputConnection(PlayerOutputSentinel(), -1));
    // Port 0 exists now but holds the sentinel, which a playable may not replace.
    EXPECT_FALSE(mixer.SetInputConnection(&input, 0));
    ASSERT_TRUE(mixer.SetInputConnection(nullptr, -1));
    // Connecting null above still made port 1, and an empty port can be filled.
    EXPECT_TRUE(mixer.SetInputConnection(&input, 1));
    EXPECT_FALSE(mixer.SetInputConnection(&input, -2));
}

TEST_F(PlayableTest, DisconnectFreesBothEndsAndReportsInvalidPorts)
{
    Playable mixer;
    Playable a;
    Playable b;
    ASSERT_TRUE(Playable::Connect(&a, &mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &mixer, -1, -1));
    Playable::SetInputWeight(&mixer, 0, 0.3f);
    // Empties the port without removing it: later ports keep their indices and the weight stays at
    // 0.3 for whatever is connected next.
    Playable::DisconnectInput(&mixer, 0);
    EXPECT_EQ(mixer.GetInput(0).playable, nullptr);
    EXPECT_EQ(Playable::GetInputWeight(&mixer, 0), 0.3f);
    EXPECT_EQ(a.GetOutput(0).playable, nullptr);
    // The freed output connects again.
    EXPECT_TRUE(Playable::Connect(&a, &mixer, -1, 0));
    // Only ports 0 and 1 exist. An index out of range is logged, while the null playable below
    // must simply return.
    Playable::DisconnectInput(&mixer, 5);
    EXPECT_TRUE(m_Log.Contains("Attempt to disconnect invalid input (5)"));
    Playable::DisconnectInput(nullptr, 0);
}

TEST_F(PlayableTest, WeightsIgnoreNegativeValuesAndMissingPorts)
{
    Playable mixer;
    Playable input;
    ASSERT_TRUE(Playable::Connect(&input, &mixer, -1, -1));
    Playable::SetInputWeight(&mixer, 0, 0.5f);
    Playable::SetInputWeight(&mixer, 0, -0.1f);
    // Setting a weight does not create a port, so port 1 still reads as missing afterwards.
    Playable::SetInputWeight(&mixer, 1, 0.7f);
    EXPECT_EQ(Playable::GetInputWeight(&mixer, 0), 0.5f);
    EXPECT_EQ(Playable::GetInputWeight(&mixer, 1), -1.0f);
    EXPECT_EQ(Playable::GetInputWeight(&mixer, -1), -1.0f);
}

TEST_F(PlayableTest, ConnectionsThatWouldCloseACycleAreRefused)
{
    Playable top;
    Playable middle;
    Playable leaf;
    ASSERT_TRUE(Playable::Connect(&middle, &top, -1, -1));
    ASSERT_TRUE(Playable::Connect(&leaf, &middle, -1, -1));
    // Leaf feeds middle and middle feeds top, so top feeding leaf would close the loop. A playable
    // feeding itself is the shortest such loop.
    EXPECT_FALSE(Playable::Connect(&top, &leaf, -1, -1));
    EXPECT_TRUE(m_Log.Contains("the graph would have a cycle"));
    EXPECT_FALSE(Playable::Connect(&top, &top, -1, -1));
    // A refusal must leave both ends as they were: no port is added to leaf, although -1 asked for
    // one.
    EXPECT_EQ(leaf.GetInputCount(), 0);
    EXPECT_EQ(top.GetOutput(0).playable, nullptr);
}

TEST_F(PlayableTest, TopologyHashFollowsPortsNotWeights)
{
    Playable mixer;
    Playable a;
    Playable b;
    ASSERT_TRUE(Playable::Connect(&a, &mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &mixer, -1, -1));
    Playable::SetInputWeight(&mixer, 0, 0.2f);
    Playable::SetInputWeight(&mixer, 1, 0.8f);
    const uint64_t before = TopologyHash(mixer);
    // Without this, a hash that was never filled would pass the equality check below as two zeros.
    EXPECT_NE(before, 0u);
    Playable::SetInputWeight(&mixer, 0, 0.8f);
    Playable::SetInputWeight(&mixer, 1, 0.2f);
    EXPECT_EQ(TopologyHash(mixer), before);
    // Swaps the two inputs. The nodes and the number of ports stay the same, so only the order can
    // change the hash.
    ASSERT_TRUE(mixer.SetInputConnection(&b, 0));
    ASSERT_TRUE(mixer.SetInputConnection(&a, 1));
    EXPECT_NE(TopologyHash(mixer), before);
}

TEST_F(PlayableTest, WalkVisitsByWeightOrPlayState)
{
    std::vector<std::string> trace;
    TracingPlayable root(trace, "root");
    TracingPlayable playing(trace, "playing");
    TracingPlayable paused(trace, "paused");
    TracingPlayable weighted(trace, "weighted");
    ASSERT_TRUE(Playable::Connect(&playing, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&paused, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&weighted, &paused, -1, -1));
    Playable::SetInputWeight(&root, 0, 0.0f);
    Playable::SetInputWeight(&root, 1, 0.0f);
    // Pausing also reaches the inputs, so weighted is set back to playing afterwards; in the other
    // order it would end up paused.
    paused.SetPlayState(Playable::kPaused);
    weighted.SetPlayState(Playable::kPlaying);
    EXPECT_EQ(weighted.GetPlayState(), Playable::kPlaying);
    DirectorFrameData frame;
    PlayableGraphVisitor visitor;
    visitor.function = [](void* context, Playable& playable, Playable*, void*, intptr_t, intptr_t) {
        playable.PrepareFrame(*static_cast<DirectorFrameData*>(context));
    };
    visitor.visitPlayingInputs = true;
    VisitPlayableGraph(visitor, &frame, &root, nullptr, nullptr, 0, 0, 1.0f);
    // The playing input is walked at weight 0 and so not called; the paused
    // one is not walked at all.
    EXPECT_EQ(trace, (std::vector<std::string>{"root prepare 0"}));
    Playable::SetInputWeight(&root, 0, 0.5f);
    Playable::SetInputWeight(&root, 1, 0.5f);
    trace.clear();
    // Now the weight alone decides: paused is walked because it has 0.5, and its input follows at
    // the default weight 1. A node is called before its inputs, and inputs in port order.
    visitor.visitPlayingInputs = false;
    VisitPlayableGraph(visitor, &frame, &root, nullptr, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(trace, (std::vector<std::string>{"root prepare 0", "playing prepare 0", "paused prepare 0",
                                               "weighted prepare 0"}));
    // One visited node that cannot prepare in parallel must leave parallelSafe false for the walk.
    root.m_Parallel = false;
    VisitPlayableGraph(visitor, &frame, &root, nullptr, nullptr, 0, 0, 1.0f);
    EXPECT_FALSE(visitor.parallelSafe);
}

TEST_F(PlayableTest, SetTimeAndPlayStateReachEveryInput)
{
    Playable root;
    Playable input;
    Playable leaf;
    // A port holding the player-output sentinel is passed over, not called.
    ASSERT_TRUE(root.SetInputConnection(PlayerOutputSentinel(), -1));
    ASSERT_TRUE(Playable::Connect(&input, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&leaf, &input, -1, -1));
    root.SetPlayState(Playable::kPaused);
    EXPECT_EQ(leaf.GetPlayState(), Playable::kPaused);
    // Nothing is asserted for these two calls; they pass by getting past the sentinel in port 0.
    root.SetTime(2.0);
    root.Notify(nullptr, nullptr);
}

TEST_F(PlayableTest, PoolRecyclesNodesAndRefillsDepletedClasses)
{
    // Nodes from earlier tests would be counted too, so the pool starts again from nothing.
    DestroyPlayableNodePool();
    PlayableNodePool& pool = GetPlayableNodePool();
    delete new Playable();
    EXPECT_EQ(pool.allocated[0].load(), 1);
    EXPECT_EQ(pool.inUse[0].load(), 0);
    // The mark is raised by a request that finds no free node. Giving the node back does not lower
    // it; the refill does.
    EXPECT_EQ(pool.depleted.load(), 1);
    // A class whose free stack still holds a node gets none.
    RefillPlayableNodePool();
    EXPECT_EQ(pool.allocated[0].load(), 1);
    EXPECT_EQ(pool.depleted.load(), 0);
    Playable* first = new Playable();
    Playable* second = new Playable();
    // The first playable takes the recycled node and the second finds none, so one more is
    // allocated and the mark is raised again.
    EXPECT_EQ(pool.allocated[0].load(), 2);
    EXPECT_EQ(pool.inUse[0].load(), 2);
    EXPECT_EQ(pool.depleted.load(), 1);
    // A dry class doubles ahead of need.
    RefillPlayableNodePool();
    EXPECT_EQ(pool.allocated[0].load(), 4);
    Playable* third = new Playable();
    Playable* fourth = new Playable();
    EXPECT_EQ(pool.allocated[0].load(), 4);
    // Both came from the two nodes the refill added. Taking the last free node does not raise the
    // mark; only a request that finds none does.
    EXPECT_EQ(pool.depleted.load(), 0);
    for (Playable* playable : {first, second, third, fourth})
        delete playable;
    EXPECT_EQ(pool.inUse[0].load(), 0);
}
} // namespace
