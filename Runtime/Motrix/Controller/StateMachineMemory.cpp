/*
 * Builds, copies and frees the memory a controller keeps between evaluations. Creating and copying
 * share one path: NewControllerMemory makes the record with empty machine slots, the caller fills
 * them one machine at a time, and FinishControllerMemory adds the layer weights and the parameter
 * values. Parts that have not been made yet are null, so a half-built record can go to
 * DestroyControllerMemory, and failures are cleaned up that way. Flattening and copying back hand
 * the copy and destroy functions to the generic record helpers.
 */
#include "Runtime/Motrix/Controller/StateMachineMemory.h"

#include "Runtime/Motrix/Memory/FlatRecord.h"

#include <new>

namespace motrix
{
namespace
{
constexpr size_t kMemoryRecordAlignment = 8;

// Null when the allocator gives no block. Otherwise T is value-initialised, so its member defaults
// hold, and the cleanup paths count on the null references among them.
template<class T>
T* NewMemoryRecord(memory::Allocator& allocator, size_t alignment)
{
    void* block = allocator.Allocate(sizeof(T), alignment);
    return block != nullptr ? new (block) T() : nullptr;
}

// count zeroed floats, null for none; false without memory.
bool NewZeroFloats(OffsetPtr<float>& pointer, uint32_t count, memory::Allocator& allocator)
{
    // Cleared first, so that a failed allocation leaves null for the owner's cleanup to find.
    pointer.Set(nullptr);
    if (count == 0)
        return true;
    float* floats = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
    if (floats == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        floats[i] = 0.0f;
    pointer.Set(floats);
    return true;
}

// Copies every field except the references, which stay as they are.
void CopyStateFields(const StateMachineMemory& source, StateMachineMemory& destination)
{
    // m_MotionSetCount is left out as well, since it has to match the array NewStateMachineMemory
    // allocated, and so is m_SwapPending, which keeps the destination's value. A new field has to
    // be added here for copies to carry it.
    destination.m_CurrentStateIndex = source.m_CurrentStateIndex;
    destination.m_NextStateIndex = source.m_NextStateIndex;
    destination.m_ExitStateIndex = source.m_ExitStateIndex;
    destination.m_TransitionIndex = source.m_TransitionIndex;
    destination.m_TransitionSourceStateIndex = source.m_TransitionSourceStateIndex;
    destination.m_TransitionType = source.m_TransitionType;
    destination.m_CurrentStatePreviousTime = source.m_CurrentStatePreviousTime;
    destination.m_NextStatePreviousTime = source.m_NextStatePreviousTime;
    destination.m_CurrentStateDuration = source.m_CurrentStateDuration;
    destination.m_NextStateDuration = source.m_NextStateDuration;
    destination.m_ExitStateDuration = source.m_ExitStateDuration;
    destination.m_CurrentStateSpeedModifier = source.m_CurrentStateSpeedModifier;
    destination.m_NextStateSpeedModifier = source.m_NextStateSpeedModifier;
    destination.m_ExitStateSpeedModifier = source.m_ExitStateSpeedModifier;
    destination.m_TransitionStartTime = source.m_TransitionStartTime;
    destination.m_TransitionTime = source.m_TransitionTime;
    destination.m_TransitionDuration = source.m_TransitionDuration;
    destination.m_TransitionOffset = source.m_TransitionOffset;
    destination.m_InInterruptedTransition = source.m_InInterruptedTransition;
    destination.m_InTransition = source.m_InTransition;
    destination.m_InDynamicTransition = source.m_InDynamicTransition;
    destination.m_ActiveGotoState = source.m_ActiveGotoState;
    destination.m_FixedTransition = source.m_FixedTransition;
}

StateMachineMemory* NewStateMachineMemory(uint32_t motionSetCount, memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewMemoryRecord<StateMachineMemory>(allocator, kMemoryRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    memory->m_MotionSetCount = motionSetCount;
    // On failure the weight reference is null, which leaves the record as the one block to give
    // back.
    if (!NewZeroFloats(memory->m_MotionSetAutoWeightArray, motionSetCount, allocator))
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}

// The record with count empty machine slots and its zeroed layer weights
// come first; the value array is the caller's.
ControllerMemory* NewControllerMemory(uint32_t stateMachineCount, memory::Allocator& allocator)
{
    ControllerMemory* memory = NewMemoryRecord<ControllerMemory>(allocator, kMemoryRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    memory->m_StateMachineCount = stateMachineCount;
    if (stateMachineCount == 0)
        return memory;
    auto* slots = static_cast<OffsetPtr<StateMachineMemory>*>(
        allocator.Allocate(sizeof(OffsetPtr<StateMachineMemory>) * stateMachineCount, kMemoryRecordAlignment));
    if (slots == nullptr)
    {
        // Without a slot array the count goes back to 0, so that the two agree when the record is
        // destroyed.
        memory->m_StateMachineCount = 0;
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    // Turns raw storage into null references. If the second of three machines cannot be made
    // later, slot 0 holds a machine and slots 1 and 2 are null, and the destroy loop passes over
    // those two.
    for (uint32_t i = 0; i < stateMachineCount; ++i)
        new (&slots[i]) OffsetPtr<StateMachineMemory>();
    memory->m_StateMachineMemory.Set(slots);
    return memory;
}

// Everything after the machines: the layer weights (weightOf(i) each) and
// the value array, laid out as the constant describes or, without one, as
// the values are.
template<class WeightOf>
bool FinishControllerMemory(ControllerMemory& memory, uint32_t layerCount, WeightOf weightOf, const ValueArray& values,
                            const ValueArrayConstant* layout, memory::Allocator& allocator)
{
    memory.m_LayerCount = layerCount;
    // The weights are allocated ahead of the values, which keeps the allocation order stated for
    // CopyControllerMemory.
    if (!NewZeroFloats(memory.m_LayerWeights, layerCount, allocator))
        return false;
    for (uint32_t i = 0; i < layerCount; ++i)
        memory.LayerWeights()[i] = weightOf(i);
    ValueArray* copy = nullptr;
    // A layout sizes the new array from the constant. The other branch takes the six array sizes
    // from the values themselves, which lets a copy be made without the controller's constant.
    if (layout != nullptr)
        copy = CreateValueArray(*layout, allocator);
    else
    {
        copy = NewMemoryRecord<ValueArray>(allocator, kMemoryRecordAlignment);
        if (copy != nullptr &&
            (!memory::NewRecordArray(copy->m_BoolValues, values.m_BoolValues.size(), allocator) ||
             !memory::NewRecordArray(copy->m_IntValues, values.m_IntValues.size(), allocator) ||
             !memory::NewRecordArray(copy->m_FloatValues, values.m_FloatValues.size(), allocator) ||
             !memory::NewRecordArray(copy->m_PositionValues, values.m_PositionValues.size(), allocator) ||
             !memory::NewRecordArray(copy->m_QuaternionValues, values.m_QuaternionValues.size(), allocator) ||
             !memory::NewRecordArray(copy->m_ScaleValues, values.m_ScaleValues.size(), allocator)))
        {
            // Attached although incomplete, so that the caller's DestroyControllerMemory reaches
            // the record and the arrays it already has. Returning without this would leak them.
            memory.m_Values.Set(copy);
            return false;
        }
    }
    // No value record exists here, so m_Values stays null and the caller frees the rest.
    if (copy == nullptr)
        return false;
    ValueArrayCopy(values, *copy);
    memory.m_Values.Set(copy);
    return true;
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewStateMachineMemory(constant.m_MotionSetCount, allocator);
    // Only the starting state comes from the constant. The member defaults already stand for no
    // transition: m_InTransition is false and both transition indices are kNoTransitionIndex.
    if (memory != nullptr)
        memory->m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The weights go first, because their address is read from the record.
    allocator.Deallocate(memory->AutoWeights());
    allocator.Deallocate(memory);
}

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerMemory* memory = NewControllerMemory(constant.m_StateMachineArray.size(), allocator);
    if (memory == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
    {
        // The reference is followed unchecked, so each entry of the constant's machine array has
        // to be set.
        StateMachineMemory* machine = CreateStateMachineMemory(*constant.m_StateMachineArray[i].Get(), allocator);
        if (machine == nullptr)
        {
            DestroyControllerMemory(memory, allocator);
            return nullptr;
        }
        memory->m_StateMachineMemory.Get()[i].Set(machine);
    }
    auto defaultWeight = [&constant](uint32_t i) { return constant.m_LayerArray[i].Get()->m_DefaultWeight; };
    // The layout comes from m_Values and the contents from m_DefaultValues, so both have to
    // describe the same parameters. With a null layout the default values give the shape too.
    if (!FinishControllerMemory(*memory, constant.m_LayerArray.size(), defaultWeight, *constant.m_DefaultValues.Get(),
                                constant.m_Values.Get(), allocator))
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Frees each part by itself, so it expects a record whose parts were allocated one by one, not the
// flat form in a single block. A null record is accepted, and so is one with null slots.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Fetched before anything is freed, since the slots lead to the machines and their array is
    // released only after them.
    OffsetPtr<StateMachineMemory>* slots = memory->m_StateMachineMemory.Get();
    for (uint32_t i = 0; slots != nullptr && i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(slots[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->LayerWeights());
    allocator.Deallocate(slots);
    allocator.Deallocate(memory);
}

ControllerMemory* CopyControllerMemory(const ControllerMemory& source, memory::Allocator& allocator)
{
    ControllerMemory* memory = NewControllerMemory(source.m_StateMachineCount, allocator);
    if (memory == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < source.m_StateMachineCount; ++i)
    {
        const StateMachineMemory& from = source.GetStateMachine(i);
        // The source's count sizes the new weights, which keeps the element loop below inside both
        // arrays.
        StateMachineMemory* machine = NewStateMachineMemory(from.m_MotionSetCount, allocator);
        if (machine == nullptr)
        {
            DestroyControllerMemory(memory, allocator);
            return nullptr;
        }
        CopyStateFields(from, *machine);
        for (uint32_t k = 0; k < from.m_MotionSetCount; ++k)
            machine->AutoWeights()[k] = from.AutoWeights()[k];
        memory->m_StateMachineMemory.Get()[i].Set(machine);
    }
    const float* weights = source.LayerWeights();
    // The null layout makes the new value array take its shape from the source, which must
    // therefore have values: Values() dereferences its reference.
    if (!FinishControllerMemory(
            *memory, source.m_LayerCount, [weights](uint32_t i) { return weights[i]; }, source.Values(), nullptr,
            allocator))
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    // The shared helpers leave these two at their defaults. Without these lines a copy would be
    // back at kFirstEvalPending and out of playback.
    memory->m_FirstEval = source.m_FirstEval;
    memory->m_InPlayback = source.m_InPlayback;
    return memory;
}

void FlattenControllerMemory(ControllerMemory*& memory, size_t& flatSize, memory::Allocator& allocator)
{
    // Pointer and size are passed by reference because both change together. Addresses taken
    // inside the old record have to be fetched again afterwards.
    memory::FlattenRecord(memory, flatSize, allocator, &CopyControllerMemory, &DestroyControllerMemory);
}

void CopyBackControllerMemory(const ControllerMemory& source, ControllerMemory*& memory, size_t& flatSize,
                              memory::Allocator& allocator)
{
    // The owner's pointer can be null after this, so it has to be checked before use.
    memory::CopyBackRecord(source, memory, flatSize, allocator, &CopyControllerMemory, &DestroyControllerMemory);
}
} // namespace motrix
