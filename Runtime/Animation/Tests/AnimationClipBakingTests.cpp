/*
 * Tests that baking a clip's editable curves gives a constant that plays the same values. Each
 * test fills the source curves, calls BakeAnimationClip, checks the bindings and then evaluates
 * the baked clip at chosen times. Curves that change are streamed and those that do not are stored
 * as constants, and the output values follow that order. The bindings use the same order, but a
 * position or scale binding covers three values, so binding and value indices differ.
 */
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// A position curve that moves, a scale curve that never changes, a float
// curve on the Animator naming the root's y (a clip muscle value, keyed from
// 0.5 on only) and one on a script property.
void AddSourceCurves(AnimationClip& clip)
{
    Vector3Curve position;
    position.path = "Body";
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0, 1, 2));
    // With an out slope of 0 here and an in slope of 0.5 at the next key, y bends between two keys
    // that both hold 1. A bake that dropped the slopes would give a flat line and fail.
    first.outSlope = Vector3f(1, 0, -1);
    KeyframeTpl<Vector3f> second(1.0f, Vector3f(2, 1, 0));
    second.inSlope = Vector3f(0, 0.5f, 0);
    KeyframeTpl<Vector3f> third(2.0f, Vector3f(0, 0, 0));
    for (const auto& key : {first, second, third})
        position.curve.AddKey(key);
    clip.GetPositionCurves().push_back(position);

    Vector3Curve scale;
    scale.path = "Body/Hat";
    scale.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(2, 2, 2)));
    // Two equal keys make the curve constant although it spans the whole clip.
    scale.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 2, 2)));
    clip.GetScaleCurves().push_back(scale);

    FloatCurve root;
    root.attribute = "RootT.y";
    root.classID = ClassID::Animator;
    // Starts after 0 and ends before the clip's last key at 2, so the bake must hold the end
    // values on both sides.
    root.curve.AddKey(KeyframeTpl<float>(0.5f, 1.0f));
    root.curve.AddKey(KeyframeTpl<float>(1.5f, 3.0f));
    clip.GetFloatCurves().push_back(root);

    FloatCurve speed;
    speed.path = "Body";
    speed.attribute = "speed";
    speed.classID = ClassID::MoxtarBehaviour;
    // A single key never changes, so this one is baked as a constant 4.
    speed.curve.AddKey(KeyframeTpl<float>(0.0f, 4.0f));
    clip.GetFloatCurves().push_back(speed);
}
} // namespace

TEST(AnimationClipBaking, BakedCurvesPlayTheSourceCurvesWithBindingsInCurveOrder)
{
    ScopedObject<AnimationClip> clip;
    AddSourceCurves(*clip);
    BakeAnimationClip(*clip, true);
    const motrix::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    ASSERT_TRUE(motrix::IsClipMuscleConstantConsistent(*constant));
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    EXPECT_EQ(constant->m_StopTime, 2.0f);
    EXPECT_TRUE(constant->m_LoopTime);
    EXPECT_GT(clip->GetMuscleClipSize(), 0u);

    // Streamed: position x, y, z and the root's y; constant: scale x, y, z and the speed.
    const motrix::Clip& curves = *constant->m_Clip.Get();
    EXPECT_EQ(curves.m_StreamedClip.curveCount, 4u);
    EXPECT_EQ(curves.m_ConstantClip.data.size(), 4u);
    EXPECT_EQ(curves.m_ConstantClip.data[3], 4.0f);
    const dynamic_array<GenericBinding>& bindings = clip->GetGenericBindings();
    // Eight values share four bindings: 3 for the position, 1 for the root's y, 3 for the scale
    // and 1 for the speed.
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].attribute, uint32_t(kBindTransformPosition));
    EXPECT_EQ(bindings[0].path, motrix::HashName("Body"));
    EXPECT_EQ(bindings[1].classID, ClassID::Animator);
    EXPECT_EQ(bindings[1].customType, kBindMuscleCurve);
    EXPECT_EQ(bindings[2].attribute, uint32_t(kBindTransformScale));
    EXPECT_EQ(bindings[2].path, motrix::HashName("Body/Hat"));
    EXPECT_EQ(bindings[3].attribute, motrix::HashName("speed"));
    // The root's y is value 3, right behind position x, y and z at 0 to 2.
    EXPECT_EQ(constant->m_IndexArray[motrix::kRootTSlot + 1], 3);
    // Position x at the stop time, where the third key brings it back to 0.
    EXPECT_EQ(constant->m_ValueArrayDelta[0].m_Stop, 0.0f);
    EXPECT_EQ(constant->m_ValueArrayDelta[3].m_Start, 1.0f) << "the root's y before its first key";

    motrix::memory::ChainedAllocator scratch(1024);
    // Kept across all the samples below, so evaluation cannot count on fresh memory at each time.
    motrix::ClipMemory* memory = motrix::CreateClipMemory(curves, motrix::GetClipCurveCount(curves), scratch);
    motrix::ClipOutput* output = motrix::CreateClipOutput(curves, scratch);
    AnimationCurveVec3& position = clip->GetPositionCurves()[0].curve;
    AnimationCurve& root = clip->GetFloatCurves()[0].curve;
    // The times at 0 and 0.3 lie before the root's first key, and 1.9 and 2 after its last. Going
    // from 2 back to 0.7 checks that the same memory still works when time runs backwards.
    for (float time : {0.0f, 0.3f, 0.5f, 1.0f, 1.25f, 1.9f, 2.0f, 0.7f})
    {
        motrix::EvaluateClip(curves, time, *memory, *output);
        const Vector3f expected = position.Evaluate(time);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(output->m_Values[i], expected[i], 1e-5f) << time << " " << i;
        EXPECT_NEAR(output->m_Values[3], root.Evaluate(time), 1e-5f) << time;
        // Value 4 is scale x, the first constant after the four streamed values.
        EXPECT_EQ(output->m_Values[4], 2.0f);
    }
    // Baking again replaces the constant and the bindings.
    BakeAnimationClip(*clip, false);
    // Four again and not eight, so the bindings were not appended; the loop flag follows the
    // second argument of the latest bake.
    EXPECT_EQ(clip->GetGenericBindings().size(), 4u);
    EXPECT_FALSE(clip->IsLooping());
}

// With the custom bindings registered, curves on the properties they serve
// take their attributes and custom types; an object-reference curve steps
// through the places of its objects in the clip's object list.
TEST(AnimationClipBaking, CustomPropertiesAndObjectReferenceCurvesBakeThroughTheirBindings)
{
    // The cache has to exist before anything is registered in it, and there is no fixture here to
    // create it.
    InitializeAnimationBindingCache();
    const SpriteRendererAnimationBinding sprites;
    const RendererMaterialAnimationBinding materials;
    GetAnimationBindingCache()->RegisterCustomBinding(SpriteRenderer::kClassID, 23,
                                                      const_cast<SpriteRendererAnimationBinding*>(&sprites));
    // Registered for Renderer while the curve names SpriteRenderer, so the bake must also find
    // bindings of a base class.
    GetAnimationBindingCache()->RegisterCustomBinding(Renderer::kClassID, 22,
                                                      const_cast<RendererMaterialAnimationBinding*>(&materials));
    ScopedObject<AnimationClip> clip;
    // The curve holds plain object references, so textures serve here as well as sprites would.
    ScopedObject<Texture2D> first;
    ScopedObject<Texture2D> second;
    PPtrCurve& swap = clip->GetPPtrCurves().emplace_back();
    swap.path = "Sprite";
    swap.attribute = "m_Sprite";
    swap.classID = SpriteRenderer::kClassID;
    // Three keys but two objects: the first one returns at 1.0, which tests that a repeated object
    // reuses its place.
    for (const auto& [time, object] : {std::pair{0.0f, first.object}, {0.5f, second.object}, {1.0f, first.object}})
        swap.curve.push_back({time, PPtr<Object>(object->GetInstanceID())});
    FloatCurve& glow = clip->GetFloatCurves().emplace_back();
    glow.path = "Sprite";
    glow.attribute = "material._Glow";
    glow.classID = SpriteRenderer::kClassID;
    glow.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    glow.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    BakeAnimationClip(*clip, false);

    const dynamic_array<GenericBinding>& bindings = clip->GetGenericBindings();
    ASSERT_EQ(bindings.size(), 2u);
    // The material curve comes first although the sprite curve was added before it.
    EXPECT_EQ(bindings[0].customType, 22) << "a renderer's material property on the sprite renderer";
    EXPECT_EQ(bindings[0].isPPtrCurve, 0);
    EXPECT_EQ(bindings[1].customType, 23);
    EXPECT_EQ(bindings[1].isPPtrCurve, 1);
    EXPECT_EQ(bindings[1].attribute, 0u) << "the sprite binding needs no attribute index";
    // One entry per distinct object: the first texture has place 0 for both of its keys and the
    // second has place 1.
    ASSERT_EQ(clip->GetPPtrCurveMapping().size(), 2u);
    EXPECT_EQ(clip->GetPPtrCurveMapping()[1].GetInstanceID(), second->GetInstanceID());

    const motrix::Clip& curves = *clip->GetMuscleClip()->m_Clip.Get();
    motrix::memory::ChainedAllocator scratch(1024);
    motrix::ClipMemory* memory = motrix::CreateClipMemory(curves, motrix::GetClipCurveCount(curves), scratch);
    motrix::ClipOutput* output = motrix::CreateClipOutput(curves, scratch);
    // The value switches exactly at a key and never blends: 0.49 still gives place 0, 0.5 gives
    // place 1, and 1.0 is back at 0.
    for (const auto& [time, index] : {std::pair{0.0f, 0.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}, {0.99f, 1.0f}, {1.0f, 0.0f}})
    {
        motrix::EvaluateClip(curves, time, *memory, *output);
        // The output is a place in the mapping, as a float, and not an instance ID; value 0
        // belongs to the material curve.
        EXPECT_EQ(output->m_Values[1], index) << time;
    }
    CleanupAnimationBindingCache();
}
