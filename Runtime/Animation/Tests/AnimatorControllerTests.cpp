/*
 * Checks how an animator controller is registered, loaded and cleared, and how changes to it or to
 * its clips reach the objects that use it. The fixture registers a handler under the Animator's
 * class ID that appends each receiver to one global list. Tests link plain user objects to a
 * controller, cause an event such as a clip rename or a deletion, and compare that list with the
 * users expected. Handlers have to be registered after the message registry is built and before it
 * is finalized, which SetUp does afresh for each fixture test.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A user of controllers, as an Animator is: it links its user list to the
// controller and records the controller messages it receives.
struct ControllerUser : EditorExtension
{
    // Handlers are registered per class ID, so GetClassID has to report the same ID that SetUp
    // passes with the handler.
    static constexpr int kClassID = ClassID::Animator;
    using EditorExtension::EditorExtension;
    int GetClassID() const override { return kClassID; }
    UserList users{this};
};

// Receivers in order of delivery, so a comparison checks the order as well as the members. It is
// global because the handler is a plain function with no fixture to write to.
std::vector<InstanceID> gControllerMessageReceivers;

void RecordControllerMessage(Object* receiver, int, MessageData&)
{
    gControllerMessageReceivers.push_back(receiver->GetInstanceID());
}

class AnimatorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildMessageRegistry();
        RegisterMessageHandler(ControllerUser::kClassID, kOnDidModifyAnimatorController, &RecordControllerMessage,
                               kMessageParameterNone);
        AnimatorController::InitializeClass();
        FinalizeMessageHandlers();
        gControllerMessageReceivers.clear();
    }
    void TearDown() override
    {
        // The users are unlinked while the message registry still exists; the ScopedObject members
        // are destroyed only after TearDown has returned.
        m_First->users.Clear();
        m_Second->users.Clear();
        CleanupMessageHandlerRegistry();
        gControllerMessageReceivers.clear();
    }

    // A controller of one state playing the clip, its clip list holding the
    // clip, an ID of no object and an object that is not a clip.
    void GiveConstant(AnimatorController& controller, AnimationClip& clip)
    {
        // The builder is a local, but what it builds lives in the controller's own arena and so
        // stays usable after this method returns.
        motrix::test::ConstantBuilder build(controller.GetArena());
        motrix::BlendTreeConstant* tree = build.Tree({build.Leaf(0)});
        controller.SetController(build.Controller({build.State("Idle", {tree}, {0})}), 256);
        controller.GetAnimationClips() = {PPtr<AnimationClip>(&clip), PPtr<AnimationClip>(InstanceID(-4242)),
                                          PPtr<AnimationClip>(InstanceID(m_First->GetInstanceID()))};
    }

    // The users as messages reach them: the most recently linked first.
    std::vector<InstanceID> Users() { return {m_Second->GetInstanceID(), m_First->GetInstanceID()}; }

    ScopedObject<ControllerUser> m_First;
    ScopedObject<ControllerUser> m_Second;
};

AnimatorController* NewController()
{
    // The caller owns the result and has to pass it to DeleteObject. Tests that need the moment of
    // destruction in their own hands use this instead of a ScopedObject.
    auto* controller = static_cast<AnimatorController*>(
        CreateObjectOfClass(ClassID::AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetName("Walker");
    return controller;
}
} // namespace

TEST(AnimatorControllerClasses, TheControllerClassesAreRegisteredOverTheNamedObject)
{
    const ClassRecord* base = FindClassRecord(ClassID::RuntimeAnimatorController);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->isAbstract);
    EXPECT_EQ(base->factory, nullptr);
    EXPECT_TRUE(IsDerivedFrom(ClassID::RuntimeAnimatorController, ClassID::NamedObject));
    EXPECT_TRUE(IsDerivedFrom(ClassID::AnimatorController, ClassID::RuntimeAnimatorController));
    // An abstract class has a record but no factory, so creating one gives null rather than an
    // object.
    EXPECT_EQ(CreateObjectOfClass(ClassID::RuntimeAnimatorController, 0, kMemBaseObject, kCreateObjectDefault),
              nullptr);
    AnimatorController* controller = NewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetClassID(), ClassID::AnimatorController);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(controller) % 16, 0u);
    EXPECT_EQ(controller->GetAsset(), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    DeleteObject(controller);
}

TEST_F(AnimatorControllerTest, DestroyingAControllerTellsBothUsersAndUnlinksThem)
{
    AnimatorController* controller = NewController();
    controller->AddUser(m_First->users);
    controller->AddUser(m_Second->users);
    // The deletion itself is the event under test. Both users must be told and then left with
    // empty lists, so that no link to the freed controller remains.
    DeleteObject(controller);
    EXPECT_EQ(gControllerMessageReceivers, Users());
    EXPECT_EQ(m_First->users.GetSize(), 0u);
    EXPECT_EQ(m_Second->users.GetSize(), 0u);
}

TEST_F(AnimatorControllerTest, AClipThatChangesOrGoesAwayReachesTheUsersThroughTheController)
{
    ScopedObject<AnimatorController> controller;
    // Allocated by hand because the test deletes the clip halfway through; a ScopedObject would
    // delete it a second time.
    auto* clip = new (AllocateObjectStorage(sizeof(AnimationClip), kMemBaseObject)) AnimationClip(kMemBaseObject);
    // The controller's list refers to clips by instance ID, so the clip needs its ID before
    // GiveConstant stores it.
    Object::AllocateAndAssignInstanceID(clip);
    GiveConstant(*controller, *clip);
    controller->AddUser(m_First->users);
    controller->AddUser(m_Second->users);

    // Linked once however often the links are rebuilt; unresolved and foreign entries link nothing.
    controller->RebuildClipLinks();
    controller->RebuildClipLinks();
    // The users are linked to the controller and not to the clip, so the rename can reach them
    // only by way of the controller. A clip linked twice would record four receivers here instead
    // of two.
    clip->SetName("Run");
    EXPECT_EQ(gControllerMessageReceivers, Users());
    // Emptied so that the next comparison sees only what the deletion sends.
    gControllerMessageReceivers.clear();

    DeleteObject(clip);
    EXPECT_EQ(gControllerMessageReceivers, Users());
}

TEST_F(AnimatorControllerTest, AwakeBuildsTheBindingsOnceAndOnlyWithAConstant)
{
    ScopedObject<AnimationClip> clip;
    FloatCurve& curve = clip->GetFloatCurves().emplace_back();
    curve.classID = ClassID::MoxtarBehaviour;
    curve.attribute = "alpha";
    curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    curve.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    // Baking comes before the controller awakes with this clip, because the bindings are built
    // from the baked clip. Its single float curve is the one float binding expected below.
    BakeAnimationClip(*clip, true);

    ScopedObject<AnimatorController> controller;
    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr) << "nothing to bind without a constant";

    GiveConstant(*controller, *clip);
    controller->AddUser(m_First->users);
    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->m_FloatBindingCount, 1u);
    // Entries that resolve to no clip keep their place: a list of three gives three slots, with
    // null in 1 and 2, so positions in the clip list stay valid as indices.
    ASSERT_EQ(bindings->m_Constant->m_ClipCount, 3u);
    EXPECT_EQ(bindings->m_Constant->m_Clips[0].m_Clip, clip.object);
    EXPECT_EQ(bindings->m_Constant->m_Clips[1].m_Clip, nullptr) << "a missing clip";
    EXPECT_EQ(bindings->m_Constant->m_Clips[2].m_Clip, nullptr) << "not a clip";
    EXPECT_EQ(bindings->m_Constant->m_LayerCount, 1u);
    // RebuildClipLinks is not called in this test, so a message from this rename proves that awake
    // made the link. Only the first user was added, hence one receiver.
    clip->SetName("Linked");
    EXPECT_EQ(gControllerMessageReceivers.size(), 1u) << "awake linked the clip";

    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Compares pointers, so bindings rebuilt with equal contents would fail too.
    EXPECT_EQ(controller->GetAnimationSetBindings(), bindings) << "a second awake changes nothing";

    controller->ClearController();
    EXPECT_EQ(controller->GetAsset(), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(controller->GetAnimationClips().empty());
}

TEST(AnimatorController, NamesComeFromItsTableAndItsClipListIsHandedOutAsACopy)
{
    ScopedObject<AnimatorController> controller;
    controller->GetTOS()[77] = "Base.Idle";
    EXPECT_EQ(controller->StringFromID(77), "Base.Idle");
    // An unknown ID and the ID 0 both give an empty string instead of an error.
    EXPECT_EQ(controller->StringFromID(78), "");
    EXPECT_EQ(controller->StringFromID(0), "");

    // These IDs need not belong to real objects, since only the stored numbers are compared.
    controller->GetAnimationClips() = {PPtr<AnimationClip>(InstanceID(5)), PPtr<AnimationClip>(InstanceID(6))};
    dynamic_array<PPtr<AnimationClip>> copy = controller->CopyAnimationClips();
    ASSERT_EQ(copy.size(), 2u);
    copy[0] = PPtr<AnimationClip>(InstanceID(9));
    // The copy now holds three entries starting with 9, while the controller must still hold two
    // starting with 5.
    copy.push_back(PPtr<AnimationClip>(InstanceID(10)));
    EXPECT_EQ(controller->GetAnimationClips().size(), 2u);
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), 5);
}
