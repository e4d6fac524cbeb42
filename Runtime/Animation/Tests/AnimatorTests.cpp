/*
 * Checks how the Animator's settings are stored, loaded and reset, and how renderers decide its
 * visibility, without playing a clip. The loading tests describe a stored Animator with a small
 * struct, turn that struct into a type tree and bytes, and read both into a live Animator, so the
 * stored version and the fields present decide the result. The culling tests set the mode,
 * initialize the culling, then send visibility events to renderers and read IsVisible back.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Transform/Transform.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// An animator of a version that knew only "m_AnimatePhysics", when stored.
struct OlderAnimator
{
    int version = 2;
    std::optional<bool> animatePhysics;
    // Stored as 2, a value the older boolean can never yield, so a loaded 2 proves that
    // m_UpdateMode itself was used.
    int32_t updateMode = 2;

    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        int32_t cullingMode = 1;
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        // Without a value the field is left out of both the type tree and the bytes, which is how
        // the test gets a file that lacks it.
        if (animatePhysics)
            transfer.Transfer(*animatePhysics, "m_AnimatePhysics");
        transfer.Align();
    }
};

TEST(AnimatorTransfer, OlderFilesTakeTheUpdateModeFromAnimatePhysics)
{
    const struct
    {
        int version;
        std::optional<bool> animatePhysics;
        // Below version 3 the boolean decides and the stored update mode 2 is ignored: true gives
        // 1, while false or a missing field gives 0. At version 3 the stored 2 stands, even with
        // the boolean present and true.
        int expected;
    } cases[] = {{2, true, 1}, {2, false, 0}, {2, std::nullopt, 0}, {3, true, 2}};
    for (const auto& test : cases)
    {
        OlderAnimator older;
        older.version = test.version;
        older.animatePhysics = test.animatePhysics;
        // The tree and the bytes come from the same struct with the same optional field, so the
        // reader sees a layout that fits the data exactly.
        TypeTree tree;
        BuildTypeTree(older, tree);
        ScopedObject<Animator> animator;
        ReadObjectMatching(tree, WriteToBytes(older), *animator);
        EXPECT_EQ(animator->GetCullingMode(), 1);
        EXPECT_EQ(animator->GetUpdateMode(), test.expected) << test.version << " " << test.animatePhysics.has_value();
    }
}

TEST(AnimatorTransfer, TheSettingsAreNotAnimatable)
{
    ScopedObject<Animator> animator;
    TypeTree tree;
    BuildObjectTypeTree(*animator, sizeof(Animator), tree);
    const std::string dump = DumpTypeTree(tree, 1);
    EXPECT_NE(dump.find("1 PPtr<Avatar> m_Avatar"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1 PPtr<RuntimeAnimatorController> m_Controller"), std::string::npos) << dump;
    // Each entry joins name, byte size and flags as the dump prints them, so a changed flag fails
    // here just as a missing field does.
    for (const char* name :
         {"m_ApplyRootMotion 1 0x800000", "m_LinearVelocityBlending 1 0x804000", "m_HasTransformHierarchy 1 0x800000",
          "m_AllowConstantClipSamplingOptimization 1 0x804000"})
        EXPECT_NE(dump.find(name), std::string::npos) << name << "\n" << dump;
    // This version is the boundary the loading test above relies on: files below it take the
    // update mode from m_AnimatePhysics.
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
}

struct AnimatorTest : SceneTest
{
    Animator& MakeAnimator(GameObject& gameObject, int cullingMode)
    {
        Animator& animator = Add<Animator>(gameObject);
        animator.SetCullingMode(cullingMode);
        // The component has already awoken with culling mode 0 and counts as visible, so the
        // culling must be initialized again after the mode is set.
        animator.InitializeVisibilityCulling();
        return animator;
    }
};

// An animator stored with every setting away from its default.
struct StoredAnimatorSettings
{
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        int32_t cullingMode = 1;
        int32_t updateMode = 2;
        // The booleans are split so that each one differs from its default, which lets the reset
        // test tell a restored field from an untouched one.
        bool set = true;
        bool clear = false;
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(set, "m_ApplyRootMotion");
        transfer.Transfer(set, "m_LinearVelocityBlending");
        transfer.Align();
        transfer.Transfer(clear, "m_HasTransformHierarchy");
        transfer.Transfer(clear, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

TEST_F(AnimatorTest, ResetRestoresTheBehaviourSettingsOnly)
{
    ScopedObject<Animator> animator;
    StoredAnimatorSettings stored;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *animator);
    // These checks prove that the stored values were loaded; otherwise the defaults expected after
    // Reset could have been there all along.
    ASSERT_EQ(animator->GetCullingMode(), 1);
    ASSERT_EQ(animator->GetUpdateMode(), 2);
    ASSERT_TRUE(animator->GetApplyRootMotion());
    ASSERT_FALSE(animator->GetHasTransformHierarchy());
    animator->Reset();
    EXPECT_EQ(animator->GetCullingMode(), 0);
    EXPECT_EQ(animator->GetUpdateMode(), 0);
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(animator->GetLinearVelocityBlending()) << "kept as it was";
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization()) << "kept as it was";
}

TEST_F(AnimatorTest, CullingWithoutRenderersIsNeverVisible)
{
    for (int mode : {0, 1, 2})
    {
        GameObject& gameObject = MakeObject("Animated");
        Animator& animator = MakeAnimator(gameObject, mode);
        EXPECT_EQ(animator.IsVisible(), mode == 0) << mode;
        // The animator was added last and so sits at the last index. It is detached before it is
        // deleted, so the object keeps no pointer to it.
        gameObject.RemoveComponentAtIndex(gameObject.GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

TEST_F(AnimatorTest, CullingFollowsTheRenderersBelowTheAnimator)
{
    GameObject& root = MakeObject("Animated");
    GameObject& child = MakeObject("Sprite");
    TransformOf(child).SetParent(&TransformOf(root), 0);
    SpriteRenderer& renderer = Add<SpriteRenderer>(child);
    Animator& animator = MakeAnimator(root, Animator::kCullCompletely);
    EXPECT_TRUE(animator.IsVisible()) << "keeps the visibility of its awake (culling mode 0) until a renderer reports";
    // Event 1 reports that the renderer went out of sight and event 0 that it came into sight.
    renderer.InvokeEvent(1);
    EXPECT_FALSE(animator.IsVisible());
    renderer.InvokeEvent(0);
    EXPECT_TRUE(animator.IsVisible());
    renderer.InvokeEvent(1);
    EXPECT_FALSE(animator.IsVisible());

    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    animator.InitializeVisibilityCulling();
    EXPECT_TRUE(animator.IsVisible());
    renderer.InvokeEvent(1);
    EXPECT_TRUE(animator.IsVisible()) << "culling mode 0 no longer follows the renderers";
}
TEST_F(AnimatorTest, ARendererLeavingSightLeavesTheAnimatorVisibleWhileAnotherIsSeen)
{
    GameObject& root = MakeObject("Animated");
    SpriteRenderer* renderers[2];
    for (SpriteRenderer*& renderer : renderers)
    {
        GameObject& child = MakeObject("Sprite");
        TransformOf(child).SetParent(&TransformOf(root), 0);
        renderer = &Add<SpriteRenderer>(child);
    }
    Renderer::UpdatePendingRenderers(true);
    Animator& animator = MakeAnimator(root, Animator::kCullUpdateTransforms);
    renderers[0]->BecameVisible();
    renderers[1]->BecameVisible();
    // One of two seen renderers leaves. The animator may turn invisible only when no renderer is
    // seen, so a single event must not decide it.
    renderers[1]->BecameInvisible();
    EXPECT_TRUE(animator.IsVisible()) << "the first renderer is still seen";
    renderers[0]->BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // Now only the second renderer is seen, and the first is destroyed while out of sight, so its
    // removal must not disturb the visible state.
    renderers[1]->BecameVisible();
    GameObject& first = *renderers[0]->GetGameObjectPtr();
    first.RemoveComponentAtIndex(first.GetComponentCount() - 1);
    DeleteObject(renderers[0]);
    EXPECT_TRUE(animator.IsVisible()) << "a destroyed renderer leaves the one still seen";
}
} // namespace
