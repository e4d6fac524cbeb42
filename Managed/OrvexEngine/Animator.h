#pragma once

// The Animator component's parameters, playback and state queries, the
// records of an Animator's states and transitions, the event object that
// animation hands to script methods, animation curves, and the skeleton and
// human bone records.

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/TrackedNativeReference.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Platform/Moxtar/NativeString.h"

#include <cstdint>

namespace OrvexEngine
{
// The state an Animator layer is in, as the native fills it.
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;

    // The short name, the path or the full path of the state.
    bool IsName(System::String* name) const;
    bool IsTag(System::String* tag) const;
    int32_t get_nameHash() const { return m_Name; }
    int32_t get_pathHash() const { return m_Path; }
    int32_t get_fullPathHash() const { return m_FullPath; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    float get_length() const { return m_Length; }
    float get_speed() const { return m_Speed; }
    float get_speedMultiplier() const { return m_SpeedMultiplier; }
    int32_t get_tagHash() const { return m_Tag; }
    bool get_loop() const { return m_Loop != 0; }
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine words, as the native writes them");

// A transition an Animator layer is in.
struct AnimatorTransitionInfo
{
    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    int32_t m_TransitionType;

    static constexpr int32_t kEntryTransitionBit = 1 << 1;
    static constexpr int32_t kExitTransitionBit = 1 << 2;

    // The record as native code holds it: the same words, the any-state flag
    // a byte that may hold any value. It crosses to native code unchanged and
    // comes back with the flag stored as 0 or 1.
    struct Marshalled
    {
        int32_t fullPath;
        int32_t userName;
        int32_t name;
        float normalizedTime;
        uint8_t anyState;
        int32_t transitionType;
    };
    Marshalled ToNative() const
    {
        return {m_FullPath, m_UserName, m_Name, m_NormalizedTime, m_AnyState, m_TransitionType};
    }
    static AnimatorTransitionInfo FromNative(const Marshalled& native)
    {
        return {native.fullPath,       native.userName,      native.name,
                native.normalizedTime, native.anyState != 0, native.transitionType};
    }

    bool IsName(System::String* name) const;
    bool IsUserName(System::String* name) const;
    int32_t get_fullPathHash() const { return m_FullPath; }
    int32_t get_nameHash() const { return m_Name; }
    int32_t get_userNameHash() const { return m_UserName; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    bool get_anyState() const { return m_AnyState; }
    bool get_entry() const { return (m_TransitionType & kEntryTransitionBit) != 0; }
    bool get_exit() const { return (m_TransitionType & kExitTransitionBit) != 0; }
};
static_assert(sizeof(AnimatorTransitionInfo) == 24, "six words, as the native writes them");

// A clip playing in a state, and its weight there.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID;
    float m_Weight;

    float get_weight() const { return m_Weight; }
};

class RuntimeAnimatorController : public Object
{
};

// A legacy animation's state, the sender of the events it fires.
class AnimationState : public TrackedNativeReference
{
};

class Animator : public Behaviour
{
public:
    static int32_t StringToHash(System::String* name);
    void SetBool(System::String* name, bool value);
    void SetTrigger(System::String* name);
    void ResetTrigger(System::String* name);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
    void set_speed(float value);
    // Layer -1 is the first layer that holds the state.
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    // On any layer, from where the state is now.
    void Play(int32_t stateNameHash);
    RuntimeAnimatorController* get_runtimeAnimatorController();
    void Rebind();
};

// What a method that an animation event calls receives. The animation
// subsystem fills the fields in this order.
class AnimationEvent : public System::Object
{
public:
    enum Source : int32_t
    {
        kSourceNone = 0,
        kSourceLegacy = 1,
        kSourceAnimator = 2,
    };

    void _ctor();
    int32_t GetHashCode() override;

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    System::String* get_functionName() { return m_FunctionName; }
    void set_functionName(System::String* value) { m_FunctionName = value; }
    System::String* get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(System::String* value) { m_StringParameter = value; }
    [[deprecated("Use stringParameter instead")]] System::String* get_data() { return m_StringParameter; }
    [[deprecated("Use stringParameter instead")]] void set_data(System::String* value) { m_StringParameter = value; }
    Object* get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(Object* value) { m_ObjectReferenceParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(int32_t value) { m_IntParameter = value; }
    int32_t get_messageOptions() { return m_MessageOptions; }
    void set_messageOptions(int32_t value) { m_MessageOptions = value; }
    bool get_isFiredByLegacy() { return m_Source == kSourceLegacy; }
    bool get_isFiredByAnimator() { return m_Source == kSourceAnimator; }
    // Each logs an error first when the event came from the other source;
    // the stored value is returned either way.
    AnimationState* get_animationState();
    AnimatorStateInfo get_animatorStateInfo();
    AnimatorClipInfo get_animatorClipInfo();

    float m_Time;
    System::String* m_FunctionName;
    System::String* m_StringParameter;
    Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source;
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;
};

struct Keyframe
{
    float m_Time;
    float m_Value;
    float m_InTangent;
    float m_OutTangent;

    void _ctor(float time, float value) { *this = {time, value, 0.0f, 0.0f}; }
    void _ctor(float time, float value, float inTangent, float outTangent)
    {
        *this = {time, value, inTangent, outTangent};
    }
    float get_time() const { return m_Time; }
    void set_time(float value) { m_Time = value; }
    float get_value() const { return m_Value; }
    void set_value(float value) { m_Value = value; }
    float get_inTangent() const { return m_InTangent; }
    void set_inTangent(float value) { m_InTangent = value; }
    float get_outTangent() const { return m_OutTangent; }
    void set_outTangent(float value) { m_OutTangent = value; }
};

// A handle to a native curve, which it owns from construction to
// finalization.
class AnimationCurve : public System::Object
{
public:
    void _ctor(Moxtar::Array<Keyframe>* keys) { Init(keys); }
    void _ctor() { Init(nullptr); }
    void Finalize() override;

    void* m_Ptr;

private:
    void Init(Moxtar::Array<Keyframe>* keys);
    void Cleanup();
};

// A bone of a skeleton description: its name and its local pose. No native
// of the engine takes or returns it; its marshalled form is what one would
// read.
struct SkeletonBone
{
    // The name as a native string made for one call, the rest unchanged.
    struct Marshalled
    {
        char* name;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        int32_t flags;
    };
    Marshalled ToNative() const
    {
        return {Moxtar::AllocateNativeString(m_Name), m_Position, m_Rotation, m_Scale, m_Flags};
    }
    static void FreeNative(Marshalled& native)
    {
        Moxtar::FreeNativeString(native.name);
        native.name = nullptr;
    }

    System::String* m_Name;
    Vector3 m_Position;
    Quaternion m_Rotation;
    Vector3 m_Scale;
    // Carried unchanged: nothing in the engine reads it.
    int32_t m_Flags;
};

// The range a human bone's muscles may move in.
struct HumanBoneLimit
{
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    int32_t m_UseDefaults;
};
static_assert(sizeof(HumanBoneLimit) == 44, "eleven words, as a native reads them");

// Which skeleton bone plays which human bone, and its limit. Like the
// skeleton bone, it only has a marshalled form.
struct HumanBone
{
    // Both names as native strings made for one call, the limit unchanged.
    struct Marshalled
    {
        char* boneName;
        char* humanName;
        HumanBoneLimit limit;
    };
    Marshalled ToNative() const
    {
        return {Moxtar::AllocateNativeString(m_BoneName), Moxtar::AllocateNativeString(m_HumanName), m_Limit};
    }
    static void FreeNative(Marshalled& native)
    {
        Moxtar::FreeNativeString(native.boneName);
        Moxtar::FreeNativeString(native.humanName);
        native.boneName = nullptr;
        native.humanName = nullptr;
    }

    System::String* get_boneName() const { return m_BoneName; }
    void set_boneName(System::String* value) { m_BoneName = value; }
    System::String* get_humanName() const { return m_HumanName; }
    void set_humanName(System::String* value) { m_HumanName = value; }

    System::String* m_BoneName;
    System::String* m_HumanName;
    HumanBoneLimit m_Limit;
};
} // namespace OrvexEngine
