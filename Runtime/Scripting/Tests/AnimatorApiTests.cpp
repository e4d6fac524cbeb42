// The script side of the Animator, its state records, animation events and
// animation curves, over the animation module's natives.

#include "Managed/OrvexEngine/Animator.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/FreshProcess.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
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

int32_t HashOf(const char* name)
{
    return ::Animator::StringToHash(name);
}

using AnimatorApi = ScriptingTest;

// The fixture's controller played by an Animator that script code reaches.
class AnimatorScriptCalls : public ControllerPlayableFixture, public ScriptingTest
{
protected:
    // ScriptingTest's set-up runs before the controller is started, and the native Animator has
    // its controller and playable before the first Advance. The script object comes last, made for
    // a native that is already playing.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        Start();
        m_Native->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        m_Native->Play(&m_Playable, nullptr);
        // A step of zero seconds leaves the first state at time 0. The test below counts on that
        // when it advances by 0.5 and expects a normalized time of 0.5.
        Advance(0.0f);
        m_Animator = static_cast<OrvexEngine::Animator*>(GetOrCreateScriptObject(m_Native.object));
    }

    ScopedObject<::Animator> m_Native;
    OrvexEngine::Animator* m_Animator = nullptr;
};

// Parameters are set through the script object but read from the playable, so a wrapper that
// merely remembered the value would not pass.
TEST_F(AnimatorScriptCalls, ScriptsPlaySetParametersAndReadTheState)
{
    ASSERT_NE(m_Animator, nullptr);
    EXPECT_EQ(m_Animator->get_runtimeAnimatorController(), GetOrCreateScriptObject(m_Controller.object));

    m_Animator->SetTrigger(u"Go"_s);
    bool go = false;
    m_Playable.GetBool(Hash("Go"), go);
    EXPECT_TRUE(go);
    m_Animator->ResetTrigger(u"Go"_s);
    m_Playable.GetBool(Hash("Go"), go);
    EXPECT_FALSE(go);
    m_Animator->SetBool(u"Flag"_s, true);
    bool flag = false;
    m_Playable.GetBool(Hash("Flag"), flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(m_Console.Text(), "");

    // Failures warn with the name as the script gave it and return normally.
    m_Animator->SetBool(u"Speed"_s, true);
    m_Animator->SetTrigger(u"Nothing"_s);
    m_Animator->ResetTrigger(u"Driven"_s);
    EXPECT_TRUE(m_Console.Contains("Parameter type 'Speed' does not match."));
    EXPECT_TRUE(m_Console.Contains("Parameter 'Nothing' does not exist."));
    EXPECT_TRUE(m_Console.Contains("Parameter 'Driven' is controlled by a curve."));

    // Play with only a hash keeps the current state where it is.
    Advance(0.5f);
    m_Animator->Play(HashOf("A"));
    Advance(0.0f);
    AnimatorStateInfo state = m_Animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(state.IsName(u"A"_s));
    // 0.5 was reached before Play was called; had the state been restarted, the zero-length
    // Advance would leave it at 0.
    EXPECT_NEAR(state.get_normalizedTime(), 0.5f, 1e-6f);
    m_Animator->Play(HashOf("B"), 0, 0.25f);
    m_Animator->set_speed(-1.0f);
    // A script value of -1 reads back from the native as 0, so a negative speed does not get
    // through as such.
    EXPECT_EQ(m_Native->GetSpeed(), 0.0f);
    Advance(0.0f);
    state = m_Animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(state.IsName(u"B"_s));
    EXPECT_NEAR(state.get_normalizedTime(), 0.25f, 1e-6f);
    m_Animator->Rebind();

    m_Console.Clear();
    // Layer 5 is out of range. The call logs that and still returns a record, with zero for its
    // hash and length, so script code gets a defined answer and no exception.
    state = m_Animator->GetCurrentAnimatorStateInfo(5);
    EXPECT_TRUE(m_Console.Contains("Invalid Layer Index '5'"));
    EXPECT_EQ(state.get_nameHash(), 0);
    EXPECT_EQ(state.get_length(), 0.0f);
}

// What the last RecordPlay call received. They are globals because the recorder is passed as a
// plain function pointer and has nowhere else to keep state.
int32_t gPlayedLayer = 0;
float gPlayedTime = 0.0f;

// Replaces the native behind Play. The parameters follow the order in which the wrapper passes
// them: the animator, the state hash, the layer and the time. The first two are not looked at.
void RecordPlay(OrvexEngine::Animator*, int32_t, int32_t layer, float normalizedTime)
{
    gPlayedLayer = layer;
    gPlayedTime = normalizedTime;
}

// The short form asks for any layer (-1) and minus infinity, whose bits the
// native tells from every time it could be given.
TEST_F(AnimatorApi, PlayWithOnlyAHashAsksForAnyLayerFromMinusInfinity)
{
    // The wrapper keeps the native it resolves first: here, the recording one.
    if (RunTestInFreshProcess())
        return;
    ScopedNative play("OrvexEngine.Animator::Play", &RecordPlay);
    ::Animator* native =
        static_cast<::Animator*>(CreateObjectOfClass(::Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* animator = static_cast<OrvexEngine::Animator*>(GetOrCreateScriptObject(native));
    animator->Play(HashOf("A"));
    EXPECT_EQ(gPlayedLayer, -1);
    // 0xFF800000 is single-precision minus infinity: sign bit set, exponent all ones, fraction
    // zero.
    EXPECT_EQ(std::bit_cast<uint32_t>(gPlayedTime), 0xFF800000u);
    animator->Play(HashOf("A"), 2, 0.5f);
    EXPECT_EQ(gPlayedLayer, 2);
    EXPECT_EQ(gPlayedTime, 0.5f);
    ImmediateDestroyObject(native, 0);
}

TEST_F(AnimatorApi, ADestroyedAnimatorRaisesNullReferenceBeforeAnythingHappens)
{
    ::Animator* native =
        static_cast<::Animator*>(CreateObjectOfClass(::Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(native, nullptr);
    auto* animator = static_cast<OrvexEngine::Animator*>(GetOrCreateScriptObject(native));
    ASSERT_NE(animator, nullptr);
    // Only the native goes; the script object fetched before stays reachable, and each call below
    // has to notice that nothing is behind it.
    ImmediateDestroyObject(native, 0);
    const std::function<void()> calls[] = {
        [animator] { animator->SetTrigger(u"Go"_s); },
        [animator] { animator->ResetTrigger(u"Go"_s); },
        [animator] { animator->SetBool(u"Go"_s, true); },
        [animator] { animator->Play(1); },
        [animator] { animator->set_speed(1.0f); },
        [animator] { animator->GetCurrentAnimatorStateInfo(0); },
        [animator] { animator->get_runtimeAnimatorController(); },
        [animator] { animator->Rebind(); },
    };
    // RaisedMessage gives the class and the message. Nothing follows the colon, so the exception
    // carries an empty message; the empty console then shows that no call got as far as logging.
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage(call), "NullReferenceException: ");
    EXPECT_EQ(m_Console.Text(), "");
}

// Here the native is alive and merely has no controller, which is a quiet state: calls return and
// neither raise nor log, unlike the destroyed Animator above.
TEST_F(AnimatorApi, AnAnimatorWithoutControllerHasNoneAndSetsNothingSilently)
{
    ::Animator* native =
        static_cast<::Animator*>(CreateObjectOfClass(::Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* animator = static_cast<OrvexEngine::Animator*>(GetOrCreateScriptObject(native));
    EXPECT_EQ(animator->get_runtimeAnimatorController(), nullptr);
    animator->SetTrigger(u"Go"_s);
    animator->Play(HashOf("A"));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash(), 0);
    EXPECT_EQ(OrvexEngine::Animator::StringToHash(nullptr), 0);
    EXPECT_EQ(m_Console.Text(), "");
    ImmediateDestroyObject(native, 0);
}

TEST_F(AnimatorApi, StateAndTransitionRecordsMatchNamesByHash)
{
    // Filled by position, so the values must follow the order of the record's fields. The first
    // three are the hashes IsName accepts, the last but one is the tag's, and the last is the loop
    // word.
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

    // IsName accepts the first and the third hash, the full and the short name. The second is the
    // user name, which has IsUserName to itself.
    const AnimatorTransitionInfo transition{
        HashOf("Base Layer.Idle -> Run"),          HashOf("Dash"), HashOf("Idle -> Run"), 0.25f, true,
        AnimatorTransitionInfo::kExitTransitionBit};
    EXPECT_TRUE(transition.IsName(u"Idle -> Run"_s));
    EXPECT_TRUE(transition.IsName(u"Base Layer.Idle -> Run"_s));
    EXPECT_FALSE(transition.IsName(u"Dash"_s)) << "the user name is asked for on its own";
    EXPECT_TRUE(transition.IsUserName(u"Dash"_s));
    EXPECT_TRUE(transition.get_exit());
    EXPECT_FALSE(transition.get_entry());
    AnimatorTransitionInfo entry = transition;
    // The type is a set of bits. With just bit 1 set, value 2, the copy is an entry and no longer
    // an exit, so each getter tests its own bit.
    entry.m_TransitionType = 1 << 1;
    EXPECT_TRUE(entry.get_entry()) << "bit 1";
    EXPECT_FALSE(entry.get_exit());
}

TEST_F(AnimatorApi, TheTransitionsAnyStateByteComesBackAsZeroOrOne)
{
    for (uint8_t byte : {0, 1, 2, 255})
    {
        AnimatorTransitionInfo::Marshalled native{1, 2, 3, 0.5f, byte, 4};
        const AnimatorTransitionInfo info = AnimatorTransitionInfo::FromNative(native);
        uint8_t stored;
        // Copies the stored byte itself. Comparing truth values would prove nothing here, since
        // 255 and 1 both count as true.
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

    // The deprecated data property is the string parameter itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    event->set_data(u"payload"_s);
    EXPECT_EQ(Moxtar::ToUTF8(event->get_stringParameter()), "payload");
    event->set_stringParameter(u"other"_s);
    EXPECT_EQ(Moxtar::ToUTF8(event->get_data()), "other");
#pragma GCC diagnostic pop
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
    // With the Animator as source its two getters go quiet, while animationState, which belongs to
    // the legacy source, still logs once.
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
    // Script arithmetic wraps: the expected value is computed unsigned.
    const uint32_t expected = uint32_t(u"Step"_s->GetHashCode()) * 33u + std::bit_cast<uint32_t>(1.5f);
    // The name's hash times 33 plus the bits of the time, here 0x3FC00000 for 1.5f. Unsigned
    // arithmetic is needed because signed overflow is undefined in C++.
    EXPECT_EQ(event->GetHashCode(), int32_t(expected));
    event->set_functionName(nullptr);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this class name.
    EXPECT_EQ(RaisedMessage([event] { event->GetHashCode(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(AnimatorApi, ACurveOwnsItsNativeCurveWithItsKeysSortedByTime)
{
    auto* keys = Moxtar::Array<Keyframe>::New(3);
    // Out of order on purpose, with each value ten times its time. After sorting, key i has time i
    // and value 10 * i; a sort that moved the times alone would leave time 0 with value 10.
    const float times[] = {1.0f, 0.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
        (*keys)[i] = Keyframe{times[i], 10.0f * times[i], 0.5f, -0.5f};
    AnimationCurve* keyed = Moxtar::New<AnimationCurve>(keys);
    AnimationCurve* empty = Moxtar::New<AnimationCurve>();
    ASSERT_NE(keyed->m_Ptr, nullptr);
    ASSERT_NE(empty->m_Ptr, nullptr);
    // Refers into the native curve that keyed owns, so it must not be used after the first
    // Finalize below.
    const auto& native = *static_cast<::AnimationCurve*>(keyed->m_Ptr);
    ASSERT_EQ(native.GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(native.GetKeys()[size_t(i)].time, float(i));
        EXPECT_EQ(native.GetKeys()[size_t(i)].value, 10.0f * float(i)) << "a key moves whole";
        EXPECT_EQ(native.GetKeys()[size_t(i)].outSlope, -0.5f);
    }
    EXPECT_EQ(native.GetPreInfinity(), kWrapClamp);
    EXPECT_EQ(native.GetPostInfinity(), kWrapClamp);
    EXPECT_EQ(static_cast<::AnimationCurve*>(empty->m_Ptr)->GetKeyCount(), 0);

    // Finalization frees the native curve; a second one finds nothing.
    keyed->Finalize();
    EXPECT_EQ(keyed->m_Ptr, nullptr);
    keyed->Finalize();
    empty->Finalize();
}
TEST_F(AnimatorApi, BoneRecordsMarshalTheirNamesAsNativeStringsAndTheRestUnchanged)
{
    const CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    EXPECT_EQ(common.skeletonBone, Moxtar::TypeOf<SkeletonBone>());
    EXPECT_EQ(common.humanBone, Moxtar::TypeOf<HumanBone>());

    const SkeletonBone skeleton{Moxtar::NewString(u"H\u00fcfte"), {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 2}, 5};
    SkeletonBone::Marshalled skeletonNative = skeleton.ToNative();
    ASSERT_NE(skeletonNative.name, nullptr);
    // The u-umlaut becomes the two UTF-8 bytes C3 BC. The literal is split since a hex escape
    // takes in every hex digit after it, and the f of "fte" would be one.
    EXPECT_STREQ(skeletonNative.name, "H\xc3\xbc"
                                      "fte");
    EXPECT_EQ(skeletonNative.position.z, 3.0f);
    EXPECT_EQ(skeletonNative.rotation.w, 1.0f);
    EXPECT_EQ(skeletonNative.scale.z, 2.0f);
    EXPECT_EQ(skeletonNative.flags, 5);
    // FreeNative takes the record by reference and resets the name, so no pointer to the freed
    // string stays behind.
    SkeletonBone::FreeNative(skeletonNative);
    EXPECT_EQ(skeletonNative.name, nullptr);

    HumanBone human{};
    human.set_boneName(u"Pelvis"_s);
    human.m_Limit = {{-1, -2, -3}, {1, 2, 3}, {0, 0.5f, 0}, 0.25f, 1};
    HumanBone::Marshalled humanNative = human.ToNative();
    EXPECT_STREQ(humanNative.boneName, "Pelvis");
    EXPECT_EQ(humanNative.humanName, nullptr) << "a null name stays null";
    // The limit is compared as one block of bytes, so a change to any of its fields is noticed
    // without a check per field.
    EXPECT_EQ(std::memcmp(&humanNative.limit, &human.m_Limit, sizeof human.m_Limit), 0);
    HumanBone::FreeNative(humanNative);
}
} // namespace
} // namespace ScriptingTests
