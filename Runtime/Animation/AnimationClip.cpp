/*
 * Answers the clip's duration, speed and human-motion queries, tells its users when it is loaded,
 * renamed or deleted, and fires the events a time step crosses. The compiled constant is a bare
 * pointer into the clip's arena: it is built there, handed over through SetMuscleClip, and lost
 * when ClearMuscleClip resets the arena. FireEvents relies on the events lying in time order. The
 * two free functions turn the rotation curves into compressed records and back, matched by index.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <cmath>
#include <cstring>

namespace
{
// Key times below this are negative for the compressed form, which keeps none.
constexpr float kNegativeKeyTime = -0.00001f;
} // namespace

AnimationClip::AnimationClip(MemoryLabel label) : Motion(label) {}

AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
}

void AnimationClip::CleanupBeforeDelete()
{
    // Sent before the base call, which unlinks the users; afterwards none would be left to hear
    // it.
    NotifyUsers(kOnDidDeleteMotion);
    Motion::CleanupBeforeDelete();
}

void AnimationClip::AwakeAfterLoad(int)
{
    NotifyUsers(kOnDidModifyMotion);
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base call, because afterwards the stored name would already equal the
    // new one.
    const bool changed = strcmp(GetName(), name) != 0;
    Motion::SetName(name);
    if (changed)
        NotifyUsers(kOnDidModifyMotion);
}

float AnimationClip::GetAverageDuration() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const motrix::float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    // A speed of (3, 0, 4) with an angular speed of 2 has length 5 and turn 1, giving 5 * (1 + 1)
    // = 10. Squaring makes the direction of the turn irrelevant.
    const double turn = double(GetAverageAngularSpeed()) * 0.5;
    return float(double(length) * (1.0 + turn * turn));
}

bool AnimationClip::IsHumanMotion() const
{
    // The curves are searched before the null check, so a clip whose constant has not been built
    // yet can still answer true.
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID == ClassID::Animator &&
            motrix::GetClipMuscleValueSlot(motrix::HashName(curve.attribute.c_str())) >= motrix::kGoalSlotStart)
            return true;
    }
    if (m_MuscleClip == nullptr)
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == ClassID::Animator)
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

dynamic_array<InstanceID> AnimationClip::GetClipList(const AnimationClip* clip)
{
    dynamic_array<InstanceID> list(kMemDynamicArray);
    list.push_back(clip != nullptr ? clip->GetInstanceID() : 0);
    return list;
}

void AnimationClip::ClearMuscleClip()
{
    // The pointer is cleared along with the arena, since Reset frees the memory it points into.
    m_MuscleClip = nullptr;
    m_Arena.Reset();
}

void AnimationClip::SetMuscleClip(motrix::ClipMuscleConstant* constant, uint32_t size)
{
    // Keeps the pointer itself and copies nothing, so the constant lasts only until the arena is
    // next reset.
    m_MuscleClip = constant;
    m_MuscleClipSize = size;
}

void AnimationClip::FireEvents(Component& target, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo,
                               bool reversed, float previousTime, float currentTime)
{
    if (previousTime == currentTime)
        return;
    // The count is taken once; the array is read again after every handler.
    const size_t count = m_Events.size();
    auto fire = [&](size_t i) { FireAnimationEvent(m_Events[i], target, nullptr, stateInfo, clipInfo); };
    auto timeAt = [&](size_t i) { return m_Events[i].time; };
    if (!reversed && previousTime < currentTime)
    {
        // From 0.2 to 0.5, events at 0.3 and 0.5 fire and one at 0.2 does not. The walk ends at
        // the first event past currentTime, and the size is tested again at each step because a
        // handler may shorten the array.
        for (size_t i = 0; i < count && i < m_Events.size() && timeAt(i) <= currentTime; ++i)
        {
            if (timeAt(i) > previousTime)
                fire(i);
        }
    }
    else if (!reversed)
    {
        // A forward step to a smaller time means the clip wrapped: from 0.9 to 0.1, the events
        // after 0.9 fire here, and the next loop starts over at the first event.
        for (size_t i = 0; i < count && i < m_Events.size(); ++i)
        {
            if (timeAt(i) > previousTime)
                fire(i);
        }
        for (size_t i = 0; i < count && i < m_Events.size() && timeAt(i) < currentTime; ++i)
            fire(i);
    }
    else if (previousTime > currentTime)
    {
        // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0
        // and an empty array is never entered.
        for (size_t i = count; i-- > 0;)
        {
            // If a handler removed events, the highest indexes no longer exist; they are skipped
            // until the walk reaches those that do.
            if (i >= m_Events.size())
                continue;
            const float time = timeAt(i);
            if (time < previousTime && time >= currentTime)
                fire(i);
            if (time <= currentTime)
                break;
        }
    }
    else
    {
        for (size_t i = count; i-- > 0;)
        {
            if (i < m_Events.size() && timeAt(i) < previousTime)
                fire(i);
        }
        for (size_t i = count; i-- > 0;)
        {
            if (i < m_Events.size() && timeAt(i) > currentTime)
                fire(i);
        }
    }
}

void CompressRotationCurves(AnimationClip& clip, dynamic_array<CompressedAnimationCurve>& records)
{
    dynamic_array<QuaternionCurve>& curves = clip.GetRotationCurves();
    records.resize(curves.size());
    bool examined = false;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const AnimationCurveQuat& curve = curves[i].curve;
        // Only a curve's first key is tested, which is enough while keys are in time order. The
        // flag is set at the first hit, so one call logs at most once.
        if (!examined && curve.GetKeyCount() != 0 && curve.GetKeys()[0].time < kNegativeKeyTime)
        {
            examined = true;
            const EngineString message =
                Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, "
                       "as negative time keys are not supported in compressed animation clips!",
                       clip.GetName());
            ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, clip.GetInstanceID());
        }
        records[i].Compress(curve, curves[i].path.c_str());
    }
}

void DecompressRotationCurves(AnimationClip& clip, const dynamic_array<CompressedAnimationCurve>& records)
{
    dynamic_array<QuaternionCurve>& curves = clip.GetRotationCurves();
    // Clearing before the resize gives fresh elements, so no old keys or paths carry over.
    curves.clear();
    curves.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].Decompress(curves[i].curve);
        curves[i].path = records[i].m_Path.c_str();
    }
}
