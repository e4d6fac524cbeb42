/*
 * Checks how path hashes are chained and how FindAvatarRoot chooses, among an animator and the
 * transforms below it, the one under which a skeleton matches best. The fixture holds a three-node
 * skeleton; each search test builds a small transform tree and looks through it by whole paths, by
 * child names or by both in turn.
 */
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
TEST(AppendPathHash, JoinsNamesWithASlashAfterTheFirst)
{
    // The hash stays unfinished between steps so that each name extends the running CRC;
    // CRC32Finish comes once, after the last name.
    const uint32_t hips = AppendPathHash(CRC32Begin(), "Hips");
    EXPECT_EQ(hips, CRC32Update(CRC32Begin(), "Hips", 4)) << "no separator before the first name";
    EXPECT_EQ(CRC32Finish(AppendPathHash(hips, "Spine")), motrix::HashName("Hips/Spine"));
}

// A skeleton of a root node, Hips below it and Spine below Hips.
struct AvatarRootTest : SceneTest
{
    void SetUp() override
    {
        SceneTest::SetUp();
        m_Skeleton.m_NodeCount = 3;
        m_Skeleton.m_Nodes.Set(m_Nodes);
        m_Skeleton.m_NodeIDs.Set(m_IDs);
        m_Skeleton.m_AxesCount = 0;
    }
    Transform& Child(Transform& parent, const char* name)
    {
        Transform& child = TransformOf(MakeObject(name));
        child.SetParent(&parent, 0);
        return child;
    }

    // The first number of a node is its parent's index: -1 for the root, 0 for Hips and 1 for
    // Spine.
    motrix::SkeletonNode m_Nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    // Hashes of whole paths, where m_NameIDs hashes bare names in the same node order: node 2 is
    // Hips/Spine here and Spine there.
    uint32_t m_IDs[3] = {0, motrix::HashName("Hips"), motrix::HashName("Hips/Spine")};
    uint32_t m_NameIDs[3] = {0, motrix::HashName("Hips"), motrix::HashName("Spine")};
    motrix::Skeleton m_Skeleton{};
};

TEST_F(AvatarRootTest, TheTransformBelowWhichMostOfTheSkeletonMatchesIsTheRoot)
{
    Transform& animator = TransformOf(MakeObject("Animator"));
    Transform& decoy = Child(animator, "Decoy");
    Child(decoy, "Hips");
    Transform& model = Child(animator, "Model");
    Child(Child(model, "Hips"), "Spine");

    // Below Model both Hips and Hips/Spine match, below Decoy only Hips.
    EXPECT_EQ(FindAvatarRoot(m_Skeleton, m_NameIDs, animator, true), &model) << "two matches beat one";
    EXPECT_EQ(FindAvatarRoot(m_Skeleton, m_NameIDs, animator, false), &decoy)
        << "by child names the earlier of two single matches wins";
}

TEST_F(AvatarRootTest, NothingMatchingGivesNone)
{
    Transform& animator = TransformOf(MakeObject("Animator"));
    Child(Child(animator, "Pelvis"), "Chest");
    for (bool hierarchy : {true, false})
        EXPECT_EQ(FindAvatarRoot(m_Skeleton, m_NameIDs, animator, hierarchy), nullptr) << hierarchy;
    // Alone has no children, so the search has nothing below it to compare.
    Transform& alone = TransformOf(MakeObject("Alone"));
    for (bool hierarchy : {true, false})
        EXPECT_EQ(FindAvatarRoot(m_Skeleton, m_NameIDs, alone, hierarchy), nullptr) << hierarchy;
}

TEST_F(AvatarRootTest, TheAnimatorItselfCanBeTheRoot)
{
    Transform& animator = TransformOf(MakeObject("Animator"));
    Child(Child(animator, "Hips"), "Spine");
    EXPECT_EQ(FindAvatarRoot(m_Skeleton, m_NameIDs, animator, true), &animator);
}
} // namespace
