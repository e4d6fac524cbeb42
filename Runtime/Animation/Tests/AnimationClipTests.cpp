/*
 * Tests an AnimationClip in memory: the messages it sends to its users, its answers as a motion,
 * and the packing of its rotation curves. MotionUserTest registers two handlers that append to
 * gMessages, so a test can compare the order in which a clip reports changes and its deletion. The
 * motion tests hang a muscle clip on the clip with GiveMuscleClip and compare the answers before
 * and after. The compression tests pass curves through CompressRotationCurves and back, looking at
 * the packed records in between.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A user of motions, as an Animator is: it keeps a user list and records the
// motion messages it receives.
struct MotionUser : EditorExtension
{
    // Messages are dispatched by class ID, so this has to be the ID the fixture registers its
    // handlers for.
    static constexpr int kClassID = ClassID::Animator;
    using EditorExtension::EditorExtension;
    int GetClassID() const override { return kClassID; }
    UserList users{this};
};

// Global because the handlers are plain functions without access to the fixture. SetUp and
// TearDown both empty it, so no test sees another's messages.
std::vector<std::string> gMessages;

void RecordModify(Object*, int, MessageData&)
{
    gMessages.push_back("modify");
}

void RecordDelete(Object*, int, MessageData&)
{
    gMessages.push_back("delete");
}

// Sets up a message registry for each test in a fixed order: build it, add the handlers, then
// finalize. A handler for a further message belongs before the FinalizeMessageHandlers call.
class MotionUserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildMessageRegistry();
        RegisterMessageHandler(MotionUser::kClassID, kOnDidModifyMotion, &RecordModify, kMessageParameterNone);
        RegisterMessageHandler(MotionUser::kClassID, kOnDidDeleteMotion, &RecordDelete, kMessageParameterNone);
        FinalizeMessageHandlers();
        gMessages.clear();
    }
    void TearDown() override
    {
        // m_User is a member and outlives TearDown, so its links are cut here, while the message
        // registry still exists.
        m_User.object->users.Clear();
        CleanupMessageHandlerRegistry();
        gMessages.clear();
    }

    ScopedObject<MotionUser> m_User;
};

// A muscle clip of the clip's own with the given speeds.
void GiveMuscleClip(AnimationClip& clip, motrix::float4 speed, float angularSpeed)
{
    // Allocated in the clip's arena, so it lives as long as the clip and the test does not free
    // it.
    auto* constant = motrix::memory::NewRecord<motrix::ClipMuscleConstant>(&clip.GetArena(), 16);
    constant->m_AverageSpeed = speed;
    constant->m_AverageAngularSpeed = angularSpeed;
    // Start and stop both differ from zero, so a duration that ignored the start would be noticed:
    // 2.0 - 0.5 = 1.5.
    constant->m_StartTime = 0.5f;
    constant->m_StopTime = 2.0f;
    constant->m_LoopTime = true;
    clip.SetMuscleClip(constant, 0);
}

FloatCurve AnimatorCurve(const char* attribute)
{
    FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = ClassID::Animator;
    return curve;
}
} // namespace

// Follows one user through the life of a clip: setting the same name sends nothing, a new name and
// loading send one modify each, and destruction sends delete. The last message can reach the user
// only if the clip sends it before it unlinks its users.
TEST_F(MotionUserTest, RenamingToAnotherNameAndLoadingTellTheUsersAndDeletingTellsThemLast)
{
    // Built by hand instead of in a ScopedObject, because the test itself has to delete the clip
    // and look at the messages afterwards.
    AnimationClip* clip =
        new (AllocateObjectStorage(sizeof(AnimationClip), kMemBaseObject)) AnimationClip(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(clip);
    clip->SetName("Walk");
    clip->AddUser(m_User.object->users);
    clip->SetName("Walk");
    EXPECT_TRUE(gMessages.empty());
    clip->SetName("Run");
    EXPECT_EQ(gMessages, (std::vector<std::string>{"modify"}));
    // Loading reports a change even though the name stays the same.
    clip->AwakeAfterLoad(0);
    EXPECT_EQ(gMessages.size(), 2u);
    DeleteObject(clip);
    EXPECT_EQ(gMessages, (std::vector<std::string>{"modify", "modify", "delete"}));
    EXPECT_EQ(m_User.object->users.GetSize(), 0u) << "deleting unlinks the users";
}

// A clip without a muscle clip has to answer zero or false, not fail. With one, the answers come
// from its fields.
TEST(AnimationClip, MotionQueriesAnswerFromTheMuscleClipOrZero)
{
    ScopedObject<AnimationClip> clip;
    EXPECT_EQ(clip->GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip->GetApparentSpeed(), 0.0f);
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_FALSE(clip->IsHumanMotion());

    GiveMuscleClip(*clip, {3.0f, 0.0f, 4.0f, 0.0f}, 2.0f);
    EXPECT_EQ(clip->GetAverageDuration(), 1.5f);
    EXPECT_EQ(clip->GetAverageSpeed(), Vector3f(3.0f, 0.0f, 4.0f));
    // The speed (3, 0, 4) has length 5 and the angular speed is 2; the expected 10 is their
    // product.
    EXPECT_EQ(clip->GetApparentSpeed(), 10.0f);
    EXPECT_TRUE(clip->IsLooping());

    const dynamic_array<InstanceID> list = AnimationClip::GetClipList(clip.object);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], clip->GetInstanceID());
    // A null motion still gives a list with one entry, holding instance ID 0, so callers can take
    // the first element.
    EXPECT_EQ(AnimationClip::GetClipList(nullptr)[0], 0);
}

// There are two ways to count as human motion. A humanoid curve on the Animator class is enough by
// itself; an Animator binding needs a muscle clip beside it.
TEST(AnimationClip, HumanMotionNeedsAHumanoidValueOrAnAnimatorBindingWithAMuscleClip)
{
    ScopedObject<AnimationClip> clip;
    // Controller parameters and the motion and root values are not humanoid.
    clip->GetFloatCurves() = {AnimatorCurve("Speed"), AnimatorCurve("MotionT.x"), AnimatorCurve("RootQ.w")};
    EXPECT_FALSE(clip->IsHumanMotion());
    GenericBinding animatorBinding;
    animatorBinding.classID = ClassID::Animator;
    clip->GetGenericBindings().push_back(animatorBinding);
    EXPECT_FALSE(clip->IsHumanMotion()) << "bindings count only with a muscle clip";
    // The speeds are zero on purpose, as it is the presence of the muscle clip that makes the
    // binding count.
    GiveMuscleClip(*clip, {}, 0.0f);
    EXPECT_TRUE(clip->IsHumanMotion());

    ScopedObject<AnimationClip> human;
    human->GetFloatCurves() = {AnimatorCurve("LeftFootT.x")};
    EXPECT_TRUE(human->IsHumanMotion());
    // The same attribute on another class is an ordinary script value and makes no human motion.
    human->GetFloatCurves()[0].classID = ClassID::MoxtarBehaviour;
    EXPECT_FALSE(human->IsHumanMotion());
}

// Times are moved so that the earliest key lies at zero: -0.2, 0 and 0.3 become 0, 0.2 and 0.5.
// Both curves have a negative key, yet a single log line is expected for the call.
TEST(CompressedRotationCurves, NegativeTimesShiftToZeroAndAreReportedOncePerCall)
{
    ScopedObject<AnimationClip> clip;
    clip->SetName("Wave");
    for (int curve = 0; curve < 2; ++curve)
    {
        QuaternionCurve rotation;
        rotation.path = curve == 0 ? "Arm" : "Hand";
        for (float time : {-0.2f, 0.0f, 0.3f})
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1)));
        clip->GetRotationCurves().push_back(rotation);
    }
    LogCapture console;
    dynamic_array<CompressedAnimationCurve> records(kMemTempAlloc);
    CompressRotationCurves(*clip, records);
    EXPECT_EQ(console.Count("Animation Clip Wave contains negative time keys. This may cause your animation to look "
                            "wrong, as negative time keys are not supported in compressed animation clips!"),
              1)
        << console.Text();
    // An ordinary log line, not a warning or an error.
    ASSERT_EQ(console.Levels().size(), 1u);
    EXPECT_EQ(console.Levels()[0], kConsoleLog);
    ASSERT_EQ(records.size(), 2u);
    // DecodeInts writes through a bare pointer, so the room for three keys has to exist
    // beforehand.
    std::vector<uint32_t> items(3);
    ASSERT_TRUE(DecodeInts(records[0].m_Times, items.data()));
    // The record holds the steps between keys in hundredths, not the times themselves: 0, then 20,
    // then 30 to reach 50.
    EXPECT_EQ(items, (std::vector<uint32_t>{0, 20, 30}));
    // The largest step, 30, fits in five bits, whose highest value is 31.
    EXPECT_EQ(records[0].m_Times.m_BitSize, 5);
    // The identity keeps w as its largest component and each zero one step below the middle.
    const uint8_t* value = records[0].m_Values.m_Data.data();
    // Put together byte by byte, lowest first, so the result does not depend on the byte order of
    // the machine.
    const uint32_t word =
        uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24;
    // The word splits into 3 + 9 + 10 + 10 = 32 bits: the low three name the component left out,
    // here 3 for w, and the rest hold the other three. Nine bits run to 511 and ten to 1023, so
    // zero lies at 255.5 or 511.5 and is stored as 255 or 511.
    EXPECT_EQ(word & 7u, 3u);
    EXPECT_EQ(word >> 3 & 511u, 255u);
    EXPECT_EQ(word >> 12 & 1023u, 511u);
    EXPECT_EQ(word >> 22 & 1023u, 511u);

    // The decoded curves replace those in the clip, so there are two afterwards and not four. The
    // shift is not undone: the key once at 0 is now at 0.2.
    DecompressRotationCurves(*clip, records);
    ASSERT_EQ(clip->GetRotationCurves().size(), 2u);
    const QuaternionCurve& back = clip->GetRotationCurves()[1];
    EXPECT_EQ(back.path, "Hand");
    ASSERT_EQ(back.curve.GetKeyCount(), 3);
    EXPECT_EQ(back.curve.GetKeys()[1].time, 0.2f);
    EXPECT_EQ(back.curve.GetKeys()[2].time, 0.5f);
}

// Besides the rounding of times, checks that one damaged record does not spoil its neighbours: it
// gives a curve without keys that still has its path, so the number and order of curves stay the
// same.
TEST(CompressedRotationCurves, TimesComeBackInWholeHundredthsAndDamagedRecordsAsEmptyCurves)
{
    ScopedObject<AnimationClip> clip;
    QuaternionCurve rotation;
    rotation.path = "Root";
    for (float time : {0.0f, 0.5f, 1.005f})
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1)));
    clip->GetRotationCurves().push_back(rotation);
    LogCapture console;
    dynamic_array<CompressedAnimationCurve> records(kMemTempAlloc);
    CompressRotationCurves(*clip, records);
    EXPECT_TRUE(console.Lines().empty());
    records.push_back(records[0]);
    // The second record now claims two values for three times.
    records[1].m_Values.m_NumItems = 2;
    DecompressRotationCurves(*clip, records);
    const dynamic_array<QuaternionCurve>& curves = clip->GetRotationCurves();
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].curve.GetKeyCount(), 3);
    EXPECT_EQ(curves[0].curve.GetKeys()[1].time, 0.5f);
    EXPECT_EQ(curves[0].curve.GetKeys()[2].time, 1.0f);
    EXPECT_EQ(curves[1].curve.GetKeyCount(), 0) << "counts that disagree decode nothing";
    EXPECT_EQ(curves[1].path, "Root");
}
