/*
 * Gives scripts their native calls for animators and animation curves. An animator call turns the
 * script object into the native Animator, raising if there is none, and forwards to it; the
 * setters that take a parameter name hash it, set by hash and report a failure under the readable
 * name. A curve is held differently: its native pointer sits in the script object itself, filled
 * by AnimationCurve_Init and emptied by AnimationCurve_Cleanup. The two registration functions at
 * the end bind the calls to their script names and have to run before a script uses them.
 */
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

#include <algorithm>
#include <compare>
#include <new>
#include <string>

namespace
{
Animator& AnimatorOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Animator>(self);
}

// The name's UTF-8 text; a null string is the empty name.
std::string ParameterName(ScriptString* name)
{
    return ScriptStringRefIsNull(&name) ? std::string() : ScriptStringRefToUTF8(&name);
}

// The setters see just a hash, which cannot be turned back into a name, so the text travels along
// for the message. A result of kParameterDone reports nothing.
void ReportUnlessSet(const Animator& animator, int result, const std::string& name)
{
    if (result != kParameterDone)
        animator.ReportParameterError(result, name.c_str());
}

void Animator_Play(ScriptObject* self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    AnimatorOf(self).Play(stateNameHash, layer, normalizedTime);
}

void Animator_set_speed(ScriptObject* self, float speed)
{
    AnimatorOf(self).SetSpeed(speed);
}

AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(ScriptObject* self, int32_t layer)
{
    return AnimatorOf(self).GetCurrentAnimatorStateInfo(layer);
}

// An animator without a controller answers null to the script instead of raising.
ScriptObject* Animator_get_runtimeAnimatorController(ScriptObject* self)
{
    RuntimeAnimatorController* controller = AnimatorOf(self).GetRuntimeAnimatorController();
    return controller != nullptr ? GetOrCreateScriptObject(controller) : nullptr;
}

// A null string answers 0 without being hashed, whereas the string setters below treat a null name
// as an empty one and hash that.
int32_t Animator_StringToHash(ScriptString* name)
{
    if (ScriptStringRefIsNull(&name))
        return 0;
    return Animator::StringToHash(ScriptStringRefToUTF8(&name).c_str());
}

void Animator_SetBoolString(ScriptObject* self, ScriptString* name, bool value)
{
    Animator& animator = AnimatorOf(self);
    const std::string text = ParameterName(name);
    ReportUnlessSet(animator, animator.SetBoolID(Animator::StringToHash(text.c_str()), value), text);
}

void Animator_SetTriggerString(ScriptObject* self, ScriptString* name)
{
    Animator& animator = AnimatorOf(self);
    const std::string text = ParameterName(name);
    ReportUnlessSet(animator, animator.SetTriggerID(Animator::StringToHash(text.c_str())), text);
}

void Animator_ResetTriggerString(ScriptObject* self, ScriptString* name)
{
    Animator& animator = AnimatorOf(self);
    const std::string text = ParameterName(name);
    ReportUnlessSet(animator, animator.ResetTriggerID(Animator::StringToHash(text.c_str())), text);
}

void Animator_Rebind(ScriptObject* self)
{
    AnimatorOf(self).Rebind();
}

// The script's Keyframe is the native key, word for word.
static_assert(sizeof(Keyframe) == 16, "a script keyframe is four floats");

// Answers the pointer field itself by reference, so that a caller can store a new curve in it or
// clear it. Both callers rule out a null script object first.
AnimationCurve*& NativeCurveOf(ScriptObject* curve)
{
    return NativeRecordOf<AnimationCurve>(curve);
}

// Builds the native curve from the script's keys. A null or empty array adds no keys. Otherwise
// the keys are copied and sorted by time, so times 2, 0, 1 are stored as 0, 1, 2; std::sort
// promises no particular order among keys with equal times.
void AnimationCurve_Init(ScriptObject* self, ScriptArray* keys)
{
    // The curve lives in the script object's pointer field: without the
    // object there is nowhere to keep it.
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    AnimationCurve*& curve = NativeCurveOf(self);
    // Plain storage: the curve belongs to the script object, not to an asset.
    static_assert(alignof(AnimationCurve) <= 16, "global storage is 16-byte aligned");
    // Storage and construction are separate steps, which AnimationCurve_Cleanup undoes in reverse:
    // destructor first, then GlobalOperatorDelete. A change of allocator has to be made in both
    // places.
    curve = new (GlobalOperatorNew(sizeof(AnimationCurve))) AnimationCurve();
    if (keys == nullptr)
        return;
    const int32_t count = ScriptArrayLength(keys);
    dynamic_array<Keyframe>& stored = curve->GetKeys();
    // An empty array has no element 0 whose address could be taken. Otherwise the script array is
    // read directly as native keys, which the size assertion above permits: three keys are 48
    // bytes in a row.
    if (count > 0)
    {
        const auto* first = static_cast<const Keyframe*>(ScriptArrayElementAddress(keys, 0, sizeof(Keyframe)));
        stored.assign(first, first + count);
    }
    curve->InvalidateCache();
    // A total order, so that keys with a NaN time still sort.
    std::sort(stored.begin(), stored.end(),
              [](const Keyframe& a, const Keyframe& b) { return std::strong_order(a.time, b.time) < 0; });
    // The sort moved keys through the reference, behind the curve's back, so whatever it caches
    // from them is dropped once more.
    curve->InvalidateCache();
}

void AnimationCurve_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    AnimationCurve*& curve = NativeCurveOf(self);
    if (curve == nullptr)
        return;
    curve->~AnimationCurve();
    GlobalOperatorDelete(curve);
    // A second clean-up of the same object finds nothing to free.
    curve = nullptr;
}
} // namespace

void RegisterAnimatorBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Animator::Play", &Animator_Play},
        {"OrvexEngine.Animator::set_speed", &Animator_set_speed},
        {"OrvexEngine.Animator::GetCurrentAnimatorStateInfo", &Animator_GetCurrentAnimatorStateInfo},
        {"OrvexEngine.Animator::get_runtimeAnimatorController", &Animator_get_runtimeAnimatorController},
        {"OrvexEngine.Animator::StringToHash", &Animator_StringToHash},
        {"OrvexEngine.Animator::SetBoolString", &Animator_SetBoolString},
        {"OrvexEngine.Animator::SetTriggerString", &Animator_SetTriggerString},
        {"OrvexEngine.Animator::ResetTriggerString", &Animator_ResetTriggerString},
        {"OrvexEngine.Animator::Rebind", &Animator_Rebind},
    });
}

void RegisterAnimationCurveBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.AnimationCurve::Init", &AnimationCurve_Init},
        {"OrvexEngine.AnimationCurve::Cleanup", &AnimationCurve_Cleanup},
    });
}
