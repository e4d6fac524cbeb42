/*
 * Checks how behaviours join, leave and are called by the behaviour manager, and how the enabled
 * flag is serialized. The run tests build TestBehaviours on a scene object, run the manager and
 * compare the labels that their updates push onto the shared gRuns list with the expected order.
 * Changes in the middle of a run come from m_OnUpdate hooks, which a behaviour's own update calls
 * after recording its label. The managers are global, so the fixture creates them for each test
 * and destroys them afterwards.
 */
#include "Runtime/Core/Behaviour/Tests/TestBehaviour.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct BehaviourTest : SceneTest
{
    void SetUp() override
    {
        SceneTest::SetUp();
        CreateBehaviourManagers();
        gRuns.clear();
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        DestroyBehaviourManagers();
    }

    // Added as adding a component from code does: it joins on awake.
    TestBehaviour& MakeBehaviour(GameObject& gameObject, const char* label, int executionOrder = 0)
    {
        // The order has to be set before Add, because construction copies it into m_ExecutionOrder
        // and adding to an active object already joins the manager under it. The label can wait,
        // as only Update reads it.
        gNextExecutionOrder = executionOrder;
        TestBehaviour& behaviour = Add<TestBehaviour>(gameObject);
        behaviour.m_Label = label;
        behaviour.AwakeAfterLoad(4);
        return behaviour;
    }
};
} // namespace

TEST_F(BehaviourTest, ExecutionOrdersRunAscendingWhateverTheJoiningOrder)
{
    GameObject& gameObject = MakeObject("go");
    MakeBehaviour(gameObject, "late", 100);
    MakeBehaviour(gameObject, "first", -100);
    MakeBehaviour(gameObject, "middle", 0);
    MakeBehaviour(gameObject, "middle-second", 0);
    GetBehaviourManager().Run();
    // The second run has no newcomers and must repeat the first: -100, 0, 0, 100, with the two of
    // order 0 as they joined.
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"first", "middle", "middle-second", "late", "first", "middle",
                                               "middle-second", "late"}));
}

TEST_F(BehaviourTest, MembershipFollowsTheEnabledFlagAndTheActiveState)
{
    GameObject& gameObject = MakeInactiveObject("go");
    TestBehaviour& behaviour = MakeBehaviour(gameObject, "b");
    EXPECT_EQ(behaviour.m_AddCount, 0);

    // On an inactive object the flag alone changes no membership; the activation below then joins
    // exactly once.
    behaviour.SetEnabled(true);
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.m_AddCount, 0);
    gameObject.Activate();
    EXPECT_EQ(behaviour.m_AddCount, 1);
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.m_AddCount, 1);

    gameObject.Deactivate(0);
    EXPECT_EQ(behaviour.m_RemoveCount, 1);
    GetBehaviourManager().Run();
    EXPECT_TRUE(gRuns.empty());
    // Deactivating has already taken it out, so clearing the flag must not remove it a second
    // time.
    behaviour.SetEnabled(false);
    EXPECT_EQ(behaviour.m_RemoveCount, 1);
    EXPECT_FALSE(behaviour.IsAddedToManager());
}

TEST_F(BehaviourTest, AMemberDisabledDuringARunBeforeItsTurnIsNotCalled)
{
    GameObject& gameObject = MakeObject("go");
    TestBehaviour& first = MakeBehaviour(gameObject, "first");
    TestBehaviour& second = MakeBehaviour(gameObject, "second");
    first.m_OnUpdate = [&second] { second.SetEnabled(false); };
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"first"}));
}

TEST_F(BehaviourTest, AMemberEnabledDuringARunWaitsForTheNextRun)
{
    GameObject& gameObject = MakeObject("go");
    TestBehaviour& first = MakeBehaviour(gameObject, "first", 10);
    // Order 20 has its own list, which the run has not reached when first enables second; even so,
    // second must not be called early.
    TestBehaviour& second = MakeBehaviour(gameObject, "second", 20);
    second.SetEnabled(false);
    first.m_OnUpdate = [&second] { second.SetEnabled(true); };
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"first"}));
    first.m_OnUpdate = nullptr;
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"first", "first", "second"}));
}

TEST_F(BehaviourTest, TheEnabledFlagIsOneAlignedByte)
{
    GameObject& gameObject = MakeObject("go");
    TestBehaviour& behaviour = MakeBehaviour(gameObject, "b");
    TypeTree tree;
    BuildObjectTypeTree(behaviour, sizeof(TestBehaviour), tree);
    TypeTreeIterator enabled = tree.Root().FirstChild().NextSibling();
    ASSERT_FALSE(enabled.IsEnd());
    EXPECT_STREQ(enabled.Name(), "m_Enabled");
    EXPECT_STREQ(enabled.Type(), "UInt8");
    // 0x4000 marks the alignment that follows the byte.
    EXPECT_EQ(enabled.Node().m_MetaFlag, 0x4101u);

    behaviour.SetEnabled(false);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(behaviour);
    ASSERT_EQ(bytes.size() % 4, 0u);
    // A new behaviour starts enabled, so the false checked below can come only from the bytes.
    TestBehaviour& read = Add<TestBehaviour>(gameObject);
    ReadObjectMatching(tree, bytes, read);
    EXPECT_FALSE(read.GetEnabled());
}

TEST_F(BehaviourTest, MembersOutlivingTheirManagerLeaveNoDanglingLinks)
{
    GameObject& gameObject = MakeObject("go");
    TestBehaviour& behaviour = MakeBehaviour(gameObject, "b");
    // The node is still linked here, so the manager's destructor has to unlink it; otherwise the
    // removal below would write through freed list heads.
    DestroyBehaviourManagers();
    behaviour.SetEnabled(false); // unlinks its node
    CreateBehaviourManagers();
    behaviour.SetEnabled(true);
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"b"}));
}

// Changes made during a run whose members the last run already met in the
// same order: the run and the one after it call what they would have called
// had every member gone back to the main list one at a time.
TEST_F(BehaviourTest, ChangesDuringARunOverAnUnchangedListKeepTheOrderOfCalls)
{
    struct Case
    {
        const char* name;
        std::function<void(std::map<std::string, TestBehaviour*>&)> duringC;
        std::vector<std::string> run;
        std::vector<std::string> next;
    };
    const std::vector<Case> cases = {
        {"c leaves", [](auto& b) { b["c"]->SetEnabled(false); }, {"a", "b", "c", "d", "e"}, {"a", "b", "d", "e"}},
        {"c removes one called and one to come",
         [](auto& b) {
             b["b"]->SetEnabled(false);
             b["d"]->SetEnabled(false);
         },
         {"a", "b", "c", "e"},
         {"a", "c", "e"}},
        {"c leaves after the one before it",
         [](auto& b) {
             b["b"]->SetEnabled(false);
             b["c"]->SetEnabled(false);
         },
         {"a", "b", "c", "d", "e"},
         {"a", "d", "e"}},
        {"c leaves and joins again",
         [](auto& b) {
             // Rejoining puts c at the end of the pending list, so it comes after e in the next
             // run.
             b["c"]->SetEnabled(false);
             b["c"]->SetEnabled(true);
         },
         {"a", "b", "c", "d", "e"},
         {"a", "b", "d", "e", "c"}},
        {"c takes d out and back",
         [](auto& b) {
             b["d"]->SetEnabled(false);
             b["d"]->SetEnabled(true);
         },
         {"a", "b", "c", "e"},
         {"a", "b", "c", "e", "d"}},
        {"c enables f",
         [](auto& b) { b["f"]->SetEnabled(true); },
         {"a", "b", "c", "d", "e"},
         {"a", "b", "c", "d", "e", "f"}},
        {"c runs the manager again",
         [](auto&) { GetBehaviourManager().Run(); },
         {"a", "b", "c", "a", "b", "c", "d", "e"},
         {"a", "b", "c", "d", "e"}},
        {"c enables f and runs the manager again",
         [](auto& b) {
             b["f"]->SetEnabled(true);
             // The inner run finds only the members already reached, a, b and c, and takes f in
             // behind them; the outer run then goes on with d and e, which therefore follow f in
             // the next run too.
             GetBehaviourManager().Run();
         },
         {"a", "b", "c", "a", "b", "c", "f", "d", "e"},
         {"a", "b", "c", "f", "d", "e"}},
        {"c takes e out and runs the manager again",
         [](auto& b) {
             b["e"]->SetEnabled(false);
             GetBehaviourManager().Run();
         },
         {"a", "b", "c", "a", "b", "c", "d"},
         {"a", "b", "c", "d"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject& gameObject = MakeObject("go");
        std::map<std::string, TestBehaviour*> behaviours;
        for (const char* label : {"a", "b", "c", "d", "e", "f"})
            behaviours[label] = &MakeBehaviour(gameObject, label);
        behaviours["f"]->SetEnabled(false);
        // The first run takes the members in and records their order and the second meets the same
        // order, so the run under test starts from an unchanged list.
        GetBehaviourManager().Run();
        GetBehaviourManager().Run();
        bool once = true;
        // The hook refers to locals of this pass, so c must not be updated once the pass ends; the
        // deactivation below sees to that.
        behaviours["c"]->m_OnUpdate = [&] {
            // The flag is cleared before the change is made, since a change that runs the manager
            // again calls c again and would otherwise recurse without end.
            if (std::exchange(once, false))
                test.duringC(behaviours);
        };
        gRuns.clear();
        GetBehaviourManager().Run();
        EXPECT_EQ(gRuns, test.run);
        gRuns.clear();
        GetBehaviourManager().Run();
        EXPECT_EQ(gRuns, test.next);
        // Its behaviours leave the manager for the next case.
        gameObject.Deactivate(0);
        gRuns.clear();
    }
}
