/*
 * Implements the script-side animation types. Animator and AnimationCurve hand their work to
 * native functions, passing the object itself as the first argument, while name queries on states
 * and transitions are answered here by comparing hashes. An AnimationEvent carries data to a
 * script method together with a source tag that tells which of its legacy or Animator members
 * apply. An AnimationCurve owns a native curve from Init until its finalizer runs Cleanup. The
 * tables at the end register the types and their fields under script names.
 */
#include "Managed/OrvexEngine/Animator.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

#include <limits>

namespace OrvexEngine
{
bool AnimatorStateInfo::IsName(System::String* name) const
{
    // The state keeps hashes, not text, so the name is hashed once and compared with all three
    // forms. Two names with the same hash cannot be told apart.
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

bool AnimatorStateInfo::IsTag(System::String* tag) const
{
    return Animator::StringToHash(tag) == m_Tag;
}

bool AnimatorTransitionInfo::IsName(System::String* name) const
{
    // A match on the user name does not count here; IsUserName tests that one separately.
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_Name || hash == m_FullPath;
}

bool AnimatorTransitionInfo::IsUserName(System::String* name) const
{
    return Animator::StringToHash(name) == m_UserName;
}

int32_t Animator::StringToHash(System::String* name)
{
    // Static, so no object precedes the string, unlike the instance calls below. The hashes stored
    // in state and transition records are compared with this function's results, so both must come
    // from the same algorithm.
    return InternalCall<"OrvexEngine.Animator::StringToHash(System.String)", int32_t(System::String*)>()(name);
}

void Animator::SetBool(System::String* name, bool value)
{
    // The native's name ends in String because the parameter is passed as text, not as a hash; the
    // lookup string has to keep that suffix although the C++ method lacks it.
    InternalCall<"OrvexEngine.Animator::SetBoolString(System.String,System.Boolean)",
                 void(Animator*, System::String*, bool)>()(this, name, value);
}

void Animator::SetTrigger(System::String* name)
{
    InternalCall<"OrvexEngine.Animator::SetTriggerString(System.String)", void(Animator*, System::String*)>()(this,
                                                                                                              name);
}

void Animator::ResetTrigger(System::String* name)
{
    InternalCall<"OrvexEngine.Animator::ResetTriggerString(System.String)", void(Animator*, System::String*)>()(this,
                                                                                                                name);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layerIndex)
{
    // The native returns the whole record by value, so its layout must match field for field; the
    // header pins it at 36 bytes, nine words of 4.
    return InternalCall<"OrvexEngine.Animator::GetCurrentAnimatorStateInfo(System.Int32)",
                        AnimatorStateInfo(Animator*, int32_t)>()(this, layerIndex);
}

void Animator::set_speed(float value)
{
    InternalCall<"OrvexEngine.Animator::set_speed(System.Single)", void(Animator*, float)>()(this, value);
}

void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    // Takes a hash, as StringToHash returns, not the state's text.
    InternalCall<"OrvexEngine.Animator::Play(System.Int32,System.Int32,System.Single)",
                 void(Animator*, int32_t, int32_t, float)>()(this, stateNameHash, layer, normalizedTime);
}

void Animator::Play(int32_t stateNameHash)
{
    // Negative infinity stands for no start time given. Passing 0 instead would name the beginning
    // of the state and restart it.
    Play(stateNameHash, -1, -std::numeric_limits<float>::infinity());
}

RuntimeAnimatorController* Animator::get_runtimeAnimatorController()
{
    return InternalCall<"OrvexEngine.Animator::get_runtimeAnimatorController()",
                        RuntimeAnimatorController*(Animator*)>()(this);
}

void Animator::Rebind()
{
    InternalCall<"OrvexEngine.Animator::Rebind()", void(Animator*)>()(this);
}

void AnimationEvent::_ctor()
{
    // Both strings start as real objects, not null; GetHashCode relies on that, since it rejects a
    // null function name.
    m_FunctionName = u""_s;
    m_StringParameter = u""_s;
}

int32_t AnimationEvent::GetHashCode()
{
    // Script integers wrap on overflow; the sum is taken unsigned for that.
    const uint32_t name = uint32_t(Moxtar::NotNull(m_FunctionName)->GetHashCode());
    // Name hash 2 and time hash 5 give 2 * 33 + 5 = 71. Name hash 2147483647 with time hash 0
    // gives 70866960351, which wraps to 2147483615. Only the name and time take part, so events
    // that differ elsewhere share a hash, and changing either field changes the hash of an event
    // already used as a key.
    return int32_t(name * 33u + uint32_t(Values::FloatHash(m_Time)));
}

AnimationState* AnimationEvent::get_animationState()
{
    // An event whose source is still kSourceNone fails this test and the Animator one, so all
    // three getters log for it.
    if (!get_isFiredByLegacy())
        Debug::LogError(u"AnimationEvent.animationState is only set when a legacy animation fired the event"_s);
    return m_StateSender;
}

AnimatorStateInfo AnimationEvent::get_animatorStateInfo()
{
    // Logging does not stop the call: the caller gets a copy of whatever the record holds, so it
    // should check get_isFiredByAnimator first.
    if (!get_isFiredByAnimator())
        Debug::LogError(u"AnimationEvent.animatorStateInfo is only set when an Animator fired the event"_s);
    return m_AnimatorStateInfo;
}

AnimatorClipInfo AnimationEvent::get_animatorClipInfo()
{
    if (!get_isFiredByAnimator())
        Debug::LogError(u"AnimationEvent.animatorClipInfo is only set when an Animator fired the event"_s);
    return m_AnimatorClipInfo;
}

void AnimationCurve::Init(Moxtar::Array<Keyframe>* keys)
{
    // Both constructors end here, the parameterless one with null keys, so null is an ordinary
    // argument for this call.
    InternalCall<"OrvexEngine.AnimationCurve::Init(OrvexEngine.Keyframe[])",
                 void(AnimationCurve*, Moxtar::Array<Keyframe>*)>()(this, keys);
}

void AnimationCurve::Cleanup()
{
    InternalCall<"OrvexEngine.AnimationCurve::Cleanup()", void(AnimationCurve*)>()(this);
}

void AnimationCurve::Finalize()
{
    // This is the only caller of Cleanup, so the native curve lives exactly as long as the script
    // object goes unfinalized. Calling Cleanup earlier as well would release the curve twice.
    System::FinalizeAfter(this, [this] { Cleanup(); });
}

namespace
{
// Each string must stay paired with its own member. Swapping two of the int32_t hashes, such as
// m_Name and m_Path, would still compile and give scripts the wrong values.
const auto s_AnimatorStateInfo =
    Moxtar::ClassBuilder<AnimatorStateInfo>("OrvexEngine.dll", "OrvexEngine", "AnimatorStateInfo")
        .Field("m_Name", &AnimatorStateInfo::m_Name)
        .Field("m_Path", &AnimatorStateInfo::m_Path)
        .Field("m_FullPath", &AnimatorStateInfo::m_FullPath)
        .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime)
        .Field("m_Length", &AnimatorStateInfo::m_Length)
        .Field("m_Speed", &AnimatorStateInfo::m_Speed)
        .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier)
        .Field("m_Tag", &AnimatorStateInfo::m_Tag)
        .Field("m_Loop", &AnimatorStateInfo::m_Loop);
// m_AnyState is one byte at offset 16, followed by three of padding, so m_TransitionType sits at
// 20 and the record takes 24 bytes.
const auto s_AnimatorTransitionInfo =
    Moxtar::ClassBuilder<AnimatorTransitionInfo>("OrvexEngine.dll", "OrvexEngine", "AnimatorTransitionInfo")
        .Field("m_FullPath", &AnimatorTransitionInfo::m_FullPath)
        .Field("m_UserName", &AnimatorTransitionInfo::m_UserName)
        .Field("m_Name", &AnimatorTransitionInfo::m_Name)
        .Field("m_NormalizedTime", &AnimatorTransitionInfo::m_NormalizedTime)
        .Field("m_AnyState", &AnimatorTransitionInfo::m_AnyState)
        .Field("m_TransitionType", &AnimatorTransitionInfo::m_TransitionType);
const auto s_AnimatorClipInfo =
    Moxtar::ClassBuilder<AnimatorClipInfo>("OrvexEngine.dll", "OrvexEngine", "AnimatorClipInfo")
        .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight);
const auto s_RuntimeAnimatorController =
    Moxtar::ClassBuilder<RuntimeAnimatorController>("OrvexEngine.dll", "OrvexEngine", "RuntimeAnimatorController")
        .Parent<Object>();
const auto s_AnimationState = Moxtar::ClassBuilder<AnimationState>("OrvexEngine.dll", "OrvexEngine", "AnimationState")
                                  .Parent<TrackedNativeReference>();
// No fields are listed because the class declares none; its methods reach the native side through
// the object.
const auto s_Animator =
    Moxtar::ClassBuilder<Animator>("OrvexEngine.dll", "OrvexEngine", "Animator").Parent<Behaviour>();
// The fields follow the declaration order in the header, which is the order the animation
// subsystem fills them in; a new field must not be slipped in between.
const auto s_AnimationEvent = Moxtar::ClassBuilder<AnimationEvent>("OrvexEngine.dll", "OrvexEngine", "AnimationEvent")
                                  .Constructor<&AnimationEvent::_ctor>()
                                  .Field("m_Time", &AnimationEvent::m_Time)
                                  .Field("m_FunctionName", &AnimationEvent::m_FunctionName)
                                  .Field("m_StringParameter", &AnimationEvent::m_StringParameter)
                                  .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter)
                                  .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter)
                                  .Field("m_IntParameter", &AnimationEvent::m_IntParameter)
                                  .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions)
                                  .Field("m_Source", &AnimationEvent::m_Source)
                                  .Field("m_StateSender", &AnimationEvent::m_StateSender)
                                  .Field("m_AnimatorStateInfo", &AnimationEvent::m_AnimatorStateInfo)
                                  .Field("m_AnimatorClipInfo", &AnimationEvent::m_AnimatorClipInfo);
const auto s_Keyframe = Moxtar::ClassBuilder<Keyframe>("OrvexEngine.dll", "OrvexEngine", "Keyframe")
                            .Field("m_Time", &Keyframe::m_Time)
                            .Field("m_Value", &Keyframe::m_Value)
                            .Field("m_InTangent", &Keyframe::m_InTangent)
                            .Field("m_OutTangent", &Keyframe::m_OutTangent);
const auto s_AnimationCurve = Moxtar::ClassBuilder<AnimationCurve>("OrvexEngine.dll", "OrvexEngine", "AnimationCurve")
                                  .Field("m_Ptr", &AnimationCurve::m_Ptr, Moxtar::kFieldPrivate);
const auto s_SkeletonBone = Moxtar::ClassBuilder<SkeletonBone>("OrvexEngine.dll", "OrvexEngine", "SkeletonBone")
                                .Field("m_Name", &SkeletonBone::m_Name)
                                .Field("m_Position", &SkeletonBone::m_Position)
                                .Field("m_Rotation", &SkeletonBone::m_Rotation)
                                .Field("m_Scale", &SkeletonBone::m_Scale)
                                .Field("m_Flags", &SkeletonBone::m_Flags);
// Three vectors of 12 bytes and two words of 4 make the 44 bytes the header asserts.
const auto s_HumanBoneLimit = Moxtar::ClassBuilder<HumanBoneLimit>("OrvexEngine.dll", "OrvexEngine", "HumanBoneLimit")
                                  .Field("m_Min", &HumanBoneLimit::m_Min)
                                  .Field("m_Max", &HumanBoneLimit::m_Max)
                                  .Field("m_Center", &HumanBoneLimit::m_Center)
                                  .Field("m_AxisLength", &HumanBoneLimit::m_AxisLength)
                                  .Field("m_UseDefaults", &HumanBoneLimit::m_UseDefaults);
// The limit is embedded by value, so a change to HumanBoneLimit also changes this record's size.
const auto s_HumanBone = Moxtar::ClassBuilder<HumanBone>("OrvexEngine.dll", "OrvexEngine", "HumanBone")
                             .Field("m_BoneName", &HumanBone::m_BoneName)
                             .Field("m_HumanName", &HumanBone::m_HumanName)
                             .Field("m_Limit", &HumanBone::m_Limit);
} // namespace
} // namespace OrvexEngine
