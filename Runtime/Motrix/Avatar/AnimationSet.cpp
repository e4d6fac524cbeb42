/*
 * Builds and destroys the two records of an animation set: a constant with clip, parameter and
 * layer tables, and a working memory with per-clip memories and one shared output. The pieces come
 * from the caller's allocator, and when one fails the partly built record goes to its own destroy
 * function, so the caller gets a complete record or null. Array counts are set only after the
 * arrays exist, which keeps that cleanup within bounds. The constant's clips must be filled in
 * before CreateAnimationSetMemory, which sizes everything from them.
 */
#include "Runtime/Motrix/Avatar/AnimationSet.h"

#include "Runtime/Motrix/Clip/ClipMuscle.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace motrix
{
namespace
{
constexpr size_t kSetRecordAlignment = 8;

template<class T>
T* AllocateArray(uint32_t count, memory::Allocator& allocator)
{
    // Null can thus mean either empty or failed, and callers look at the count to tell them apart.
    // The elements of a returned array are uninitialised.
    if (count == 0)
        return nullptr;
    return static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
}
} // namespace

AnimationSetConstant* CreateAnimationSetConstant(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                                 memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSetConstant), kSetRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    auto* constant = new (memory) AnimationSetConstant();
    constant->m_GravityWeightIndex = -1;
    constant->m_ObjectReferenceStride = -1;
    constant->m_Clips = AllocateArray<AnimationSetClip>(clipCount, allocator);
    constant->m_ParameterMap = AllocateArray<int32_t>(parameterCount, allocator);
    constant->m_LayerMasks = AllocateArray<ValueArrayMask*>(layerCount, allocator);
    if ((clipCount != 0 && constant->m_Clips == nullptr) ||
        (parameterCount != 0 && constant->m_ParameterMap == nullptr) ||
        (layerCount != 0 && constant->m_LayerMasks == nullptr))
    {
        // The counts have not been assigned yet, so the loops of the destroy function do not walk
        // arrays whose contents are still undefined.
        DestroyAnimationSetConstant(constant, allocator);
        return nullptr;
    }
    constant->m_ClipCount = clipCount;
    constant->m_LayerCount = layerCount;
    constant->m_ParameterCount = parameterCount;
    // Zeroed clips have null clip pointers, which CreateAnimationSetMemory skips, and null remaps
    // instead of garbage for the destroy function.
    if (clipCount != 0)
        memset(static_cast<void*>(constant->m_Clips), 0, sizeof(AnimationSetClip) * clipCount);
    std::fill_n(constant->m_ParameterMap, parameterCount, -1);
    // A layer that never receives a mask must hold null, because the destroy function passes each
    // entry on.
    std::fill_n(constant->m_LayerMasks, layerCount, nullptr);
    return constant;
}

void DestroyAnimationSetConstant(AnimationSetConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Masks and remaps belong to the constant and go before the arrays through which they are
    // reached.
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
        DestroyValueArrayMask(constant->m_LayerMasks[i], allocator);
    for (uint32_t i = 0; i < constant->m_ClipCount; ++i)
    {
        AnimationSetClip& clip = constant->m_Clips[i];
        // Only the remaps are released; m_Clip and m_MuscleConstant are left alone, so their
        // lifetime is managed elsewhere.
        for (CurveRemap* remap : {clip.m_PositionRemap, clip.m_RotationRemap, clip.m_ScaleRemap, clip.m_FloatRemap,
                                  clip.m_ObjectReferenceRemap})
            allocator.Deallocate(remap);
    }
    allocator.Deallocate(constant->m_Clips);
    allocator.Deallocate(constant->m_ParameterMap);
    allocator.Deallocate(constant->m_LayerMasks);
    if (constant->m_ValueConstant != nullptr)
        DestroyValueArrayConstant(constant->m_ValueConstant, allocator);
    allocator.Deallocate(constant);
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSetConstant& constant, bool useEvaluatedCounts,
                                             memory::Allocator& allocator)
{
    void* record = allocator.Allocate(sizeof(AnimationSetMemory), kSetRecordAlignment);
    if (record == nullptr)
        return nullptr;
    auto* memory = new (record) AnimationSetMemory();
    memory->m_ClipMemories = AllocateArray<ClipMemory*>(constant.m_ClipCount, allocator);
    if (constant.m_ClipCount != 0 && memory->m_ClipMemories == nullptr)
    {
        DestroyAnimationSetMemory(memory, allocator);
        return nullptr;
    }
    memory->m_ClipCount = constant.m_ClipCount;
    // The count now covers the array, so its entries must be null before the first clip memory can
    // fail and trigger cleanup.
    std::fill_n(memory->m_ClipMemories, constant.m_ClipCount, nullptr);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < constant.m_ClipCount; ++i)
    {
        const AnimationSetClip& clip = constant.m_Clips[i];
        // A clip that is not set keeps its null entry, so indices into m_ClipMemories match those
        // into m_Clips.
        if (clip.m_Clip == nullptr || clip.m_MuscleConstant == nullptr)
            continue;
        const uint32_t count =
            useEvaluatedCounts ? uint32_t(clip.m_EvaluatedCurveCount) : GetClipCurveCount(*clip.m_MuscleConstant);
        memory->m_ClipMemories[i] = CreateClipMemory(*clip.m_MuscleConstant->m_Clip.Get(), count, allocator);
        if (memory->m_ClipMemories[i] == nullptr)
        {
            DestroyAnimationSetMemory(memory, allocator);
            return nullptr;
        }
        // The clips share one output, so it is sized for the largest: counts of 12, 40 and 7 give
        // 40.
        largest = std::max(largest, count);
    }
    // Created even when no clip is usable, then with a count of 0; a null result is still treated
    // as failure.
    memory->m_ClipOutput = CreateClipOutput(largest, allocator);
    if (memory->m_ClipOutput == nullptr)
    {
        DestroyAnimationSetMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Entries can be null here, either for clips that are not set or for those not reached before
    // a failure.
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemories[i], allocator);
    allocator.Deallocate(memory->m_ClipMemories);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    allocator.Deallocate(memory);
}
} // namespace motrix
