/*
 * Tests how the binding cache turns a generic binding into a BoundCurve and how values then travel
 * through it. A bind call returns a value type, or -1 on failure, and fills in the curve's kind,
 * target and value; the get, set and batch write functions work from that curve alone. The cases
 * cover built-in fields, the active flag, controller parameters, RectTransform fields and custom
 * bindings. The fixture provides the scene, the cache and the published module that the tests
 * share, and each test binds before it reads or writes.
 */
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Animation/Tests/AnimatedProbe.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
GenericBinding FloatBinding(uint32_t path, int classID, const char* attribute)
{
    // The custom type keeps its default here, which makes this a binding to a built-in field;
    // tests of custom bindings set it afterwards.
    GenericBinding binding;
    binding.path = path;
    binding.attribute = motrix::HashName(attribute);
    binding.classID = uint16_t(classID);
    return binding;
}

// A fresh cache per test, so that class tables from one test never outlive
// it, reached through the module's interface as the module installs it.
struct BindingCacheTest : SceneTest
{
    void SetUp() override
    {
        // The scene comes first and the cache exists before the module is published, because the
        // module forwards registrations to the cache. TearDown undoes the steps in reverse.
        SceneTest::SetUp();
        InitializeAnimationBindingCache();
        SetMotrixAnimation(&module);
        root = &MakeObject("Root");
        body = &MakeObject("Body");
        probe = &Add<AnimatedProbe>(*body);
        TransformOf(*body).SetParent(&TransformOf(*root), 0);
    }
    void TearDown() override
    {
        SetMotrixAnimation(nullptr);
        CleanupAnimationBindingCache();
        SceneTest::TearDown();
    }
    // Dereferences without a check, so it may be used only between SetUp and TearDown.
    AnimationBindingCache& Cache() { return *GetAnimationBindingCache(); }

    // An animator object with one child "Body" that carries a probe.
    GameObject* root = nullptr;
    GameObject* body = nullptr;
    AnimatedProbe* probe = nullptr;
    MotrixAnimation module;
};

TEST_F(BindingCacheTest, BuiltInFieldsBindByTheirPropertyPath)
{
    // Expected results: 100002 for a float, 100001 for a bool and -1 for no binding. A null field
    // means that the address is not compared, as for m_Enabled. m_Count carries no flag but is an
    // integer, and it stays unbound like the flagged m_Locked.
    const struct
    {
        const char* attribute;
        int32_t type;
        int32_t kind;
        const void* field;
    } cases[] = {
        {"m_Weight", 100002, kBoundFloat, &probe->m_Weight},
        {"m_Speed", 100002, kBoundFloat, &probe->m_Speed},
        {"m_Enabled", 100001, kBoundBool, nullptr},
        {"m_Locked", -1, kUnbound, nullptr},
        {"m_Count", -1, kUnbound, nullptr},
        {"m_Missing", -1, kUnbound, nullptr},
    };
    for (const auto& test : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(Cache().BindFloat(FloatBinding(motrix::HashName("Body"), AnimatedProbe::kClassID, test.attribute),
                                    TransformOf(*body), bound),
                  test.type)
            << test.attribute;
        EXPECT_EQ(bound.kind, test.kind) << test.attribute;
        // A failed bind must leave the target null as well, so that no later write can reach the
        // probe.
        EXPECT_EQ(bound.target, test.kind == kUnbound ? nullptr : static_cast<Object*>(probe)) << test.attribute;
        if (test.field != nullptr)
        {
            // The curve points straight at the member, so writing it needs no further lookup.
            EXPECT_EQ(bound.value, test.field) << test.attribute;
        }
    }

    // Shared by both failing calls, so the last check covers what either of them might have left
    // behind.
    BoundCurve none;
    EXPECT_EQ(Cache().BindFloat(FloatBinding(0, AnimatedProbe::kClassID, "m_Weight"), TransformOf(*root), none), -1)
        << "no probe on the root";
    GenericBinding outside = FloatBinding(0, AnimatedProbe::kClassID, "m_Weight");
    outside.classID = 400;
    EXPECT_EQ(Cache().BindFloat(outside, TransformOf(*body), none), -1) << "class IDs beyond the class tables";
    EXPECT_EQ(none.kind, kUnbound);
}

TEST_F(BindingCacheTest, AFlaggedByteIsABool)
{
    BoundCurve bound;
    ASSERT_EQ(Cache().BindFloat(FloatBinding(1, AnimatedProbe::kClassID, "m_Enabled"), TransformOf(*body), bound),
              100001);
    // The sign does not matter: -0.5 enables just as 0.5 does, while 0.0005 counts as zero. The
    // NaN comes while the flag is still on from -0.5, so it has to switch the flag off and not
    // merely leave it alone.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.5f, true}, {-0.5f, true}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& test : cases)
    {
        SetBoundFloatValue(bound, test.value);
        EXPECT_EQ(probe->GetEnabled(), test.enabled) << test.value;
        // Reading gives the flag and not the number written: after -0.5 it returns 1.
        EXPECT_EQ(GetBoundFloatValue(bound), test.enabled ? 1.0f : 0.0f) << test.value;
    }
}

TEST_F(BindingCacheTest, TheActiveFlagBindsBelowTheAnimatorOnly)
{
    // Path 0 stands for the animator's own object. The same attribute binds further down, where
    // the path is the hash of "Body".
    BoundCurve own;
    EXPECT_EQ(Cache().BindFloat(FloatBinding(0, ClassID::GameObject, "m_IsActive"), TransformOf(*root), own), -1);
    EXPECT_EQ(own.kind, kUnbound) << "the animator's own object is never deactivated";

    // Of the game object's properties tried here, the name is refused even on a child.
    BoundCurve other;
    EXPECT_EQ(Cache().BindFloat(FloatBinding(motrix::HashName("Body"), ClassID::GameObject, "m_Name"),
                                TransformOf(*body), other),
              -1);

    BoundCurve child;
    ASSERT_EQ(Cache().BindFloat(FloatBinding(motrix::HashName("Body"), ClassID::GameObject, "m_IsActive"),
                                TransformOf(*body), child),
              100001);
    // The result says whether the target needs waking, not whether the write took effect; the next
    // line shows that the object did go inactive.
    EXPECT_FALSE(SetBoundFloatValue(child, 0.0f)) << "the active flag reports no change";
    EXPECT_FALSE(body->IsSelfActive());
    EXPECT_EQ(GetBoundFloatValue(child), 0.0f);
    SetBoundFloatValue(child, 1.0f);
    EXPECT_TRUE(body->IsSelfActive());
}

TEST_F(BindingCacheTest, ControllerParameterCurvesBindNoField)
{
    BoundCurve bound;
    // A valid type comes back although nothing is bound, so a caller must look at the kind, and
    // not just the type, before it uses the target.
    EXPECT_EQ(Cache().BindFloat(FloatBinding(0, ClassID::Animator, "Speed"), TransformOf(*root), bound), 100002);
    EXPECT_EQ(bound.kind, kUnbound);
    EXPECT_EQ(bound.target, nullptr);
    EXPECT_EQ(
        Cache().BindObjectReference(FloatBinding(1, AnimatedProbe::kClassID, "m_Weight"), TransformOf(*body), bound),
        -1)
        << "built-in reference fields bind only through custom bindings";
}

TEST_F(BindingCacheTest, EachRunOfChangedCurvesWakesItsTargetOnce)
{
    // Curves 0 and 1 share the first probe, curve 2 fails to bind and curve 3 belongs to the
    // second probe. That gives one run of two changed fields and one run of a single field.
    AnimatedProbe& second = Add<AnimatedProbe>(MakeObject("Second"));
    BoundCurve curves[4];
    Cache().BindFloat(FloatBinding(1, AnimatedProbe::kClassID, "m_Weight"), TransformOf(*body), curves[0]);
    Cache().BindFloat(FloatBinding(1, AnimatedProbe::kClassID, "m_Speed"), TransformOf(*body), curves[1]);
    Cache().BindFloat(FloatBinding(1, AnimatedProbe::kClassID, "m_Missing"), TransformOf(*body), curves[2]);
    Cache().BindFloat(FloatBinding(2, AnimatedProbe::kClassID, "m_Weight"), *second.GetGameObjectPtr()->GetTransform(),
                      curves[3]);
    // Drops any modes recorded while the objects were set up, so that the counts below come from
    // the writes alone.
    probe->m_AwakeModes.clear();
    second.m_AwakeModes.clear();

    // The 9 goes to the unbound curve and must vanish without disturbing its neighbours.
    const float values[] = {1.0f, 2.0f, 9.0f, 3.0f};
    WriteBoundFloatValues(curves, 4, values);
    EXPECT_EQ(probe->m_Weight, 1.0f);
    EXPECT_EQ(probe->m_Speed, 2.0f);
    EXPECT_EQ(second.m_Weight, 3.0f);
    // Two fields changed, yet there is one entry: the wake comes after the run and not after each
    // field.
    EXPECT_EQ(probe->m_AwakeModes, std::vector<int>{16});
    EXPECT_EQ(second.m_AwakeModes, std::vector<int>{16});

    WriteBoundFloatValues(curves, 4, values);
    EXPECT_EQ(probe->m_AwakeModes.size(), 1u) << "unchanged values wake nothing";

    // NaN compares unequal even to itself, so the second write of the same NaN is a change again.
    // The count goes from 1 to 3, one wake for each of the two writes, while m_Speed stays at 2.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nans[] = {nan, 2.0f, 9.0f, 3.0f};
    WriteBoundFloatValues(curves, 4, nans);
    WriteBoundFloatValues(curves, 4, nans);
    EXPECT_EQ(probe->m_AwakeModes.size(), 3u) << "a NaN always counts as a change";
}

// A curve that changes a RectTransform's field leaves a position change of
// the transform for the flush to announce, also when the field (its size
// about a centred pivot) does not move it.
TEST_F(BindingCacheTest, AChangedRectTransformFieldLeavesAPositionChangeForTheFlush)
{
    GameObject& panel = MakeObject("Panel", true);
    TransformOf(panel).SetParent(&TransformOf(*root), 0);
    BoundCurve curve;
    ASSERT_EQ(Cache().BindFloat(FloatBinding(motrix::HashName("Panel"), ClassID::RectTransform, "m_SizeDelta.x"),
                                TransformOf(panel), curve),
              100002);
    RectTransform& rect = RectOf(panel);
    // Setting the parent may have left changes pending; flushing them here means that whatever is
    // pending later comes from the curve.
    rect.FlushDeferredChanges();
    ASSERT_EQ(rect.GetPendingChanges(), 0);
    // Kept to show that the position change is announced although the position itself stays the
    // same.
    const Vector3f position = rect.GetLocalPosition();
    const float wider[] = {40.0f};
    WriteBoundFloatValues(&curve, 1, wider);
    EXPECT_EQ(rect.GetSizeDelta().x, 40.0f);
    EXPECT_EQ(rect.GetLocalPosition(), position);
    EXPECT_EQ(rect.GetPendingChanges(), kPositionChanged);
    rect.FlushDeferredChanges();
    EXPECT_EQ(rect.GetPendingChanges(), 0);
    // The width is already 40, so the write finds no difference and marks nothing.
    WriteBoundFloatValues(&curve, 1, wider);
    EXPECT_EQ(rect.GetPendingChanges(), 0) << "an unchanged field leaves nothing";
}

// A custom binding that serves one float, storing a slot of its own.
class SlotBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        // The pointer field holds a plain number and is never dereferenced: slot 7 reads back as
        // 7.0.
        return float(reinterpret_cast<intptr_t>(bound.value));
    }
    void SetFloatValue(const BoundCurve&, float value) const override { lastValue = value; }
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool ParseAttribute(const char*, bool, GenericBinding&) const override { return false; }
    int32_t BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const override
    {
        // Refusing with -1 is how a binding turns down an attribute; the cache then reports the
        // curve as unbound.
        if (binding.attribute != motrix::HashName("slot.7"))
            return -1;
        bound.value = reinterpret_cast<void*>(intptr_t(7));
        return 100002;
    }
    // Mutable because the interface's setter is const; it lets the test see the value that
    // arrived.
    mutable float lastValue = 0.0f;
};

TEST_F(BindingCacheTest, CustomSlotsBindThroughTheirBinding)
{
    SlotBinding slot;
    GetMotrixAnimation()->RegisterAnimationBinding(AnimatedProbe::kClassID, 5, &slot);
    GenericBinding binding = FloatBinding(1, AnimatedProbe::kClassID, "slot.7");
    binding.customType = 5;

    BoundCurve bound;
    ASSERT_EQ(Cache().BindFloat(binding, TransformOf(*body), bound), 100002);
    // For a custom binding the kind is the custom type itself, here 5, and the curve also carries
    // the binding that serves it.
    EXPECT_EQ(bound.kind, 5);
    EXPECT_EQ(bound.binding, &slot);
    EXPECT_EQ(bound.target, probe);
    EXPECT_EQ(GetBoundFloatValue(bound), 7.0f);
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.25f)) << "custom bindings report no change";
    EXPECT_EQ(slot.lastValue, 0.25f);

    // Three ways to fail: nothing is registered under 6, the binding under 5 refuses "slot.8", and
    // 200 lies outside the table and must not be used as an index.
    const struct
    {
        const char* what;
        uint8_t customType;
        const char* attribute;
    } unbound[] = {{"an empty slot", 6, "slot.7"},
                   {"an attribute it does not serve", 5, "slot.8"},
                   {"a custom type beyond the slots", 200, "slot.7"}};
    for (const auto& test : unbound)
    {
        GenericBinding other = FloatBinding(1, AnimatedProbe::kClassID, test.attribute);
        other.customType = test.customType;
        // A new curve each round, so an unbound kind cannot be left over from an earlier case.
        BoundCurve untouched;
        EXPECT_EQ(Cache().BindFloat(other, TransformOf(*body), untouched), -1) << test.what;
        EXPECT_EQ(untouched.kind, kUnbound) << test.what;
    }
}

TEST_F(BindingCacheTest, TheSpriteCurveBindsThroughTheSpriteRenderersBinding)
{
    // Paired with CleanupClass at the end of the test, which has to run while the fixture's cache
    // still exists.
    SpriteRenderer::InitializeClass();
    SpriteRenderer& renderer = Add<SpriteRenderer>(*body);
    GenericBinding binding;
    binding.path = motrix::HashName("Body");
    binding.attribute = motrix::HashName("m_Sprite");
    binding.classID = uint16_t(SpriteRenderer::kClassID);
    binding.customType = 23;
    // Marks the curve as one of object references, whose values are instance IDs rather than
    // floats.
    binding.isPPtrCurve = 1;

    BoundCurve bound;
    EXPECT_EQ(Cache().BindObjectReference(binding, TransformOf(*body), bound), 213);
    EXPECT_EQ(bound.kind, 23);
    EXPECT_EQ(bound.target, &renderer);
    // A stored binding naming another class with the sprite's custom type.
    GenericBinding onTransform = binding;
    onTransform.classID = uint16_t(ClassID::Transform);
    BoundCurve untouched;
    EXPECT_EQ(Cache().BindObjectReference(onTransform, TransformOf(*body), untouched), kBoundValueNone)
        << "the sprite binding serves sprite renderers only";

    ScopedObject<Texture2D> texture;
    ScopedObject<Sprite> sprite;
    sprite->GetWritableRenderData().texture = texture.object;
    // Object references travel as instance IDs; the write resolves to the sprite, and reading the
    // curve gives the same ID back.
    const int32_t values[] = {sprite->GetInstanceID()};
    WriteBoundObjectReferences(&bound, 1, values);
    EXPECT_EQ(renderer.GetSprite(), PPtr<Sprite>(sprite.object));
    EXPECT_EQ(GetBoundObjectReference(bound), sprite->GetInstanceID());
    // The renderer lets go of the sprite while it still exists, since the scoped objects are
    // destroyed when the test body ends.
    renderer.SetSprite(PPtr<Sprite>());
    SpriteRenderer::CleanupClass();
}
} // namespace
