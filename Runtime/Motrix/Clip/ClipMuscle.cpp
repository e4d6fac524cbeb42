/*
 * Turns the fixed list of clip muscle slots into a lookup from hashed name to slot number, and
 * reads transforms and humanoid poses through those slots. A slot leads through the constant's
 * m_IndexArray to a curve number, and a small callable then supplies that curve's value. The
 * callable is what differs between the readers: one evaluates the curve at a time, one takes it
 * from an already evaluated array, others take the start or stop value of the curve's delta. The
 * clip time comes from ComputeClipTime, which stands apart from the slots and touches no shared
 * state.
 */
#include "Runtime/Motrix/Clip/ClipMuscle.h"

#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace motrix
{
namespace
{
constexpr int kSlotNameSize = 128;
// The bones of the four goals: left foot, right foot, left hand, right hand.
constexpr int kGoalBones[kHumanGoalCount] = {5, 6, 17, 18};
constexpr const char* kAxes[4] = {".x", ".y", ".z", ".w"};

struct SlotID
{
    int32_t slot;
    uint32_t id;
};

// The slot names in slot order and their IDs sorted by ID.
struct ClipMuscleValueTable
{
    char names[kClipMuscleValueCount][kSlotNameSize];
    SlotID ids[kClipMuscleValueCount];

    ClipMuscleValueTable()
    {
        // The order of the add calls below is the slot numbering, so it has to agree with the
        // k...Start constants: 14 values for motion and root, 28 for the goals (42), 52 muscles
        // (94), twice 20 finger muscles (134) and 21 offsets (155).
        int slot = 0;
        // Names longer than the slot keep their first 127 characters.
        auto add = [&](const char* a, const char* b, const char* c, const char* d) {
            snprintf(names[slot++], kSlotNameSize, "%s%s%s%s", a, b, c, d);
        };
        for (const char* part : {"Motion", "Root"})
        {
            for (int k = 0; k < 3; ++k)
                add(part, "T", kAxes[k], "");
            for (int k = 0; k < 4; ++k)
                add(part, "Q", kAxes[k], "");
        }
        for (int bone : kGoalBones)
        {
            for (int k = 0; k < 3; ++k)
                add(BoneName(bone), "T", kAxes[k], "");
            for (int k = 0; k < 4; ++k)
                add(BoneName(bone), "Q", kAxes[k], "");
        }
        for (int muscle = 0; muscle < kHumanMuscleCount; ++muscle)
            add(MuscleName(muscle), "", "", "");
        for (const char* hand : {"LeftHand.", "RightHand."})
        {
            for (int finger = 0; finger < 5; ++finger)
            {
                for (int dof = 0; dof < 4; ++dof)
                    add(hand, FingerName(finger), ".", FingerDoFName(dof));
            }
        }
        for (int k = 0; k < kHumanTDoFCount; ++k)
        {
            for (int axis = 0; axis < 3; ++axis)
                add(BoneName(TDoFBoneIndex(k)), "TDOF", kAxes[axis], "");
        }
        for (int s = 0; s < kClipMuscleValueCount; ++s)
            ids[s] = {s, HashName(names[s])};
        // GetClipMuscleValueSlot searches by halves and needs ascending IDs; each entry carries
        // its slot because sorting breaks the link between position and slot.
        std::sort(ids, ids + kClipMuscleValueCount, [](const SlotID& a, const SlotID& b) { return a.id < b.id; });
    }
};

// Built once, by the Animator's class initialisation at start-up and only
// read afterwards; a lookup that comes first (a tool, a test) builds it then,
// so that no caller ever reads a table of empty names.
const ClipMuscleValueTable& GetTable()
{
    // A function-local static is built by the first caller, and the language makes concurrent
    // first callers wait until it is complete.
    static const ClipMuscleValueTable table;
    return table;
}

// The value of a slot: from the values at the curve positions, else the default.
template<class ValueAt>
float SlotValue(const ClipMuscleConstant& constant, int slot, float missing, ValueAt valueAt)
{
    // The only index treated specially is -1. Any other must lie inside the array behind valueAt,
    // which IsClipMuscleConstantConsistent establishes for the curves and the deltas.
    const int32_t index = constant.m_IndexArray[slot];
    return index != -1 ? valueAt(uint32_t(index)) : missing;
}

template<class ValueAt>
xform ReadXform(const ClipMuscleConstant& constant, int firstSlot, ValueAt valueAt)
{
    auto value = [&](int offset, float missing) { return SlotValue(constant, firstSlot + offset, missing, valueAt); };
    // Starting from the identity supplies the scale, since only translation and rotation are
    // overwritten.
    xform x = XformIdentity();
    x.t = {value(0, 0.0f), value(1, 0.0f), value(2, 0.0f), 0.0f};
    // With w defaulting to 1, a transform without rotation curves becomes the identity rotation
    // instead of a zero quaternion that has no direction to normalise.
    x.q = QuatNormalize({value(3, 0.0f), value(4, 0.0f), value(5, 0.0f), value(6, 1.0f)});
    return x;
}

// Evaluates up to seven curves one by one at the same time and with the same memory. The constant
// must have its clip, as the pointer is dereferenced unchecked.
xform EvaluateXform(const ClipMuscleConstant& constant, int firstSlot, float time, ClipMemory& memory)
{
    const Clip& clip = *constant.m_Clip.Get();
    return ReadXform(constant, firstSlot, [&](uint32_t curve) { return EvaluateClipCurve(clip, time, memory, curve); });
}

xform DeltaXform(const ClipMuscleConstant& constant, int firstSlot, bool stop)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.data();
    return ReadXform(constant, firstSlot,
                     [&](uint32_t curve) { return stop ? deltas[curve].m_Stop : deltas[curve].m_Start; });
}

bool HasCurves(const ClipMuscleConstant& constant, int firstSlot)
{
    // One driven slot out of the seven is enough, so a clip that animates nothing but "RootT.y"
    // counts as having root curves.
    return std::any_of(constant.m_IndexArray + firstSlot, constant.m_IndexArray + firstSlot + 7,
                       [](int32_t index) { return index != -1; });
}

// The pose from the values of the slots.
template<class ValueAt>
void ReadHumanPose(const ClipMuscleConstant& constant, HumanPose& pose, ValueAt valueAt)
{
    auto value = [&](int slot) { return SlotValue(constant, slot, 0.0f, valueAt); };
    const xform root = ReadXform(constant, kRootTSlot, valueAt);
    pose.m_RootX = root;
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const xform goal = ReadXform(constant, kGoalSlotStart + kGoalSlotCount * g, valueAt);
        // Copies translation and rotation separately, so the goal keeps the scale the pose already
        // had, while the root above is replaced as a whole.
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = value(kMuscleSlotStart + i);
    for (int j = 0; j < kHandMuscleCount; ++j)
    {
        pose.m_LeftHandPose.m_DoFArray[j] = value(kLeftHandSlotStart + j);
        pose.m_RightHandPose.m_DoFArray[j] = value(kRightHandSlotStart + j);
    }
    for (int k = 0; k < kHumanTDoFCount; ++k)
    {
        // Three slots per offset: k = 2 starts at 134 + 6 = 140.
        const int slot = kTDoFSlotStart + 3 * k;
        pose.m_TDoFArray[k] = {value(slot), value(slot + 1), value(slot + 2), 0.0f};
    }
}
} // namespace

void InitClipMuscleValueTable()
{
    GetTable();
}

int32_t GetClipMuscleValueSlot(uint32_t id)
{
    const SlotID* ids = GetTable().ids;
    const SlotID* end = ids + kClipMuscleValueCount;
    const SlotID* found =
        std::lower_bound(ids, end, id, [](const SlotID& entry, uint32_t key) { return entry.id < key; });
    // lower_bound stops at the first ID not below the key, which may be the end or a larger ID, so
    // both are ruled out before the slot is returned.
    return found != end && found->id == id ? found->slot : -1;
}

float ComputeClipTime(bool loop, float normalizedTime, float cycleOffset, bool negative, float startTime,
                      float stopTime, float speed, float& clipLength, float& normalizedClipTime)
{
    float whole;
    // modf keeps the sign and drops whole cycles: 2.25 with an offset of 0.5 gives 0.75, and
    // exactly 1 gives 0, the start of the clip. A time of -0.25 gives -0.25, which the negative
    // flag lifts to 0.75.
    const float fraction = std::modf(normalizedTime + cycleOffset, &whole);
    // A not-a-number time stays as it is.
    const float clamped = normalizedTime < 0.0f ? 0.0f : normalizedTime;
    // The cycle offset plays no part for a clip that does not loop.
    float n = loop ? fraction : (clamped > 1.0f ? 1.0f : clamped);
    if (loop && negative)
        n += 1.0f;
    // Testing the sign bit makes a speed of -0.0 mirror as well; 0.25 becomes 0.75.
    if (std::signbit(speed))
        n = 1.0f - n;
    normalizedClipTime = n;
    clipLength = stopTime - startTime;
    // From start 1 to stop 3 the length is 2, so n = 0.75 gives 2.5.
    return startTime + clipLength * n;
}

xform ReadClipMotionX(const ClipMuscleConstant& constant, float time, ClipMemory& memory)
{
    return EvaluateXform(constant, kMotionTSlot, time, memory);
}

xform ReadClipRootX(const ClipMuscleConstant& constant, float time, ClipMemory& memory)
{
    return EvaluateXform(constant, kRootTSlot, time, memory);
}

xform ReadClipGoalX(const ClipMuscleConstant& constant, int goal, float time, ClipMemory& memory)
{
    return EvaluateXform(constant, kGoalSlotStart + kGoalSlotCount * goal, time, memory);
}

xform GetClipMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaXform(constant, kMotionTSlot, false);
}

xform GetClipMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaXform(constant, kMotionTSlot, true);
}

xform GetClipRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaXform(constant, kRootTSlot, false);
}

xform GetClipRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaXform(constant, kRootTSlot, true);
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasCurves(constant, kMotionTSlot);
}

bool ClipHasRootCurves(const ClipMuscleConstant& constant)
{
    return HasCurves(constant, kRootTSlot);
}

void GetClipHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    // The array is indexed by curve number, not by slot, so it must hold a value for every curve
    // the index array names.
    ReadHumanPose(constant, pose, [values](uint32_t curve) { return values[curve]; });
}

void GetClipStartHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    ReadHumanPose(constant, pose, [deltas](uint32_t curve) { return deltas[curve].m_Start; });
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetClipCurveCount(*clip) : 0;
}
} // namespace motrix
