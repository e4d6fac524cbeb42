// The script side of the Animator, its state records, animation events and
// animation curves over recording natives (the Animator's own natives come
// with the animation module).

#include "Managed/OrvexEngine/Animator.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::AnimationCurve;
using OrvexEngine::AnimationEvent;
using OrvexEngine::AnimatorStateInfo;
using OrvexEngine::AnimatorTransitionInfo;
using OrvexEngine::HumanBone;
using OrvexEngine::Keyframe;
using OrvexEngine::SkeletonBone;

std::vector<std::string> gAnimatorCalls;

int32_t HashOf(const char* name)
{
    return ::Animator::StringToHash(name);
}

int32_t RecordStringToHash(System::String* name)
{
    return HashOf(Moxtar::ToUTF8(name).c_str());
}

void RecordAnimatorPlay(OrvexEngine::Animator*, int32_t hash, int32_t layer, float normalizedTime)
{
    gAnimatorCalls.push_back("play " + std::to_string(hash) + " layer " + std::to_string(layer) + " time bits " +
                             std::to_string(std::bit_cast<uint32_t>(normalizedTime)));
}

void RecordInit(AnimationCurve*, Moxtar::Array<Keyframe>* keys)
{
    gAnimatorCalls.push_back(keys != nullptr ? "init " + std::to_string(keys->get_Length()) + " keys" : "init null");
}

void RecordCleanup(AnimationCurve*)
{
    gAnimatorCalls.push_back("cleanup");
}

class AnimatorApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        gAnimatorCalls.clear();
    }

    // The animator natives are not registered in this build: these stay
    // registered after the test.
    ScopedNative m_StringToHash{"OrvexEngine.Animator::StringToHash", &RecordStringToHash};
    ScopedNative m_Play{"OrvexEngine.Animator::Play", &RecordAnimatorPlay};
    ScopedNative m_Init{"OrvexEngine.AnimationCurve::Init", &RecordInit};
    ScopedNative m_Cleanup{"OrvexEngine.AnimationCurve::Cleanup", &RecordCleanup};
};

TEST_F(AnimatorApi, PlayWithOnlyAHashUsesAnyLayerFromMinusInfinity)
{
    OrvexEngine::Animator* animator = Moxtar::New<OrvexEngine::Animator>();
    animator->Play(42);
    animator->Play(42, 2, 0.5f);
    EXPECT_EQ(gAnimatorCalls, (std::vector<std::string>{"play 42 layer -1 time bits 4286578688",
                                                        "play 42 layer 2 time bits 1056964608"}));
}

TEST_F(AnimatorApi, StateAndTransitionRecordsMatchNamesByHash)
{
    const AnimatorStateInfo state{HashOf("Idle"),
                                  HashOf("Locomotion.Idle"),
                                  HashOf("Base Layer.Locomotion.Idle"),
                                  0.5f,
                                  2.0f,
                                  1.0f,
                                  1.0f,
                                  HashOf("Ground"),
                                  7};
    for (const char16_t* name : {u"Idle", u"Locomotion.Idle", u"Base Layer.Locomotion.Idle"})
        EXPECT_TRUE(state.IsName(Moxtar::NewString(name)));
    EXPECT_FALSE(state.IsName(u"Run"_s));
    EXPECT_TRUE(state.IsTag(u"Ground"_s));
    EXPECT_FALSE(state.IsTag(u"Idle"_s));
    EXPECT_TRUE(state.get_loop()) << "any non-zero loop word";

    const AnimatorTransitionInfo transition{
        HashOf("Base Layer.Idle -> Run"),          HashOf("Dash"), HashOf("Idle -> Run"), 0.25f, true,
        AnimatorTransitionInfo::kExitTransitionBit};
    EXPECT_TRUE(transition.IsName(u"Idle -> Run"_s));
    EXPECT_TRUE(transition.IsName(u"Base Layer.Idle -> Run"_s));
    EXPECT_FALSE(transition.IsName(u"Dash"_s)) << "the user name is asked for on its own";
    EXPECT_TRUE(transition.IsUserName(u"Dash"_s));
    EXPECT_TRUE(transition.get_exit());
    EXPECT_FALSE(transition.get_entry());
}

TEST_F(AnimatorApi, TheTransitionsAnyStateByteComesBackAsZeroOrOne)
{
    for (uint8_t byte : {0, 1, 2, 255})
    {
        AnimatorTransitionInfo::Marshalled native{1, 2, 3, 0.5f, byte, 4};
        const AnimatorTransitionInfo info = AnimatorTransitionInfo::FromNative(native);
        uint8_t stored;
        std::memcpy(&stored, &info.m_AnyState, 1);
        EXPECT_EQ(stored, byte != 0 ? 1 : 0) << int(byte);
        EXPECT_EQ(info.ToNative().anyState, stored);
        EXPECT_EQ(info.m_TransitionType, 4);
    }
}

TEST_F(AnimatorApi, ANewEventHasEmptyStringsAndNoSource)
{
    AnimationEvent* event = Moxtar::New<AnimationEvent>();
    ASSERT_NE(event->get_functionName(), nullptr);
    ASSERT_NE(event->get_stringParameter(), nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(event->get_functionName()), "");
    EXPECT_EQ(Moxtar::ToUTF8(event->get_stringParameter()), "");
    EXPECT_FALSE(event->get_isFiredByLegacy());
    EXPECT_FALSE(event->get_isFiredByAnimator());

    event->set_data(u"payload"_s);
    EXPECT_EQ(Moxtar::ToUTF8(event->get_stringParameter()), "payload");
    event->set_stringParameter(u"other"_s);
    EXPECT_EQ(Moxtar::ToUTF8(event->get_data()), "other");
}

TEST_F(AnimatorApi, ReadingAnotherSourcesRecordLogsAndStillReturnsIt)
{
    AnimationEvent* event = Moxtar::New<AnimationEvent>();
    event->m_AnimatorStateInfo.m_Name = 9;
    event->m_AnimatorClipInfo.m_Weight = 0.75f;
    EXPECT_EQ(event->get_animationState(), nullptr);
    EXPECT_EQ(event->get_animatorStateInfo().get_nameHash(), 9);
    EXPECT_EQ(event->get_animatorClipInfo().get_weight(), 0.75f);
    EXPECT_EQ(m_Console.Count("is only set when"), 3);
    for (const char* property : {"animationState", "animatorStateInfo", "animatorClipInfo"})
        EXPECT_TRUE(m_Console.Contains(std::string("AnimationEvent.") + property + " is only set")) << property;

    m_Console.Clear();
    event->m_Source = AnimationEvent::kSourceAnimator;
    EXPECT_TRUE(event->get_isFiredByAnimator());
    event->get_animatorStateInfo();
    event->get_animatorClipInfo();
    EXPECT_EQ(m_Console.Count("is only set when"), 0);
    event->get_animationState();
    EXPECT_EQ(m_Console.Count("animationState is only set when a legacy animation"), 1);
}

TEST_F(AnimatorApi, AnEventsHashCombinesItsFunctionNameAndTime)
{
    AnimationEvent* event = Moxtar::New<AnimationEvent>();
    event->set_functionName(u"Step"_s);
    event->set_time(1.5f);
    EXPECT_EQ(event->GetHashCode(), u"Step"_s->GetHashCode() * 33 + std::bit_cast<int32_t>(1.5f));
    event->set_functionName(nullptr);
    EXPECT_EQ(RaisedMessage([event] { event->GetHashCode(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(AnimatorApi, ACurveOwnsItsNativeCurveFromConstructionToFinalization)
{
    auto* keys = Moxtar::Array<Keyframe>::New(2);
    AnimationCurve* empty = Moxtar::New<AnimationCurve>();
    AnimationCurve* keyed = Moxtar::New<AnimationCurve>(keys);
    empty->Finalize();
    keyed->Finalize();
    EXPECT_EQ(gAnimatorCalls, (std::vector<std::string>{"init null", "init 2 keys", "cleanup", "cleanup"}));
}
TEST_F(AnimatorApi, BoneRecordsMarshalTheirNamesAsNativeStringsAndTheRestUnchanged)
{
    const CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    EXPECT_EQ(common.skeletonBone, Moxtar::TypeOf<SkeletonBone>());
    EXPECT_EQ(common.humanBone, Moxtar::TypeOf<HumanBone>());

    const SkeletonBone skeleton{Moxtar::NewString(u"H\u00fcfte"), {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 2}, 5};
    SkeletonBone::Marshalled skeletonNative = skeleton.ToNative();
    ASSERT_NE(skeletonNative.name, nullptr);
    EXPECT_STREQ(skeletonNative.name, "H\xc3\xbc"
                                      "fte");
    EXPECT_EQ(skeletonNative.position.z, 3.0f);
    EXPECT_EQ(skeletonNative.rotation.w, 1.0f);
    EXPECT_EQ(skeletonNative.scale.z, 2.0f);
    EXPECT_EQ(skeletonNative.flags, 5);
    SkeletonBone::FreeNative(skeletonNative);
    EXPECT_EQ(skeletonNative.name, nullptr);

    HumanBone human{};
    human.set_boneName(u"Pelvis"_s);
    human.m_Limit = {{-1, -2, -3}, {1, 2, 3}, {0, 0.5f, 0}, 0.25f, 1};
    HumanBone::Marshalled humanNative = human.ToNative();
    EXPECT_STREQ(humanNative.boneName, "Pelvis");
    EXPECT_EQ(humanNative.humanName, nullptr) << "a null name stays null";
    EXPECT_EQ(std::memcmp(&humanNative.limit, &human.m_Limit, sizeof human.m_Limit), 0);
    HumanBone::FreeNative(humanNative);
}
} // namespace
} // namespace ScriptingTests
