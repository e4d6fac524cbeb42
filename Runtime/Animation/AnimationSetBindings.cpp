/*
 * Merges the bindings of a set of clips into one value layout and tells each clip which of its
 * curves feeds which value. CreateAnimationSetBindings collects and sorts the bindings of the
 * played clips, drops duplicates, lets ClassifyBindings mark each as constant or varying, numbers
 * the values per kind and has BuildClipRemaps write the remaps. These steps depend on that order,
 * because the numbering needs the final states and the lookups need the sorted entries. The
 * controller functions resolve clip references first and add a mask per layer afterwards. The
 * results come from the caller's allocator and are released through DestroyAnimationSetBindings.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/BuiltinValueNames.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// How far the walk over a clip's bindings has decided an entry.
enum BindingState : uint8_t
{
    kBindingUnseen = 0,
    // Constant in every clip so far, with the same values.
    kBindingConstant = 2,
    // Final: ClassifyBindings has no step that leads from here back to constant, so one clip is
    // enough to make a binding vary for the whole set.
    kBindingVarying = 3,
};

struct BindingValue
{
    // A binding of kNoValueType gets no value in the layout, but its curveCount still counts,
    // since the curves of later bindings are numbered after it.
    uint32_t kind;
    uint32_t curveCount;
};

// The value kind and the curves of a binding: transform positions,
// rotations and scales, object references, muscle curves (no value) and
// floats.
BindingValue ValueOfBinding(const GenericBinding& binding)
{
    if (binding.classID == ClassID::Transform)
    {
        switch (binding.attribute)
        {
        case kBindTransformPosition: return {motrix::kPositionType, 3};
        case kBindTransformRotation: return {motrix::kQuaternionType, 4};
        case kBindTransformScale: return {motrix::kScaleType, 3};
        default: return {motrix::kNoValueType, 1};
        }
    }
    if (binding.isPPtrCurve != 0)
        return {motrix::kIntType, 1};
    if (binding.classID == ClassID::Animator && binding.customType == kBindMuscleCurve)
        return {motrix::kNoValueType, 1};
    return {motrix::kFloatType, 1};
}

// Transform bindings first, by attribute then path; the others by class,
// object-reference flag, custom type, path, script and attribute.
bool BindingLess(const GenericBinding& a, const GenericBinding& b)
{
    // Transform bindings that differ only in custom type, script or object-reference flag compare
    // as equal and become one entry. ValueOfBinding reads nothing that this order ignores, so
    // equal bindings have the same kind and curve count.
    const bool aTransform = a.classID == ClassID::Transform;
    const bool bTransform = b.classID == ClassID::Transform;
    if (aTransform != bTransform)
        return aTransform;
    if (aTransform)
        return a.attribute != b.attribute ? a.attribute < b.attribute : a.path < b.path;
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return a.attribute < b.attribute;
}

// One distinct binding of the set.
struct BindingEntry
{
    GenericBinding binding;
    BindingValue value;
    // The value's number within its own kind, not within the whole set; it is the position in the
    // clip's remap of that kind. Entries without a value keep 0, which means nothing for them.
    uint32_t index = 0;
    uint8_t state = kBindingUnseen;
    // Meaningful only in the constant state, and then only the first curveCount floats; four are
    // enough for a rotation, the widest value.
    float constants[4] = {};
};

// Kinds that take part in the value layout, in the order of the per-kind counts.
enum LayoutKind
{
    kLayoutPosition,
    kLayoutRotation,
    kLayoutScale,
    kLayoutFloat,
    kLayoutObjectReference,
    kLayoutKindCount,
    // Shares its number with the count, so it lies one past the end of the per-kind arrays and
    // must be tested for before indexing them.
    kLayoutNone = kLayoutKindCount,
};

LayoutKind LayoutKindOf(uint32_t kind)
{
    switch (kind)
    {
    case motrix::kPositionType: return kLayoutPosition;
    case motrix::kQuaternionType: return kLayoutRotation;
    case motrix::kScaleType: return kLayoutScale;
    case motrix::kFloatType: return kLayoutFloat;
    case motrix::kIntType: return kLayoutObjectReference;
    default: return kLayoutNone;
    }
}

// Returns the pointer itself by reference, so BuildClipRemaps can both store a new array and write
// into it. kLayoutNone would fall into the object-reference case, so callers rule it out first.
motrix::CurveRemap*& RemapOfKind(motrix::AnimationSetClip& clip, LayoutKind kind)
{
    switch (kind)
    {
    case kLayoutPosition: return clip.m_PositionRemap;
    case kLayoutRotation: return clip.m_RotationRemap;
    case kLayoutScale: return clip.m_ScaleRemap;
    case kLayoutFloat: return clip.m_FloatRemap;
    default: return clip.m_ObjectReferenceRemap;
    }
}

// The clip's muscle constant when the set plays it: a clip with a muscle
// clip of a stored size holds its curves.
const motrix::ClipMuscleConstant* PlayedConstant(const AnimationClip* clip)
{
    if (clip == nullptr || clip->GetMuscleClip() == nullptr || clip->GetMuscleClipSize() == 0 ||
        clip->GetMuscleClip()->m_Clip.IsNull())
        return nullptr;
    return clip->GetMuscleClip();
}

// The entries must be sorted by BindingLess and contain the binding, because the search result is
// used without a test for the end. That holds for bindings of played clips, which are the ones the
// entries were collected from.
BindingEntry& FindEntry(dynamic_array<BindingEntry>& entries, const GenericBinding& binding)
{
    return *std::lower_bound(
        entries.begin(), entries.end(), binding,
        [](const BindingEntry& entry, const GenericBinding& key) { return BindingLess(entry.binding, key); });
}

// One clip's part in deciding which entries are constant, with which
// values, and which vary. A transform binding whose curves lie in the clip's
// constant block is constant there; one whose values lie outside the block
// counts as varying.
void ClassifyBindings(AnimationClip& clip, const motrix::Clip& curves, dynamic_array<BindingEntry>& entries)
{
    // A clip numbers its curves streamed first, then dense, then constant. With 10 streamed and 5
    // dense curves the constant block starts at curve 15, and a position at curve 17 reads
    // constants 2 to 4, which needs at least 5 constants.
    const uint64_t firstConstant = uint64_t(curves.m_StreamedClip.curveCount) + curves.m_DenseClip.m_CurveCount;
    const motrix::OffsetArray<float>& constants = curves.m_ConstantClip.data;
    uint64_t curve = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        BindingEntry& entry = FindEntry(entries, binding);
        const uint32_t count = entry.value.curveCount;
        // The test against firstConstant must come first, as the unsigned subtraction after it
        // would wrap for a smaller curve. Bindings other than transforms fail here, so they count
        // as varying even when their curves are in the constant block.
        const bool inConstants = binding.classID == ClassID::Transform && curve >= firstConstant &&
                                 curve - firstConstant + count <= constants.size();
        if (!inConstants)
            entry.state = kBindingVarying;
        else
        {
            const float* values = constants.data() + (curve - firstConstant);
            // The first clip with the binding supplies the values that later clips must match bit
            // for bit; 0.0 against -0.0 already makes the entry varying. A clip without the
            // binding has no say.
            if (entry.state == kBindingUnseen)
            {
                entry.state = kBindingConstant;
                std::copy_n(values, count, entry.constants);
            }
            else if (entry.state == kBindingConstant && memcmp(entry.constants, values, sizeof(float) * count) != 0)
                entry.state = kBindingVarying;
        }
        // Advances for every binding, whatever its state, since the position of a binding's curves
        // follows only from the bindings before it.
        curve += count;
    }
}

template<class T>
T* CopyToAllocator(const dynamic_array<T>& source, motrix::memory::Allocator& allocator, bool& failed)
{
    // An empty source gives null without counting as a failure. The flag is only ever set, never
    // reset, so one flag can gather the outcome of several copies.
    if (source.empty())
        return nullptr;
    T* copy = static_cast<T*>(allocator.Allocate(sizeof(T) * source.size(), alignof(T)));
    if (copy == nullptr)
        failed = true;
    else
        std::copy(source.begin(), source.end(), copy);
    return copy;
}

// A clip's remaps and its evaluated curve count. A curve number that does
// not fit the remap, or a binding whose curves run past the clip's, gives no
// curve; the evaluated count lies between the clip's streamed and dense
// curves and all its curves.
bool BuildClipRemaps(AnimationClip& clip, const motrix::ClipMuscleConstant& constant,
                     dynamic_array<BindingEntry>& entries, const uint32_t (&kindCounts)[kLayoutKindCount],
                     motrix::AnimationSetClip& record, motrix::memory::Allocator& allocator)
{
    for (int kind = 0; kind < kLayoutKindCount; ++kind)
    {
        const uint32_t count = kindCounts[kind];
        if (count == 0)
            continue;
        motrix::CurveRemap* remap =
            static_cast<motrix::CurveRemap*>(allocator.Allocate(sizeof(motrix::CurveRemap) * count, alignof(int16_t)));
        if (remap == nullptr)
            return false;
        // -1 stands for no curve and stays wherever this clip lacks the binding or the checks
        // below turn its curve down.
        std::fill_n(remap, count, motrix::CurveRemap(-1));
        RemapOfKind(record, LayoutKind(kind)) = remap;
    }
    const motrix::Clip& curves = *constant.m_Clip.Get();
    const uint64_t curveCount = motrix::GetClipCurveCount(curves);
    uint64_t curve = 0;
    uint64_t evaluated = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        const BindingEntry& entry = FindEntry(entries, binding);
        const LayoutKind kind = LayoutKindOf(entry.value.kind);
        // Only the number of the first curve is stored; the others of a position, rotation or
        // scale follow it. In a clip of 20 curves, a rotation at curve 17 would need curves 17 to
        // 20, so 17 + 4 = 21 exceeds 20 and the remap keeps -1.
        if (kind != kLayoutNone && curve <= uint64_t(std::numeric_limits<motrix::CurveRemap>::max()) &&
            curve + entry.value.curveCount <= curveCount)
            RemapOfKind(record, kind)[entry.index] = motrix::CurveRemap(curve);
        curve += entry.value.curveCount;
        // The state belongs to the set, not to this clip: a binding held in this clip's constant
        // block must still be evaluated when another clip makes it vary. As the curve number only
        // grows, the last varying binding decides.
        if (entry.state == kBindingVarying)
            evaluated = curve;
    }
    // Curves named by the muscle constant's index array must be evaluated too, so the count
    // reaches one past the highest index; negative indices are skipped.
    for (int32_t index : constant.m_IndexArray)
    {
        if (index >= 0)
            evaluated = std::max(evaluated, uint64_t(index) + 1);
    }
    const uint64_t firstConstant = uint64_t(curves.m_StreamedClip.curveCount) + curves.m_DenseClip.m_CurveCount;
    // With 15 streamed and dense curves out of 23, a last varying position at curves 15 to 17
    // gives 18. If nothing varies the count is still 15, and bindings that run past the clip
    // cannot raise it above 23.
    record.m_EvaluatedCurveCount = int32_t(std::clamp(evaluated, firstConstant, curveCount));
    return true;
}
} // namespace

// Gives the same counts as ValueOfBinding does for transform bindings; the two have to stay in
// step, or curve positions would be counted differently.
uint32_t TransformCurveCount(uint32_t attribute)
{
    if (attribute == kBindTransformRotation)
        return 4;
    return attribute == kBindTransformPosition || attribute == kBindTransformScale ? 3 : 1;
}

AnimationSetBindings* CreateAnimationSetBindings(std::span<AnimationClip* const> clips, uint32_t layerCount,
                                                 const motrix::ValueArrayConstant* parameters,
                                                 motrix::memory::Allocator& allocator)
{
    const uint32_t parameterCount = parameters != nullptr ? parameters->m_ValueArray.size() : 0;
    motrix::AnimationSetConstant* constant =
        motrix::CreateAnimationSetConstant(uint32_t(clips.size()), layerCount, parameterCount, allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_ObjectReferenceStride = 4;

    // The played clips and the distinct bindings of the set.
    dynamic_array<BindingEntry> entries(kMemTempAlloc);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        motrix::AnimationSetClip& record = constant->m_Clips[i];
        // Clips that are not played keep their record, so record i stays clip i. The later loops
        // recognise a played clip by its non-null m_MuscleConstant.
        record.m_Clip = clips[i];
        const motrix::ClipMuscleConstant* played = PlayedConstant(clips[i]);
        if (played == nullptr)
            continue;
        record.m_MuscleConstant = played;
        // The record points at the clip's own mapping and muscle constant instead of copying them,
        // so it is usable only as long as the clip keeps both in place.
        record.m_ObjectReferenceMapping = clips[i]->GetPPtrCurveMapping().data();
        record.m_ObjectReferenceMappingCount = uint32_t(clips[i]->GetPPtrCurveMapping().size());
        constant->m_HasMotionCurves = constant->m_HasMotionCurves || motrix::ClipHasMotionCurves(*played);
        for (const GenericBinding& binding : clips[i]->GetGenericBindings())
        {
            BindingEntry& entry = entries.emplace_back();
            entry.binding = binding;
            entry.value = ValueOfBinding(binding);
        }
    }
    // The stable sort keeps equal bindings in clip order, so the one that survives the removal of
    // duplicates comes from the earliest clip that has it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BindingEntry& a, const BindingEntry& b) { return BindingLess(a.binding, b.binding); });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const BindingEntry& a, const BindingEntry& b) {
                                  return !BindingLess(a.binding, b.binding) && !BindingLess(b.binding, a.binding);
                              }),
                  entries.end());
    // Every clip must be classified before any value is numbered, because a later clip can still
    // turn a constant entry into a varying one. From here on the entries must not move or grow:
    // they are searched in order, and the list below holds pointers to them.
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (const motrix::ClipMuscleConstant* played = constant->m_Clips[i].m_MuscleConstant)
            ClassifyBindings(*clips[i], *played->m_Clip.Get(), entries);
    }

    // Varying entries first, then constant ones, each in binding order; the
    // values of each kind numbered in that order.
    dynamic_array<BindingEntry*> listed(kMemTempAlloc);
    for (uint8_t state : {uint8_t(kBindingVarying), uint8_t(kBindingConstant)})
    {
        for (BindingEntry& entry : entries)
        {
            if (entry.state == state)
                listed.push_back(&entry);
        }
    }
    uint32_t kindCounts[kLayoutKindCount] = {};
    dynamic_array<GenericBinding> floats(kMemTempAlloc);
    dynamic_array<GenericBinding> objectReferences(kMemTempAlloc);
    dynamic_array<TransformBinding> transforms(kMemTempAlloc);
    dynamic_array<uint32_t> transformKinds(kMemTempAlloc);
    dynamic_array<float> constantValues(kMemTempAlloc);
    uint32_t varyingTransforms = 0;
    for (BindingEntry* entry : listed)
    {
        const LayoutKind kind = LayoutKindOf(entry->value.kind);
        if (kind == kLayoutNone)
            continue;
        // Numbers the values of each kind from 0, and leaves in kindCounts the lengths of the
        // remaps that BuildClipRemaps allocates.
        entry->index = kindCounts[kind]++;
        if (kind == kLayoutFloat)
            floats.push_back(entry->binding);
        else if (kind == kLayoutObjectReference)
            objectReferences.push_back(entry->binding);
        else
        {
            transforms.push_back({entry->binding.path, entry->binding.attribute});
            transformKinds.push_back(entry->value.kind);
            // Varying entries come first in the list, so the last assignment is the length of the
            // varying part. With a varying position A, a varying rotation C and a constant
            // position B, B is the third transform, the varying count is 2, and constantValues
            // holds the three floats of B.
            if (entry->state == kBindingVarying)
                varyingTransforms = uint32_t(transforms.size());
            else
            {
                for (uint32_t i = 0; i < entry->value.curveCount; ++i)
                    constantValues.push_back(entry->constants[i]);
            }
        }
    }

    bool failed = false;
    for (size_t i = 0; i < clips.size() && !failed; ++i)
    {
        motrix::AnimationSetClip& record = constant->m_Clips[i];
        if (record.m_MuscleConstant != nullptr)
            failed = !BuildClipRemaps(*clips[i], *record.m_MuscleConstant, entries, kindCounts, record, allocator);
    }

    // The value constant: floats, object references, then transforms.
    const uint32_t valueCount = uint32_t(floats.size() + objectReferences.size() + transforms.size());
    constant->m_ValueConstant =
        failed ? nullptr : motrix::CreateValueArrayConstant(motrix::kFloatType, valueCount, allocator);
    if (constant->m_ValueConstant == nullptr)
        failed = true;
    else
    {
        // Floats and object references carry their attribute as ID, transforms their path. As
        // floats come first, a float's place in this array equals its index within its kind.
        motrix::ValueConstant* values = constant->m_ValueConstant->m_ValueArray.data();
        uint32_t next = 0;
        for (uint32_t i = 0; i < floats.size(); ++i)
            values[next++] = {floats[i].attribute, 0, motrix::kFloatType, i};
        for (uint32_t i = 0; i < objectReferences.size(); ++i)
            values[next++] = {objectReferences[i].attribute, 0, motrix::kIntType, i};
        // Counts the kinds again in the order in which the transforms were listed, and so arrives
        // at the same numbers as entry->index. Position, rotation, position get 0, 0 and 1.
        uint32_t perKind[kLayoutKindCount] = {};
        for (uint32_t i = 0; i < transforms.size(); ++i)
            values[next++] = {transforms[i].path, 0, transformKinds[i], perKind[LayoutKindOf(transformKinds[i])]++};
    }

    // The parameters the float curves on the Animator drive; a later curve overrides.
    for (uint32_t i = 0; i < floats.size() && !failed && parameters != nullptr; ++i)
    {
        if (floats[i].classID != ClassID::Animator)
            continue;
        const int32_t parameter = motrix::FindValueIndex(parameters, floats[i].attribute);
        if (parameter >= 0)
            constant->m_ParameterMap[parameter] = int32_t(i);
    }
    if (!failed)
    {
        // The search runs over all values of the set, but what is stored is the index within the
        // value's kind. Without a match the field keeps what CreateAnimationSetConstant gave it.
        const int32_t gravity =
            motrix::FindValueIndex(constant->m_ValueConstant, motrix::GetBuiltinValueID(motrix::kBuiltinGravityWeight));
        if (gravity >= 0)
            constant->m_GravityWeightIndex =
                int32_t(constant->m_ValueConstant->m_ValueArray[uint32_t(gravity)].m_Index);
    }

    auto* bindings =
        failed ? nullptr : static_cast<AnimationSetBindings*>(allocator.Allocate(sizeof(AnimationSetBindings), 8));
    if (bindings == nullptr)
    {
        // Up to this point the constant is the only result to give back, so failures of the
        // remaps, the value constant and this allocation all end here.
        motrix::DestroyAnimationSetConstant(constant, allocator);
        return nullptr;
    }
    *bindings = AnimationSetBindings{};
    // From here the bindings own the constant, so a later failure must go through
    // DestroyAnimationSetBindings and not destroy the constant separately.
    bindings->m_Constant = constant;
    bindings->m_FloatBindingCount = uint32_t(floats.size());
    bindings->m_FloatBindings = CopyToAllocator(floats, allocator, failed);
    bindings->m_ObjectReferenceBindingCount = uint32_t(objectReferences.size());
    bindings->m_ObjectReferenceBindings = CopyToAllocator(objectReferences, allocator, failed);
    bindings->m_VaryingTransformCount = varyingTransforms;
    bindings->m_TransformBindingCount = uint32_t(transforms.size());
    bindings->m_TransformBindings = CopyToAllocator(transforms, allocator, failed);
    bindings->m_ConstantValueCount = uint32_t(constantValues.size());
    bindings->m_ConstantValues = CopyToAllocator(constantValues, allocator, failed);
    if (failed)
    {
        DestroyAnimationSetBindings(bindings, allocator);
        return nullptr;
    }
    return bindings;
}

AnimationSetBindings* CreateAnimationSetBindingsForClips(std::span<AnimationClip* const> clips,
                                                         motrix::memory::Allocator& allocator)
{
    // One layer and no parameters: the parameter map is not filled, and no layer masks are built
    // as they are for a controller.
    return CreateAnimationSetBindings(clips, 1, nullptr, allocator);
}

AnimationSetBindings* CreateControllerAnimationSetBindings(const motrix::ControllerConstant* constant,
                                                           std::span<AnimationClip* const> clips,
                                                           motrix::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return nullptr;
    const uint32_t layerCount = constant->m_LayerArray.size();
    AnimationSetBindings* bindings = CreateAnimationSetBindings(clips, layerCount, constant->m_Values.Get(), allocator);
    if (bindings == nullptr)
        return nullptr;
    motrix::AnimationSetConstant& set = *bindings->m_Constant;
    const motrix::ValueArrayConstant& values = *set.m_ValueConstant;
    for (uint32_t layer = 0; layer < layerCount; ++layer)
    {
        motrix::ValueArrayMask* mask = motrix::CreateValueArrayMask(values, allocator);
        if (mask == nullptr)
        {
            DestroyAnimationSetBindings(bindings, allocator);
            return nullptr;
        }
        set.m_LayerMasks[layer] = mask;
        // A layer without a skeleton mask lets everything through.
        const motrix::SkeletonMask* skeletonMask = constant->m_LayerArray[layer].Get()->m_SkeletonMask.Get();
        // A skeleton mask with no elements counts as no mask, so it also lets everything through
        // instead of blocking everything.
        const uint32_t maskCount = skeletonMask != nullptr ? skeletonMask->m_Data.size() : 0;
        for (uint32_t i = 0; i < values.m_ValueArray.size(); ++i)
        {
            const motrix::ValueConstant& value = values.m_ValueArray[i];
            // Floats pass whatever the mask says, and so does a value whose ID is 0. The remaining
            // values need an element with their ID and a weight above zero; the mask is yes or no,
            // so a weight of 0.25 passes just like 1.
            bool passes = maskCount == 0 || value.m_Type == motrix::kFloatType || value.m_ID == 0;
            for (uint32_t k = 0; k < maskCount && !passes; ++k)
            {
                const motrix::SkeletonMaskElement& element = skeletonMask->m_Data[k];
                passes = element.m_Weight > 0.0f && element.m_PathHash == value.m_ID;
            }
            // Each kind has its own array in the mask, indexed by the number within the kind, so a
            // position 0 and a rotation 0 do not collide.
            switch (value.m_Type)
            {
            case motrix::kFloatType: mask->m_FloatValues[value.m_Index] = passes; break;
            case motrix::kIntType: mask->m_IntValues[value.m_Index] = passes; break;
            case motrix::kPositionType: mask->m_PositionValues[value.m_Index] = passes; break;
            case motrix::kQuaternionType: mask->m_QuaternionValues[value.m_Index] = passes; break;
            case motrix::kScaleType: mask->m_ScaleValues[value.m_Index] = passes; break;
            default: break;
            }
        }
    }
    return bindings;
}

AnimationSetBindings* CreateControllerAnimationSet(const motrix::ControllerConstant* constant,
                                                   const dynamic_array<PPtr<AnimationClip>>& clips,
                                                   motrix::memory::Allocator& allocator)
{
    // Holds one slot for each reference, null for a missing clip, so the clip numbers of the set
    // match those of the given array. The list itself is temporary; the set keeps the clip
    // pointers taken from it.
    dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        // A reference to an object of another class is a missing clip too.
        Object* object = PPtrToObject(reference.GetInstanceID());
        const bool isClip = object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::AnimationClip);
        resolved.push_back(isClip ? static_cast<AnimationClip*>(object) : nullptr);
    }
    return CreateControllerAnimationSetBindings(
        constant, std::span<AnimationClip* const>(resolved.data(), resolved.size()), allocator);
}

// Needs the allocator the bindings were created with. The struct goes last because the other
// pointers are read from it. The clips, and the mappings and muscle constants the records point
// to, are not released here.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, motrix::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    allocator.Deallocate(bindings->m_FloatBindings);
    allocator.Deallocate(bindings->m_ObjectReferenceBindings);
    allocator.Deallocate(bindings->m_TransformBindings);
    allocator.Deallocate(bindings->m_ConstantValues);
    motrix::DestroyAnimationSetConstant(bindings->m_Constant, allocator);
    allocator.Deallocate(bindings);
}
