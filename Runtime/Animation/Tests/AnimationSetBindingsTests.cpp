/*
 * Builds binding sets from small clips made in code and checks how each clip's curves map to the
 * values the set shares. A test adds curves to clips held by a SetClips, bakes them, passes the
 * clip pointers to a create function and reads the remap tables, masks and counts of the result.
 * Baking has to come before the build, because the set works on the baked data. The clips are
 * declared before the scope that owns the set, so they outlive the set that points at them. The
 * allocations of a set are counted and must be back at zero once it is destroyed.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Values/BuiltinValueNames.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Clips made from editable curves and baked, each in its own scope.
class SetClips
{
public:
    AnimationClip& Add()
    {
        // Each clip sits behind a pointer of its own, so the reference returned here stays valid
        // when a later Add makes the vector grow. The tests hold several such references at once.
        m_Clips.push_back(std::make_unique<ScopedObject<AnimationClip>>());
        return **m_Clips.back();
    }
    // Borrowed pointers in the order of the Add calls. The set keeps that order for its records,
    // so the clip added second is read back as record 1.
    std::vector<AnimationClip*> All() const
    {
        std::vector<AnimationClip*> clips;
        for (const auto& clip : m_Clips)
            clips.push_back(clip->object);
        return clips;
    }

private:
    std::vector<std::unique_ptr<ScopedObject<AnimationClip>>> m_Clips;
};

// Adds one position curve with keys at times 0, 1, 2 and so on. A single value gives a curve that
// never changes, which the tests use as a constant; in the baked clip a position takes three
// curves, one for each component.
void AddPosition(AnimationClip& clip, const char* path, std::initializer_list<Vector3f> values)
{
    Vector3Curve& curve = clip.GetPositionCurves().emplace_back();
    curve.path = path;
    float time = 0.0f;
    for (const Vector3f& value : values)
        curve.curve.AddKey(KeyframeTpl<Vector3f>(time++, value));
}

// Keys are spaced as in AddPosition. The order of the calls for one clip matters, since the tests
// expect curve numbers that follow it.
void AddFloat(AnimationClip& clip, int classID, const char* attribute, std::initializer_list<float> values)
{
    FloatCurve& curve = clip.GetFloatCurves().emplace_back();
    curve.classID = classID;
    curve.attribute = attribute;
    float time = 0.0f;
    for (float value : values)
        curve.curve.AddKey(KeyframeTpl<float>(time++, value));
}

// Owns one built set together with the allocator it came from. The destructor also runs when an
// ASSERT leaves the test early, so the set is freed and the leak check made on that path too.
struct BindingsScope
{
    CountingAllocator allocator;
    AnimationSetBindings* bindings = nullptr;

    ~BindingsScope()
    {
        // The allocator is a member, so it is still alive here, and the set must be gone before
        // the live count can be zero.
        DestroyAnimationSetBindings(bindings, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
    motrix::AnimationSetConstant& Set() const { return *bindings->m_Constant; }
};

// Stores the set in the scope before returning it, so it is freed whatever the caller does with
// the result. Use a scope for one build only: a second would overwrite the pointer to the first
// set and leave its allocations live.
AnimationSetBindings* Build(BindingsScope& scope, const std::vector<AnimationClip*>& clips,
                            const motrix::ValueArrayConstant* parameters = nullptr, uint32_t layers = 1)
{
    scope.bindings = CreateAnimationSetBindings(std::span<AnimationClip* const>(clips.data(), clips.size()), layers,
                                                parameters, scope.allocator);
    return scope.bindings;
}

// The value a property of a class has in the set: its index, -1 when absent.
int32_t FloatIndex(const AnimationSetBindings& bindings, const char* attribute)
{
    // The lookup goes by the hash of the attribute alone, whatever class or type the value has. It
    // yields a place in m_ValueArray, while the remap tables are indexed by the m_Index stored at
    // that place, so the two must not be mixed up.
    const int32_t found = motrix::FindValueIndex(bindings.m_Constant->m_ValueConstant, motrix::HashName(attribute));
    return found < 0 ? -1 : int32_t(bindings.m_Constant->m_ValueConstant->m_ValueArray[uint32_t(found)].m_Index);
}
} // namespace

TEST(AnimationSetBindings, ClipsAnimatingOnePropertyShareItsValueAndAClipWithoutItHasNoCurveForIt)
{
    SetClips clips;
    AnimationClip& walk = clips.Add();
    AddFloat(walk, ClassID::MoxtarBehaviour, "alpha", {0.0f, 1.0f});
    AnimationClip& run = clips.Add();
    AddFloat(run, ClassID::MoxtarBehaviour, "beta", {2.0f, 3.0f});
    AddFloat(run, ClassID::MoxtarBehaviour, "alpha", {1.0f, 0.0f});
    AnimationClip& bare = clips.Add();
    for (AnimationClip* clip : clips.All())
        BakeAnimationClip(*clip, false);
    // Taken away after baking, so that the set meets a clip with nothing to evaluate in the same
    // list as two ordinary ones.
    bare.ClearMuscleClip();

    BindingsScope scope;
    ASSERT_NE(Build(scope, clips.All()), nullptr);
    const AnimationSetBindings& bindings = *scope.bindings;
    // Three float curves make two values, because the alpha curves of walk and run share one.
    ASSERT_EQ(bindings.m_FloatBindingCount, 2u);
    EXPECT_EQ(bindings.m_TransformBindingCount, 0u);
    const int32_t alpha = FloatIndex(bindings, "alpha");
    const int32_t beta = FloatIndex(bindings, "beta");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    const motrix::AnimationSetClip* records = scope.Set().m_Clips;
    // A remap entry is the number of the curve within its own clip. Walk has alpha alone, as curve
    // 0; run added beta first, so beta is its curve 0 and alpha its curve 1. A value the clip has
    // no curve for gets -1.
    EXPECT_EQ(records[0].m_FloatRemap[alpha], 0);
    EXPECT_EQ(records[0].m_FloatRemap[beta], -1);
    EXPECT_EQ(records[1].m_FloatRemap[beta], 0);
    EXPECT_EQ(records[1].m_FloatRemap[alpha], 1);
    // A clip without a muscle clip keeps its record and contributes nothing.
    EXPECT_EQ(records[2].m_Clip, &bare);
    EXPECT_EQ(records[2].m_MuscleConstant, nullptr);
    EXPECT_EQ(records[2].m_FloatRemap, nullptr);
    EXPECT_EQ(records[0].m_MuscleConstant, walk.GetMuscleClip());
    EXPECT_EQ(records[1].m_EvaluatedCurveCount, 2);
    EXPECT_EQ(scope.Set().m_ObjectReferenceStride, 4);
    EXPECT_EQ(scope.Set().m_GravityWeightIndex, -1);
}

TEST(AnimationSetBindings, APositionConstantAndEqualInEveryClipIsSetApartWithItsValues)
{
    // The first clip holds Body at (1, 2, 3) in each case, and only the second clip differs. One
    // different component, or a second key that moves the body, is enough to keep it among the
    // varying transforms.
    struct Case
    {
        const char* what;
        // The list only refers to its elements. They live as long as the cases array because they
        // are written in braces directly in its initializer; a list assigned later would be left
        // dangling.
        std::initializer_list<Vector3f> second;
        bool constant;
    } cases[] = {
        {"equal constants", {Vector3f(1, 2, 3)}, true},
        {"different constants", {Vector3f(1, 2, 4)}, false},
        {"animated in the second clip", {Vector3f(1, 2, 3), Vector3f(1, 2, 5)}, false},
    };
    for (const Case& c : cases)
    {
        SetClips clips;
        AnimationClip& first = clips.Add();
        AddPosition(first, "Body", {Vector3f(1, 2, 3)});
        // The arm moves in the first clip whatever the case, so there is at least one varying
        // transform to sort before the constant one.
        AddPosition(first, "Body/Arm", {Vector3f(0, 0, 0), Vector3f(0, 1, 0)});
        AnimationClip& second = clips.Add();
        AddPosition(second, "Body", c.second);
        for (AnimationClip* clip : clips.All())
            BakeAnimationClip(*clip, false);

        BindingsScope scope;
        ASSERT_NE(Build(scope, clips.All()), nullptr) << c.what;
        const AnimationSetBindings& bindings = *scope.bindings;
        ASSERT_EQ(bindings.m_TransformBindingCount, 2u) << c.what;
        // Varying transforms come first.
        EXPECT_EQ(bindings.m_VaryingTransformCount, c.constant ? 1u : 2u) << c.what;
        const TransformBinding& last = bindings.m_TransformBindings[1];
        EXPECT_EQ(last.attribute, uint32_t(kBindTransformPosition));
        if (c.constant)
        {
            // Only a constant body has a known place, the last one. When both transforms vary, the
            // test leaves their order open.
            EXPECT_EQ(last.path, motrix::HashName("Body")) << c.what;
            // The one constant position gives three floats, x, y and z.
            ASSERT_EQ(bindings.m_ConstantValueCount, 3u) << c.what;
            EXPECT_EQ(std::vector<float>(bindings.m_ConstantValues, bindings.m_ConstantValues + 3),
                      (std::vector<float>{1, 2, 3}));
            // The arm's animated curves are all the first clip evaluates: the body's come from the set.
            EXPECT_EQ(scope.Set().m_Clips[0].m_EvaluatedCurveCount, 3);
        }
        else
        {
            EXPECT_EQ(bindings.m_ConstantValueCount, 0u) << c.what;
            // Body and arm both vary, with three curves each: 3 + 3 = 6. The first clip has to
            // evaluate its body curves although they are constant within that clip.
            EXPECT_EQ(scope.Set().m_Clips[0].m_EvaluatedCurveCount, 6) << c.what;
        }
        // Either way each clip maps its body curves to the body's value.
        const motrix::ValueArrayConstant& values = *scope.Set().m_ValueConstant;
        const int32_t body = motrix::FindValueIndex(&values, motrix::HashName("Body"));
        ASSERT_GE(body, 0);
        EXPECT_EQ(values.m_ValueArray[uint32_t(body)].m_Type, uint32_t(motrix::kPositionType));
        const uint32_t position = values.m_ValueArray[uint32_t(body)].m_Index;
        // A position entry names the first of three consecutive curves. Body was added first, yet
        // baking puts the moving arm at curves 0 to 2 and the constant body at 3 to 5, hence 3.
        // The second clip has the body alone, starting at 0.
        EXPECT_EQ(scope.Set().m_Clips[0].m_PositionRemap[position], 3) << c.what;
        EXPECT_EQ(scope.Set().m_Clips[1].m_PositionRemap[position], 0) << c.what;
    }
}

TEST(AnimationSetBindings, AnAnimatorCurveNamedLikeAParameterDrivesItAndMuscleCurvesTakeNoValue)
{
    SetClips clips;
    AnimationClip& clip = clips.Add();
    AddFloat(clip, ClassID::Animator, "Speed", {0.0f, 2.0f});
    AddFloat(clip, ClassID::Animator, "Spine Front-Back", {0.0f, 1.0f});
    AddFloat(clip, ClassID::Animator, "GravityWeight", {1.0f, 0.0f});
    // Turn is a float parameter below as well, so the class of the curve is the only thing that
    // keeps the two apart.
    AddFloat(clip, ClassID::MoxtarBehaviour, "Turn", {1.0f, 0.0f});
    BakeAnimationClip(clip, false);

    // The controller lives in an arena apart from the counting allocator, so its memory does not
    // enter the leak check of the scope.
    motrix::memory::ChainedAllocator arena(4096);
    motrix::test::ConstantBuilder build(arena);
    motrix::ControllerConstant* controller = build.Controller({});
    build.Parameters(*controller,
                     {{"Jump", motrix::kBoolType}, {"Speed", motrix::kFloatType}, {"Turn", motrix::kFloatType}});

    BindingsScope scope;
    ASSERT_NE(Build(scope, clips.All(), controller->m_Values.Get()), nullptr);
    const AnimationSetBindings& bindings = *scope.bindings;
    // Speed, GravityWeight and Turn are floats; the muscle curve has no value but takes its curve.
    EXPECT_EQ(bindings.m_FloatBindingCount, 3u);
    EXPECT_EQ(scope.Set().m_ParameterCount, 3u);
    // The map is indexed in the order the parameters were declared: Jump is 0, Speed 1 and Turn 2.
    // An entry of -1 means that no curve drives the parameter.
    EXPECT_EQ(scope.Set().m_ParameterMap[0], -1);
    EXPECT_EQ(scope.Set().m_ParameterMap[1], FloatIndex(bindings, "Speed"));
    EXPECT_EQ(scope.Set().m_ParameterMap[2], -1) << "only curves on the Animator drive parameters";
    EXPECT_EQ(scope.Set().m_GravityWeightIndex, FloatIndex(bindings, "GravityWeight"));
    EXPECT_GE(scope.Set().m_GravityWeightIndex, 0);
    // The muscle curve has no value but still takes up a number: Speed is curve 0, the muscle
    // curve 1, GravityWeight 2 and Turn 3. Numbering only the curves that have values would make
    // each later one read its neighbour.
    EXPECT_EQ(scope.Set().m_Clips[0].m_FloatRemap[FloatIndex(bindings, "GravityWeight")], 2);
    EXPECT_EQ(scope.Set().m_Clips[0].m_EvaluatedCurveCount, 4);
}

TEST(AnimationSetBindings, ObjectReferenceCurvesAreIntValuesAndBindingsPastTheCurvesGetNone)
{
    SetClips clips;
    AnimationClip& clip = clips.Add();
    AddFloat(clip, ClassID::SpriteRenderer, "m_Sprite", {0.0f, 1.0f});
    AddFloat(clip, ClassID::MoxtarBehaviour, "alpha", {0.0f, 1.0f});
    BakeAnimationClip(clip, false);
    // The clip was made from float curves, so the flag is set by hand on the baked binding.
    // Binding 0 is the sprite because its curve was added first.
    clip.GetGenericBindings()[0].isPPtrCurve = 1;
    // A binding the clip has no curve for.
    GenericBinding extra = clip.GetGenericBindings()[1];
    // Beta keeps the class of alpha and becomes the third binding over two curves. Its curve would
    // be number 2, one past the last.
    extra.attribute = motrix::HashName("beta");
    clip.GetGenericBindings().push_back(extra);

    BindingsScope scope;
    ASSERT_NE(Build(scope, clips.All()), nullptr);
    const AnimationSetBindings& bindings = *scope.bindings;
    ASSERT_EQ(bindings.m_ObjectReferenceBindingCount, 1u);
    EXPECT_EQ(bindings.m_ObjectReferenceBindings[0].attribute, motrix::HashName("m_Sprite"));
    const motrix::ValueArrayConstant& values = *scope.Set().m_ValueConstant;
    // Alpha, beta and the sprite. Beta is a value of the set even though no curve of this clip
    // feeds it.
    ASSERT_EQ(values.m_ValueArray.size(), 3u);
    EXPECT_EQ(values.m_ValueArray[2].m_Type, uint32_t(motrix::kIntType)) << "floats, then object references";
    const motrix::AnimationSetClip& record = scope.Set().m_Clips[0];
    EXPECT_EQ(record.m_ObjectReferenceRemap[0], 0);
    // Curves are numbered across both kinds of binding: the sprite took curve 0, so alpha is 1
    // although it is the first float.
    EXPECT_EQ(record.m_FloatRemap[FloatIndex(bindings, "alpha")], 1);
    EXPECT_EQ(record.m_FloatRemap[FloatIndex(bindings, "beta")], -1);
    EXPECT_EQ(record.m_EvaluatedCurveCount, 2) << "never past the clip's curves";
    // The record points at the clip's own mapping, so the clip must stay alive, and its mapping in
    // place, as long as the set is used.
    EXPECT_EQ(record.m_ObjectReferenceMapping, clip.GetPPtrCurveMapping().data());
}

TEST(AnimationSetBindings, ControllerLayersLetThroughWhatTheirSkeletonMasksHold)
{
    SetClips clips;
    AnimationClip& clip = clips.Add();
    AddPosition(clip, "Body", {Vector3f(0, 0, 0), Vector3f(0, 1, 0)});
    AddPosition(clip, "Body/Arm", {Vector3f(0, 0, 0), Vector3f(1, 1, 0)});
    AddFloat(clip, ClassID::MoxtarBehaviour, "alpha", {0.0f, 1.0f});
    BakeAnimationClip(clip, false);

    motrix::memory::ChainedAllocator arena(4096);
    motrix::test::ConstantBuilder build(arena);
    motrix::ControllerConstant* controller = build.Controller({});
    motrix::LayerConstant* masked = build.New<motrix::LayerConstant>();
    masked->m_SkeletonMask.Set(build.New<motrix::SkeletonMask>());
    // Entries are matched by the hash of the full path. The weight 0 of Body does not carry over
    // to Body/Arm below it, which has an entry of its own.
    build.Fill(masked->m_SkeletonMask.Get()->m_Data,
               {{motrix::HashName("Body/Arm"), 1.0f}, {motrix::HashName("Body"), 0.0f}});
    // Layer 0 is the one the builder made, without a skeleton mask, and layer 1 the masked one, so
    // one set shows both behaviours.
    build.Point(controller->m_LayerArray, {controller->m_LayerArray[0].Get(), masked});

    EXPECT_EQ(CreateControllerAnimationSetBindings(nullptr, {}, arena), nullptr);
    CountingAllocator allocator;
    const std::vector<AnimationClip*> list = clips.All();
    AnimationSetBindings* bindings =
        CreateControllerAnimationSetBindings(controller, std::span<AnimationClip* const>(list.data(), 1), allocator);
    ASSERT_NE(bindings, nullptr);
    const motrix::AnimationSetConstant& set = *bindings->m_Constant;
    ASSERT_EQ(set.m_LayerCount, 2u);
    const motrix::ValueArrayConstant& values = *set.m_ValueConstant;
    // Goes from the path to its value and from there, by m_Index, to the flag in the layer's mask.
    // Call it only with paths the set holds, since the result of the lookup is used as an index
    // unchecked.
    auto positionMask = [&](uint32_t layer, const char* path) {
        const int32_t found = motrix::FindValueIndex(&values, motrix::HashName(path));
        return bool(set.m_LayerMasks[layer]->m_PositionValues[values.m_ValueArray[uint32_t(found)].m_Index]);
    };
    EXPECT_TRUE(positionMask(0, "Body")) << "no mask lets everything through";
    EXPECT_TRUE(positionMask(0, "Body/Arm"));
    EXPECT_FALSE(positionMask(1, "Body")) << "a mask entry of weight 0";
    EXPECT_TRUE(positionMask(1, "Body/Arm"));
    EXPECT_TRUE(set.m_LayerMasks[1]->m_FloatValues[0]) << "floats always pass";
    DestroyAnimationSetBindings(bindings, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(AnimationSetBindings, TransformCurveCounts)
{
    // A rotation is a quaternion and takes four curves, a position or scale three. An attribute
    // that is none of these, such as 7, counts as a single curve.
    EXPECT_EQ(TransformCurveCount(kBindTransformRotation), 4u);
    EXPECT_EQ(TransformCurveCount(kBindTransformPosition), 3u);
    EXPECT_EQ(TransformCurveCount(kBindTransformScale), 3u);
    EXPECT_EQ(TransformCurveCount(7), 1u);
}

TEST(AnimationSetBindings, AFailedAllocationLeavesNothingBehind)
{
    SetClips clips;
    AnimationClip& clip = clips.Add();
    AddPosition(clip, "Body", {Vector3f(1, 2, 3)});
    AddFloat(clip, ClassID::MoxtarBehaviour, "alpha", {0.0f, 1.0f});
    BakeAnimationClip(clip, false);
    const std::vector<AnimationClip*> list = clips.All();
    // Each round uses a fresh allocator whose failure comes one step later, so the build is cut
    // off at different stages. The pointer itself is not compared: whatever comes back goes to the
    // destroy call, and what counts is that nothing stays allocated.
    for (int failing = 0; failing < 16; ++failing)
    {
        CountingAllocator allocator;
        allocator.FailAfter(failing);
        AnimationSetBindings* bindings =
            CreateAnimationSetBindingsForClips(std::span<AnimationClip* const>(list.data(), list.size()), allocator);
        DestroyAnimationSetBindings(bindings, allocator);
        EXPECT_EQ(allocator.Live(), 0) << failing;
    }
}
