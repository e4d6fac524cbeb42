#include "Runtime/Core/Behaviour/Tests/TestBehaviour.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"first", "middle", "middle-second", "late", "first", "middle",
                                               "middle-second", "late"}));
}

TEST_F(BehaviourTest, MembershipFollowsTheEnabledFlagAndTheActiveState)
{
    GameObject& gameObject = MakeInactiveObject("go");
    TestBehaviour& behaviour = MakeBehaviour(gameObject, "b");
    EXPECT_EQ(behaviour.m_AddCount, 0);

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
    TestBehaviour& read = Add<TestBehaviour>(gameObject);
    ReadObjectMatching(tree, bytes, read);
    EXPECT_FALSE(read.GetEnabled());
}

TEST_F(BehaviourTest, MembersOutlivingTheirManagerLeaveNoDanglingLinks)
{
    GameObject& gameObject = MakeObject("go");
    TestBehaviour& behaviour = MakeBehaviour(gameObject, "b");
    DestroyBehaviourManagers();
    behaviour.SetEnabled(false); // unlinks its node
    CreateBehaviourManagers();
    behaviour.SetEnabled(true);
    GetBehaviourManager().Run();
    EXPECT_EQ(gRuns, (std::vector<std::string>{"b"}));
}
