/*
 * Takes controller and avatar memory through creation from constants, packing into one block,
 * copying back over another record, and release. The constants live in an arena while the records
 * come from a counting allocator, so a live count of zero shows that every allocation of a record
 * was returned. A structured record is released with DestroyControllerMemory; after flattening it
 * is a single allocation and goes straight to Deallocate. Flattening and copying back update the
 * caller's pointer and size, so the tests read both again after each call.
 */
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace motrix
{
namespace
{
// Two state machines of one motion set each, two layers, parameters of
// three kinds.
class ControllerMemoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Controller also supplies layer 0 with weight 1 and an empty parameter table; the table
        // is replaced at the end of this method.
        m_Constant = m_Build.Controller({m_Build.State("A", {}, {}), m_Build.State("B", {}, {})});
        StateMachineConstant* second = m_Build.New<StateMachineConstant>();
        m_Build.Point(second->m_StateConstantArray, {m_Build.State("C", {}, {})});
        second->m_MotionSetCount = 1;
        // Point allocates a new array, so the machine already in slot 0 is read out and passed in
        // again. The list is evaluated before the old array is replaced.
        m_Build.Point(m_Constant->m_StateMachineArray, {m_Constant->m_StateMachineArray[0].Get(), second});
        LayerConstant* layer = m_Build.New<LayerConstant>();
        layer->m_StateMachineIndex = 1;
        layer->m_DefaultWeight = 0.25f;
        m_Build.Point(m_Constant->m_LayerArray, {m_Constant->m_LayerArray[0].Get(), layer});
        // One parameter of each kind gives three value arrays of length one. The float list has a
        // single entry, which becomes the default of Speed.
        m_Build.Parameters(*m_Constant, {{"Speed", kFloatType}, {"Count", kIntType}, {"Flag", kBoolType}}, {1.5f});
    }

    // Must be declared before the builder, which holds a reference to it.
    memory::ChainedAllocator m_Arena{1024};
    test::ConstantBuilder m_Build{m_Arena};
    ControllerConstant* m_Constant = nullptr;
    // Kept apart from the arena so that Live counts the memory records and not the constants.
    CountingAllocator m_Allocator;
};

TEST_F(ControllerMemoryTest, CreatedFromTheConstantsDefaults)
{
    ControllerMemory* memory = CreateControllerMemory(*m_Constant, m_Allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->LayerWeights()[0], 1.0f);
    EXPECT_EQ(memory->LayerWeights()[1], 0.25f);
    EXPECT_EQ(memory->Values().m_FloatValues[0], 1.5f);
    EXPECT_EQ(memory->m_FirstEval, uint32_t(kFirstEvalPending));
    const StateMachineMemory& machine = memory->GetStateMachine(0);
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    EXPECT_EQ(machine.AutoWeights()[0], 0.0f);
    EXPECT_EQ(machine.m_TransitionIndex, kNoTransitionIndex);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, kNoTransitionIndex);
    EXPECT_EQ(machine.m_TransitionType, uint32_t(kTransitionFromList));
    DestroyControllerMemory(memory, m_Allocator);
    EXPECT_EQ(m_Allocator.Live(), 0);
}

TEST_F(ControllerMemoryTest, FailedAllocationsLeaveNothingBehind)
{
    // Creation is cut short after 0, 1, 2 and up to 11 allocations, so each round can stop it at a
    // different point of a partly built record.
    for (int allowed = 0; allowed < 12; ++allowed)
    {
        m_Allocator.FailAfter(allowed);
        ControllerMemory* memory = CreateControllerMemory(*m_Constant, m_Allocator);
        // Lifts the limit before cleanup. The result is passed on unchecked, so
        // DestroyControllerMemory has to accept whatever a failed creation returns.
        m_Allocator.FailAfter(-1);
        DestroyControllerMemory(memory, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0) << allowed;
    }
}

TEST_F(ControllerMemoryTest, FlatBlockHoldsTheRecordsInFieldOrder)
{
    ControllerMemory* memory = CreateControllerMemory(*m_Constant, m_Allocator);
    // These three values differ from the ones set at creation, which shows that flattening carries
    // over the current state and does not rebuild it from the constant.
    memory->GetStateMachine(1).m_CurrentStatePreviousTime = 0.75f;
    memory->GetStateMachine(0).AutoWeights()[0] = 0.5f;
    memory->m_FirstEval = kFirstEvalDone;
    size_t size = 0;
    FlattenControllerMemory(memory, size, m_Allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(size, 0u);
    // The separate pieces of the structured record are gone and one block remains.
    EXPECT_EQ(m_Allocator.Live(), 1);

    auto Address = [](const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
    const uintptr_t begin = Address(memory);
    const uintptr_t slots = Address(memory->m_StateMachineMemory.Get());
    const StateMachineMemory& first = memory->GetStateMachine(0);
    const StateMachineMemory& second = memory->GetStateMachine(1);
    // Addresses must rise strictly, which works only because each listed array has at least one
    // element. An empty array has no storage of its own to take a place in the order.
    const uintptr_t order[] = {begin,
                               slots,
                               Address(&first),
                               Address(first.AutoWeights()),
                               Address(&second),
                               Address(second.AutoWeights()),
                               Address(memory->LayerWeights()),
                               Address(memory->m_Values.Get()),
                               Address(memory->Values().m_BoolValues.data()),
                               Address(memory->Values().m_IntValues.data()),
                               Address(memory->Values().m_FloatValues.data())};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    // The last array has to start inside the reported size.
    EXPECT_LT(order[std::size(order) - 1], begin + size);
    EXPECT_EQ(second.m_CurrentStatePreviousTime, 0.75f);
    EXPECT_EQ(first.AutoWeights()[0], 0.5f);
    EXPECT_EQ(memory->Values().m_FloatValues[0], 1.5f);
    EXPECT_EQ(memory->m_FirstEval, uint32_t(kFirstEvalDone));
    // The fixture has no parameter of this kind, so its array stays null in the flat block too.
    EXPECT_EQ(memory->Values().m_PositionValues.data(), nullptr);

    // Flattening a flat record does nothing.
    ControllerMemory* before = memory;
    FlattenControllerMemory(memory, size, m_Allocator);
    EXPECT_EQ(memory, before);
    m_Allocator.Deallocate(memory);
    EXPECT_EQ(m_Allocator.Live(), 0);
}

TEST_F(ControllerMemoryTest, CopyBackKeepsABlockWithRoomAndMovesFromASmallerOne)
{
    ControllerMemory* source = CreateControllerMemory(*m_Constant, m_Allocator);
    source->GetStateMachine(0).m_CurrentStateIndex = 1;
    size_t sourceSize = 0;
    FlattenControllerMemory(source, sourceSize, m_Allocator);

    ControllerMemory* owned = CreateControllerMemory(*m_Constant, m_Allocator);
    size_t ownedSize = 0;
    FlattenControllerMemory(owned, ownedSize, m_Allocator);
    // Remembers the address, because copying into a block of equal size must reuse it and leave
    // the pointer unchanged.
    ControllerMemory* equal = owned;
    CopyBackControllerMemory(*source, owned, ownedSize, m_Allocator);
    EXPECT_EQ(owned, equal);
    EXPECT_EQ(ownedSize, sourceSize);
    EXPECT_EQ(owned->GetStateMachine(0).m_CurrentStateIndex, 1u);

    // A one-machine controller's block is smaller.
    m_Constant->m_StateMachineArray.m_Count = 1;
    // The layer count drops along with the machine count, since layer 1 refers to machine 1, which
    // is now outside the array.
    m_Constant->m_LayerArray.m_Count = 1;
    ControllerMemory* smaller = CreateControllerMemory(*m_Constant, m_Allocator);
    size_t smallerSize = 0;
    FlattenControllerMemory(smaller, smallerSize, m_Allocator);
    ASSERT_LT(smallerSize, sourceSize);
    // Used only for comparing addresses. The old block is released by the copy, so it must not be
    // read through this pointer or freed again.
    ControllerMemory* small = smaller;
    CopyBackControllerMemory(*source, smaller, smallerSize, m_Allocator);
    EXPECT_NE(smaller, small);
    EXPECT_EQ(smallerSize, sourceSize);
    EXPECT_EQ(smaller->m_StateMachineCount, 2u);
    EXPECT_EQ(smaller->GetStateMachine(0).m_CurrentStateIndex, 1u);

    // Without memory for the new block the record is gone.
    ControllerMemory* structured = CreateControllerMemory(*m_Constant, m_Allocator);
    // This record is still structured and its size is 0, so copying back needs a new block, and
    // the allocator is set to refuse it.
    size_t structuredSize = 0;
    m_Allocator.FailAfter(0);
    CopyBackControllerMemory(*source, structured, structuredSize, m_Allocator);
    m_Allocator.FailAfter(-1);
    EXPECT_EQ(structured, nullptr);
    // The size reports what the copy needed even though the pointer is null, so callers must test
    // the pointer and not the size.
    EXPECT_EQ(structuredSize, sourceSize);

    // The structured record is left out because the failed copy already released its pieces; the
    // final count confirms that.
    for (ControllerMemory* block : {source, owned, smaller})
        m_Allocator.Deallocate(block);
    EXPECT_EQ(m_Allocator.Live(), 0);
}

TEST_F(ControllerMemoryTest, ConstantWithoutParametersGivesEmptyValues)
{
    // Replaces the fixture's table and defaults with empty ones before the memory is created.
    m_Build.Parameters(*m_Constant, {});
    ControllerMemory* memory = CreateControllerMemory(*m_Constant, m_Allocator);
    size_t size = 0;
    FlattenControllerMemory(memory, size, m_Allocator);
    const ValueArray& values = memory->Values();
    EXPECT_EQ(values.m_BoolValues.size() + values.m_IntValues.size() + values.m_FloatValues.size() +
                  values.m_PositionValues.size() + values.m_QuaternionValues.size() + values.m_ScaleValues.size(),
              0u);
    // Empty arrays must hold null data after flattening, not a pointer to some zero-length spot in
    // the block.
    EXPECT_TRUE(values.m_BoolValues.m_Data.IsNull() && values.m_FloatValues.m_Data.IsNull() &&
                values.m_ScaleValues.m_Data.IsNull());
    m_Allocator.Deallocate(memory);
}

TEST(AvatarMemoryFlatTest, CopyBackRestoresEveryField)
{
    CountingAllocator allocator;
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    memory->m_AvatarX.t = float4{1.0f, 2.0f, 3.0f, 0.0f};
    // A unit quaternion, as 0.36 + 0.64 = 1.
    memory->m_LeftFootX.q = float4{0.0f, 0.6f, 0.0f, 0.8f};
    memory->m_RightFootX.s = float4{2.0f, 2.0f, 2.0f, 1.0f};
    memory->m_Pivot = float4{0.5f, 0.0f, 0.0f, 0.0f};
    memory->m_PivotWeight = 0.25f;
    memory->m_FirstEval = false;
    memory->m_SkeletonPoseOutputReady = true;
    size_t size = 0;
    FlattenAvatarMemory(memory, size, allocator);
    // The flat size equals the struct size, so no arrays trail behind the record.
    ASSERT_EQ(size, sizeof(AvatarMemory));

    AvatarMemory* fresh = CreateAvatarMemory(allocator);
    size_t freshSize = 0;
    FlattenAvatarMemory(fresh, freshSize, allocator);
    CopyBackAvatarMemory(*memory, fresh, freshSize, allocator);
    // Exact comparison is fine here, because the values are copied and not computed.
    EXPECT_EQ(fresh->m_AvatarX.t.y, 2.0f);
    EXPECT_EQ(fresh->m_LeftFootX.q.y, 0.6f);
    EXPECT_EQ(fresh->m_RightFootX.s.x, 2.0f);
    EXPECT_EQ(fresh->m_Pivot.x, 0.5f);
    EXPECT_EQ(fresh->m_PivotWeight, 0.25f);
    EXPECT_FALSE(fresh->m_FirstEval);
    EXPECT_TRUE(fresh->m_SkeletonPoseOutputReady);
    allocator.Deallocate(memory);
    allocator.Deallocate(fresh);
    EXPECT_EQ(allocator.Live(), 0);
}
} // namespace
} // namespace motrix
