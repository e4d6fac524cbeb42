/*
 * Checks BuildAnimationClip, which turns a line-based clip text into an AnimationClip. Asset paths
 * in a text go to a finder over an in-memory table, so the tests need no asset files. One test
 * follows numeric curves and events into the baked muscle data, one follows object references into
 * the clip's object list, and one feeds in faulty texts and compares the errors word for word.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/DataBuilder/AnimationClipText.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Assets by path, as the content builder hands them to a clip.
class AssetTable
{
public:
    // The function returned keeps a pointer to this table, so the table must outlive each call
    // made through it. A temporary, as in AssetTable().Finder(), lives until the end of the full
    // expression and so through the BuildAnimationClip call.
    ClipAssetFinder Finder()
    {
        return [this](const std::string& path, std::string& problem) -> Object* {
            auto found = m_Objects.find(path);
            if (found != m_Objects.end())
                return found->second;
            problem = path + ": cannot be read";
            return nullptr;
        };
    }
    // Only the address is kept, so the object must outlive the table's use. A path added twice
    // keeps the later object.
    void Add(const std::string& path, Object& object) { m_Objects[path] = &object; }

private:
    std::map<std::string, Object*> m_Objects;
};

TEST(AnimationClipTextTest, BuildsCurvesKeysAndEventsAndBakesThemForPlayback)
{
    // Mixes the forms a line may take: a comment after an entry, a carriage return before the
    // newline, keys with and without slopes, and names with spaces. The second rotation key has
    // twelve numbers: value, in slope and out slope, four each.
    const std::string text = "# a nod and a step\n"
                             "loop\n"
                             "compressed\n"
                             "sampleRate 30\n"
                             "rotation Body/Head\n"
                             "key 0    0 0 0 1\n"
                             "key 1    0 1 0 0   0 0 0 0   0 0 0 0\n"
                             "position .   # the animated object itself\n"
                             "key 0    0 0 0\n"
                             "key 2    0 4 0    0 1 0    0 3 0\r\n"
                             "scale Body\n"
                             "key 0.5  2 2 2\n"
                             "float Animator . Spine Front-Back\n"
                             "key 0 -1\n"
                             "key 2 1\n"
                             "event 0.5 Step string left foot\n"
                             "event 1.5 Jump float 2.5 int -3\n";
    ScopedObject<AnimationClip> clip;
    std::string error;
    ASSERT_TRUE(BuildAnimationClip(text, AssetTable().Finder(), *clip, error)) << error;
    EXPECT_TRUE(clip->GetCompressed());
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);

    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].path, "Body/Head");
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    EXPECT_EQ(clip->GetPositionCurves()[0].path, "");
    const AnimationCurveVec3& position = clip->GetPositionCurves()[0].curve;
    ASSERT_EQ(position.GetKeyCount(), 2);
    // The nine numbers after time 2 split in threes: value 0 4 0, in slope 0 1 0, out slope 0 3 0.
    // The carriage return after the last one must not spoil it.
    EXPECT_EQ(position.GetKeys()[1].value, Vector3f(0, 4, 0));
    EXPECT_EQ(position.GetKeys()[1].inSlope, Vector3f(0, 1, 0));
    EXPECT_EQ(position.GetKeys()[1].outSlope, Vector3f(0, 3, 0));
    EXPECT_EQ(position.GetKeys()[0].outSlope, Vector3f(0, 0, 0)) << "slopes left out are flat";
    ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
    // Class and path take one word each here, and the attribute takes the rest of the line, spaces
    // included.
    EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "Spine Front-Back");
    EXPECT_EQ(clip->GetFloatCurves()[0].classID, ClassID::Animator);

    ASSERT_EQ(clip->GetEvents().size(), 2u);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Step");
    EXPECT_EQ(clip->GetEvents()[0].data, "left foot");
    EXPECT_EQ(clip->GetEvents()[1].floatParameter, 2.5f);
    EXPECT_EQ(clip->GetEvents()[1].intParameter, -3);

    // Baked: the keys' time range, looping, and the muscle the float curve drives.
    const motrix::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(clip->IsLooping());
    EXPECT_TRUE(clip->IsHumanMotion());
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    // The last keys of the position and float curves, at 2 s, set the end; the event at 1.5 s lies
    // within.
    EXPECT_EQ(constant->m_StopTime, 2.0f);
    // The index array leads from a muscle slot to the place of its value, with -1 for a slot that
    // has none. The assertion must come before the lookups, since -1 cast to uint32_t would index
    // far past the array.
    const int32_t spine = constant->m_IndexArray[motrix::kMuscleSlotStart];
    ASSERT_NE(spine, -1);
    // Start and stop are the float curve's values at the two ends of the clip: -1 at 0 s and 1 at
    // 2 s.
    EXPECT_EQ(constant->m_ValueArrayDelta[uint32_t(spine)].m_Start, -1.0f);
    EXPECT_EQ(constant->m_ValueArrayDelta[uint32_t(spine)].m_Stop, 1.0f);
}

// The sprite renderer's sprite swapped from red to green at 0.5 s: the keys
// hold the assets' objects, which baking makes the clip's object list.
TEST(AnimationClipTextTest, AReferenceCurveHoldsTheObjectsOfTheAssetsItsKeysName)
{
    ScopedObject<Sprite> red;
    ScopedObject<Sprite> green;
    AssetTable assets;
    assets.Add("Sprites/Red.sprite", *red);
    assets.Add("Sprites/Green.sprite", *green);
    const std::string text = "reference SpriteRenderer Body/Sprite m_Sprite\n"
                             "key 0   Sprites/Red.sprite\n"
                             "key 0.5 Sprites/Green.sprite\n";
    ScopedObject<AnimationClip> clip;
    std::string error;
    ASSERT_TRUE(BuildAnimationClip(text, assets.Finder(), *clip, error)) << error;
    ASSERT_EQ(clip->GetPPtrCurves().size(), 1u);
    const PPtrCurve& curve = clip->GetPPtrCurves()[0];
    EXPECT_EQ(curve.classID, SpriteRenderer::kClassID);
    EXPECT_EQ(curve.path, "Body/Sprite");
    EXPECT_EQ(curve.attribute, "m_Sprite");
    ASSERT_EQ(curve.curve.size(), 2u);
    EXPECT_EQ(curve.curve[1].time, 0.5f);
    EXPECT_EQ(curve.curve[1].value.GetInstanceID(), green->GetInstanceID());
    const dynamic_array<PPtr<Object>>& objects = clip->GetPPtrCurveMapping();
    ASSERT_EQ(objects.size(), 2u);
    // The list follows the order of the keys, red at 0 s before green at 0.5 s.
    EXPECT_EQ(objects[0].GetInstanceID(), red->GetInstanceID());
    EXPECT_EQ(objects[1].GetInstanceID(), green->GetInstanceID());
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    // With no numeric curve in the text, the last reference key alone gives the stop time.
    EXPECT_EQ(clip->GetMuscleClip()->m_StopTime, 0.5f);
}

TEST(AnimationClipTextTest, NamesTheLineItDoesNotUnderstand)
{
    // The message must match whole, with lines counted from 1. Two keys at the same time 1 are
    // refused, so key times must strictly ascend, and nan is refused just like a word that is no
    // number.
    const std::pair<const char*, const char*> cases[] = {
        {"loop\nbounce\n", "line 2: unknown entry 'bounce'"},
        {"key 0 1\n", "line 1: a key needs a curve above it"},
        {"position Body\nkey 0 1 2\n", "line 2: a key of this curve needs a time and 3 or 9 numbers"},
        {"rotation Body\nkey 0 0 0 0 1 0\n", "line 2: a key of this curve needs a time and 4 or 12 numbers"},
        {"scale Body\nkey 0 1 1 one\n", "line 2: a key holds finite numbers only"},
        {"scale Body\nkey 0 1 1 nan\n", "line 2: a key holds finite numbers only"},
        {"float Animator . Speed\nkey 1 0\nkey 1 2\n", "line 3: keys must come in ascending time"},
        {"position\n", "line 1: a curve needs a path, '.' for the animated object"},
        {"float Dragon . Speed\n", "line 1: unknown class 'Dragon'"},
        {"float Animator Body\n", "line 1: a float curve needs a class, a path and an attribute"},
        {"sampleRate -5\n", "line 1: a sample rate needs a positive number"},
        {"event 1\n", "line 1: an event needs a time and a function"},
        {"event 1 Step\nevent 0.5 Step\n", "line 2: events must come in ascending time"},
        {"event 1 Step float\n", "line 1: 'float' needs a number"},
        {"event 1 Step int 2.5\n", "line 1: 'int' needs a whole number"},
        {"event 1 Step colour red\n", "line 1: unknown event parameter 'colour'"},
        {"reference SpriteRenderer Sprite\n", "line 1: a reference curve needs a class, a path and an attribute"},
        {"reference SpriteRenderer . m_Sprite\nkey 0\n",
         "line 2: a key of a reference curve needs a time and an asset"},
        {"reference SpriteRenderer . m_Sprite\nkey 0 Sprites/Gone.sprite\n",
         "line 2: Sprites/Gone.sprite: cannot be read"},
    };
    for (const auto& [text, expected] : cases)
    {
        ScopedObject<AnimationClip> clip;
        std::string error;
        // The table is empty, so the finder fails for whatever path a key names, which the last
        // case relies on.
        EXPECT_FALSE(BuildAnimationClip(text, AssetTable().Finder(), *clip, error)) << text;
        EXPECT_EQ(error, expected) << text;
        EXPECT_EQ(clip->GetMuscleClip(), nullptr) << "nothing is baked from a text not understood";
    }
}
} // namespace
