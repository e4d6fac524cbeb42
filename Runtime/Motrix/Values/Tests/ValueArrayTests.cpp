/*
 * Checks the typed value arrays: creation and its failure paths, copies by prefix, map and mask,
 * the weighted mixer, layer blending and differences from a reference. A ValueArrayConstant
 * describes the values by ID, type and index within their kind, and the arrays, masks and weights
 * are made to match it. The fixture's helpers create these objects and record them for TearDown,
 * so tests work with references and destroy only what they created directly. Both go through one
 * counting allocator, whose live count must be 0 at the end.
 */
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <vector>

namespace motrix
{

namespace
{
// One entry of a constant as a test writes it down; the third field, the index within the kind, is
// worked out by Constant.
struct Entry
{
    uint32_t id;
    uint32_t type;
};

// Makes constants, arrays, masks and weight arrays, and destroys them all at
// the end of the test, which then checks that nothing was left allocated.
class ValueArrayTest : public testing::Test
{
protected:
    // Runs even when a fatal assertion has ended the test early. An object that a test destroys
    // itself must not be in these lists, or it would be destroyed twice.
    void TearDown() override
    {
        for (ValueArray* values : m_Arrays)
            DestroyValueArray(values, m_Allocator);
        for (ValueArrayMask* mask : m_Masks)
            DestroyValueArrayMask(mask, m_Allocator);
        for (ValueArrayWeight* weights : m_Weights)
            DestroyValueArrayWeight(weights, m_Allocator);
        for (ValueArrayConstant* constant : m_Constants)
            DestroyValueArrayConstant(constant, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
    }

    // Each entry at the next index of its kind; bools and triggers share one.
    const ValueArrayConstant& Constant(std::initializer_list<Entry> entries)
    {
        // The type passed here does not matter, since the loop below overwrites the ID, type and
        // index of each entry.
        ValueArrayConstant* constant =
            CreateValueArrayConstant(kNoValueType, static_cast<uint32_t>(entries.size()), m_Allocator);
        m_Constants.push_back(constant);
        std::map<uint32_t, uint32_t> nextIndex;
        uint32_t i = 0;
        for (const Entry& entry : entries)
        {
            ValueConstant& value = constant->m_ValueArray[i++];
            value.m_ID = entry.id;
            value.m_Type = entry.type;
            // The map starts a type it has not seen at 0. A bool, two floats and a trigger get the
            // indices 0, 0, 1, 1: the floats count on their own, while the trigger continues after
            // the bool.
            value.m_Index = nextIndex[entry.type == kTriggerType ? uint32_t(kBoolType) : entry.type]++;
        }
        return *constant;
    }

    ValueArray& Array(const ValueArrayConstant& constant)
    {
        m_Arrays.push_back(CreateValueArray(constant, m_Allocator));
        // The reference is to the array, not to the vector's element, so it stays valid when later
        // calls make the vector grow.
        return *m_Arrays.back();
    }

    // Fills the new mask with value. Bools and triggers have no elements in it, so value says
    // nothing about them.
    ValueArrayMask& Mask(const ValueArrayConstant& constant, bool value)
    {
        m_Masks.push_back(CreateValueArrayMask(constant, m_Allocator));
        SetValueArrayMask(*m_Masks.back(), value);
        return *m_Masks.back();
    }

    // Returned as created, with all weights at 0, which the mixer needs as the start of its sums.
    ValueArrayWeight& Weights(const ValueArrayConstant& constant)
    {
        m_Weights.push_back(CreateValueArrayWeight(constant, m_Allocator));
        return *m_Weights.back();
    }

    // Open to the tests, which make it fail on purpose and create objects of their own with it.
    // Those objects have to be destroyed before TearDown checks the count.
    CountingAllocator m_Allocator;

private:
    std::vector<ValueArrayConstant*> m_Constants;
    std::vector<ValueArray*> m_Arrays;
    std::vector<ValueArrayMask*> m_Masks;
    std::vector<ValueArrayWeight*> m_Weights;
};

// The sizes in the order bool, int, float, position, quaternion, scale. Arrays, masks and weights
// name their members alike, so one template serves all three.
template<class Layout>
std::vector<uint32_t> Counts(const Layout& layout)
{
    return {layout.m_BoolValues.size(),     layout.m_IntValues.size(),        layout.m_FloatValues.size(),
            layout.m_PositionValues.size(), layout.m_QuaternionValues.size(), layout.m_ScaleValues.size()};
}

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// No lane is 0 and the length is 1, so a mixed-up lane, a wrong sign or a wrong order of factors
// changes the result.
const float4 kRotation = Normalized({0.1f, 0.2f, 0.3f, 0.9f});
} // namespace

TEST_F(ValueArrayTest, ArraysAreSizedPerKindWithTheirDefaultsAndAlignment)
{
    const ValueArrayConstant& constant = Constant({{1, kFloatType},
                                                   {2, 2},
                                                   {3, kBoolType},
                                                   {4, kQuaternionType},
                                                   {5, 5},
                                                   {6, kTriggerType},
                                                   {7, kNoValueType},
                                                   {8, kPositionType},
                                                   {9, kScaleType},
                                                   {10, kIntType},
                                                   {11, kQuaternionType}});
    const ValueArray& values = Array(constant);
    // The bool and the trigger together make 2 bools, and the two quaternion entries make 2
    // quaternions. The entries of type 2, 5 and kNoValueType add no element to any array.
    EXPECT_EQ(Counts(values), (std::vector<uint32_t>{2, 1, 1, 1, 2, 1}));
    // Masks and weights match the array's sizes except for bools, of which they have none.
    EXPECT_EQ(Counts(Mask(constant, false)), (std::vector<uint32_t>{0, 1, 1, 1, 2, 1}));
    EXPECT_EQ(Counts(Weights(constant)), (std::vector<uint32_t>{0, 1, 1, 1, 2, 1}));

    EXPECT_FALSE(values.m_BoolValues[0] || values.m_BoolValues[1]);
    EXPECT_EQ(values.m_IntValues[0], 0);
    EXPECT_EQ(values.m_FloatValues[0], 0.0f);
    EXPECT_EQ(values.m_PositionValues[0], (float4{0, 0, 0, 0}));
    EXPECT_EQ(values.m_QuaternionValues[1], QuatIdentity());
    EXPECT_EQ(values.m_ScaleValues[0], (float4{1, 1, 1, 1}));
    EXPECT_TRUE(IsAligned(values.m_PositionValues.data(), 16));
    EXPECT_TRUE(IsAligned(values.m_QuaternionValues.data(), 16));
    EXPECT_TRUE(IsAligned(values.m_ScaleValues.data(), 16));

    // Bools and triggers alone give masks and weights without any element.
    const ValueArrayConstant& bools = Constant({{1, kBoolType}, {2, kTriggerType}});
    // In parentheses this is a vector of six zeros, one for each kind, not one holding 6 and 0.
    EXPECT_EQ(Counts(Mask(bools, true)), (std::vector<uint32_t>(6, 0)));
    EXPECT_EQ(Counts(Weights(bools)), (std::vector<uint32_t>(6, 0)));
}

TEST_F(ValueArrayTest, CreationThatRunsOutOfMemoryReturnsNullAndLeavesNothingAllocated)
{
    const ValueArrayConstant& constant =
        Constant({{1, kFloatType}, {2, kBoolType}, {3, kIntType}, {4, kQuaternionType}, {5, kPositionType}});
    // The constant itself is allocated, so the count to return to after each failure is not 0.
    const int before = m_Allocator.Live();
    // The record and the five element blocks: every one of them failing in turn.
    for (int allocations = 0; allocations < 6; ++allocations)
    {
        // At 0 the record is refused; at 5 the record and four element blocks are granted and the
        // last block is refused, so all the earlier ones have to be given back.
        m_Allocator.FailAfter(allocations);
        EXPECT_EQ(CreateValueArray(constant, m_Allocator), nullptr) << allocations;
        EXPECT_EQ(m_Allocator.Live(), before) << allocations;
    }
    // A constant needs its record and its block of entries: the first is granted, the second
    // refused.
    m_Allocator.FailAfter(1);
    EXPECT_EQ(CreateValueArrayConstant(kFloatType, 3, m_Allocator), nullptr);
    // A used-up allowance stays at 0 and keeps refusing, so the allocator has to be switched back
    // by hand.
    m_Allocator.FailAfter(-1);
    EXPECT_EQ(m_Allocator.Live(), before);
    DestroyValueArray(nullptr, m_Allocator);
    DestroyValueArrayConstant(nullptr, m_Allocator);
}

TEST_F(ValueArrayTest, ConstantsAreInitialisedCopiedAndSearchedFromTheStart)
{
    // Created directly rather than through the fixture, so this test has to destroy it.
    ValueArrayConstant* made = CreateValueArrayConstant(kFloatType, 3, m_Allocator);
    ASSERT_NE(made, nullptr);
    // New entries have no ID yet, and as they all share one type their indices simply count up: 0,
    // 1, 2.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(made->m_ValueArray[i].m_ID, 0u);
        EXPECT_EQ(made->m_ValueArray[i].m_Type, uint32_t(kFloatType));
        EXPECT_EQ(made->m_ValueArray[i].m_Index, i);
    }
    DestroyValueArrayConstant(made, m_Allocator);

    const ValueArrayConstant& constant = Constant({{7, kFloatType}, {9, kIntType}, {7, kFloatType}});
    // The count may be smaller than the source's: of the three entries only the first two are
    // taken.
    ValueArrayConstant* copy = CopyValueArrayConstant(constant, 2, m_Allocator);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_ValueArray.size(), 2u);
    EXPECT_EQ(copy->m_ValueArray[1].m_ID, 9u);
    EXPECT_EQ(copy->m_ValueArray[1].m_Type, uint32_t(kIntType));

    // ID 7 stands at entries 0 and 2, and the search from the start returns 0.
    EXPECT_EQ(FindValueIndex(&constant, 7), 0);
    EXPECT_EQ(FindValueIndex(&constant, 9), 1);
    EXPECT_EQ(FindValueIndex(&constant, 8), -1);
    // A null constant and one without entries both count as having no match.
    EXPECT_EQ(FindValueIndex(nullptr, 7), -1);
    EXPECT_EQ(FindValueIndex(&Constant({}), 0), -1);
    DestroyValueArrayConstant(copy, m_Allocator);
}

TEST_F(ValueArrayTest, CopiesBetweenConstantsTakeTheCommonPrefixOrFollowTheMap)
{
    const ValueArrayConstant& wide = Constant({{1, kFloatType}, {2, kFloatType}, {3, kPositionType}, {4, kIntType}});
    const ValueArrayConstant& narrow = Constant({{1, kFloatType}, {5, kBoolType}, {6, kFloatType}});
    ValueArray& source = Array(wide);
    source.m_FloatValues[0] = 1.5f;
    source.m_FloatValues[1] = 2.5f;
    source.m_PositionValues[0] = {1, 2, 3, 0};
    source.m_IntValues[0] = 42;

    ValueArray& prefix = Array(narrow);
    prefix.m_BoolValues[0] = true;
    // Copies by position within each kind, without regard to IDs: the second float has ID 2 in
    // wide and 6 in narrow and is copied all the same. Wide has no bool, so the common prefix of
    // that kind is empty and the bool in prefix stays true.
    ValueArrayCopy(source, prefix);
    EXPECT_EQ(prefix.m_FloatValues[0], 1.5f);
    EXPECT_EQ(prefix.m_FloatValues[1], 2.5f);
    EXPECT_TRUE(prefix.m_BoolValues[0]);

    // Gather: narrow entry 0 takes wide entry 1; entry 2 names a position,
    // which is of another kind; entry 1 is unmapped.
    ValueArray& gathered = Array(narrow);
    // One element per entry of narrow, naming the entry of wide to read. Narrow entry 2 is the
    // second float, so skipping it leaves m_FloatValues[1] at its default 0.
    const int32_t gatherMap[] = {1, -1, 2};
    ValueArrayGather(wide, source, narrow, gathered, gatherMap);
    EXPECT_EQ(gathered.m_FloatValues[0], 2.5f);
    EXPECT_EQ(gathered.m_FloatValues[1], 0.0f);

    // Scatter, the map indexed by source entries: wide entry 0 into narrow
    // entry 2, the position nowhere, the int into a float (skipped).
    ValueArray& scattered = Array(narrow);
    // One element per entry of wide. Narrow entry 2 is float index 1, so that is where 1.5
    // arrives, while the int 42 aimed at float index 0 is dropped and leaves 0 there.
    const int32_t scatterMap[] = {2, -1, -1, 0};
    ValueArrayScatter(wide, source, narrow, scattered, scatterMap);
    EXPECT_EQ(scattered.m_FloatValues[0], 0.0f);
    EXPECT_EQ(scattered.m_FloatValues[1], 1.5f);
}

TEST_F(ValueArrayTest, MaskedCopyLeavesBoolsForWhichTheMaskHasNoElement)
{
    const ValueArrayConstant& constant =
        Constant({{1, kBoolType}, {2, kFloatType}, {3, kFloatType}, {4, kTriggerType}});
    ValueArray& source = Array(constant);
    source.m_BoolValues[0] = true;
    source.m_BoolValues[1] = true;
    source.m_FloatValues[0] = 1.0f;
    source.m_FloatValues[1] = 2.0f;
    ValueArray& destination = Array(constant);
    ValueArrayMask& mask = Mask(constant, false);
    mask.m_FloatValues[1] = true;

    // Both source bools are true, but a mask made from a constant has no bool elements, and a
    // value without a mask element is not copied.
    ValueArrayMaskedCopy(source, destination, mask);
    EXPECT_EQ(destination.m_FloatValues[0], 0.0f);
    EXPECT_EQ(destination.m_FloatValues[1], 2.0f);
    EXPECT_FALSE(destination.m_BoolValues[0] || destination.m_BoolValues[1]);

    // A mask with one bool element copies the first bool only.
    bool boolMask[] = {true};
    // The mask borrows a local array here; the data pointer and the count have to be changed
    // together.
    mask.m_BoolValues.m_Data.Set(boolMask);
    mask.m_BoolValues.m_Count = 1;
    ValueArrayMaskedCopy(source, destination, mask);
    EXPECT_TRUE(destination.m_BoolValues[0]);
    EXPECT_FALSE(destination.m_BoolValues[1]);
    // The borrowed array does not belong to the allocator, so it is taken out again before
    // TearDown destroys the mask.
    mask.m_BoolValues.m_Data.Set(nullptr);
    mask.m_BoolValues.m_Count = 0;
}

TEST_F(ValueArrayTest, MaskOperationsWorkElementwiseOnTheMaskableArrays)
{
    const ValueArrayConstant& constant = Constant({{1, kFloatType}, {2, kFloatType}, {3, kIntType}, {4, kScaleType}});
    ValueArrayMask& a = Mask(constant, false);
    EXPECT_FALSE(a.m_FloatValues[0] || a.m_FloatValues[1] || a.m_IntValues[0] || a.m_ScaleValues[0]);
    SetValueArrayMask(a, true);
    EXPECT_TRUE(a.m_FloatValues[0] && a.m_FloatValues[1] && a.m_IntValues[0] && a.m_ScaleValues[0]);

    ValueArrayMask& b = Mask(constant, false);
    b.m_FloatValues[1] = true;
    b.m_ScaleValues[0] = true;
    // The result goes into the first mask. That one is all true here, so it becomes equal to b.
    AndValueArrayMask(a, b);
    EXPECT_EQ(std::vector<bool>({a.m_FloatValues[0], a.m_FloatValues[1], a.m_IntValues[0], a.m_ScaleValues[0]}),
              std::vector<bool>({false, true, false, true}));
    InvertValueArrayMask(a);
    EXPECT_EQ(std::vector<bool>({a.m_FloatValues[0], a.m_FloatValues[1], a.m_IntValues[0], a.m_ScaleValues[0]}),
              std::vector<bool>({true, false, true, false}));
    // The destination comes first, unlike in ValueArrayCopy, where the source does. After the
    // inversion a was the opposite of b in each element, so the copy changes all of them.
    CopyValueArrayMask(a, b);
    EXPECT_EQ(std::vector<bool>({a.m_FloatValues[0], a.m_FloatValues[1], a.m_IntValues[0], a.m_ScaleValues[0]}),
              std::vector<bool>({false, true, false, true}));
    ClearValueArrayMask(a);
    EXPECT_FALSE(a.m_FloatValues[1] || a.m_ScaleValues[0]);

    ValueArrayWeight& weights = Weights(constant);
    EXPECT_EQ(weights.m_FloatValues[1], 0.0f);
    SetValueArrayWeight(weights, 0.75f);
    EXPECT_EQ(weights.m_IntValues[0], 0.75f);
    EXPECT_EQ(weights.m_ScaleValues[0], 0.75f);
}

TEST_F(ValueArrayTest, PlainMixerAccumulatesWeightedSumsAndFinishesWithTheDefaults)
{
    const ValueArrayConstant& constant =
        Constant({{1, kFloatType}, {2, kQuaternionType}, {3, kPositionType}, {4, kFloatType}});
    // These three carry the mixer's state from one input to the next: the weighted sums, the total
    // weight of each value, and which values have been written at all.
    ValueArray& output = Array(constant);
    ValueArrayWeight& weights = Weights(constant);
    ValueArrayMask& mask = Mask(constant, false);
    ValueArray& first = Array(constant);
    ValueArray& second = Array(constant);
    // The inputs write everything but the second float.
    ValueArrayMask& written = Mask(constant, true);
    written.m_FloatValues[1] = false;
    first.m_FloatValues[0] = 1.0f;
    second.m_FloatValues[0] = 3.0f;
    first.m_QuaternionValues[0] = kRotation;
    second.m_QuaternionValues[0] = -kRotation;
    first.m_PositionValues[0] = {1, 2, 3, 0};
    second.m_PositionValues[0] = {3, 2, 1, 0};
    // An element that no input writes; 9 has to survive both the accumulation and the finish.
    output.m_FloatValues[1] = 9.0f;

    // Each input adds its weight times its value: the float becomes 0.3 * 1 + 0.3 * 3 = 1.2 and
    // its total weight 0.6.
    ValueArrayBlendAccumulate(output, weights, mask, first, written, 0.3f);
    ValueArrayBlendAccumulate(output, weights, mask, second, written, 0.3f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 1.2f);
    EXPECT_FLOAT_EQ(weights.m_FloatValues[0], 0.6f);
    // q and -q are one rotation: the second is aligned with the sum, which
    // becomes 2w q rather than 0.
    EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0], 0.6f * kRotation, 1e-6f));
    EXPECT_TRUE(Float4Near(output.m_PositionValues[0], {1.2f, 1.2f, 1.2f, 0}, 1e-6f));
    EXPECT_TRUE(mask.m_FloatValues[0]);
    EXPECT_FALSE(mask.m_FloatValues[1]);
    EXPECT_EQ(output.m_FloatValues[1], 9.0f);

    ValueArray& defaults = Array(constant);
    defaults.m_FloatValues[0] = 10.0f;
    defaults.m_FloatValues[1] = 10.0f;
    defaults.m_PositionValues[0] = {5, 5, 5, 0};
    // The weight missing up to 1 is filled with the defaults: 1 - 0.6 = 0.4, so the float becomes
    // 1.2 + 0.4 * 10 = 5.2 and each position lane 1.2 + 0.4 * 5 = 3.2. The second float has a
    // false mask, so its default of 10 is not used.
    ValueArrayBlendFinish(output, mask, weights, &defaults);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 1.2f + 0.4f * 10.0f);
    EXPECT_EQ(output.m_FloatValues[1], 9.0f);
    EXPECT_TRUE(Float4Near(output.m_PositionValues[0], {3.2f, 3.2f, 3.2f, 0}, 1e-6f));
    // The default rotation was left at the identity. It is added with the same 0.4, and the sum,
    // which is not of unit length, is normalised at the end.
    EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0], Normalized(0.6f * kRotation + 0.4f * QuatIdentity()), 1e-6f));
}

TEST_F(ValueArrayTest, PlainMixerGivesAnIntTheValueOfTheHeaviestInputTheEarlierOnATie)
{
    struct Case
    {
        float first;
        float second;
        int32_t expected;
    };
    // The second input has to be strictly heavier to replace the first: 0.6 after 0.4 gives 2,
    // while 0.5 after 0.5 keeps 1.
    for (const Case& c : {Case{0.5f, 0.5f, 1}, Case{0.4f, 0.6f, 2}, Case{0.6f, 0.4f, 1}, Case{0.0f, 0.0f, 1}})
    {
        // All objects are made anew for each case, because output, weights and mask carry state
        // from one call to the next.
        const ValueArrayConstant& constant = Constant({{1, kIntType}});
        ValueArray& output = Array(constant);
        ValueArrayWeight& weights = Weights(constant);
        ValueArrayMask& mask = Mask(constant, false);
        ValueArray& first = Array(constant);
        ValueArray& second = Array(constant);
        ValueArrayMask& written = Mask(constant, true);
        first.m_IntValues[0] = 1;
        second.m_IntValues[0] = 2;
        ValueArrayBlendAccumulate(output, weights, mask, first, written, c.first);
        ValueArrayBlendAccumulate(output, weights, mask, second, written, c.second);
        // first doubles as the defaults, so when both weights are 0 the expected 1 is right
        // whether it comes from the input or from the defaults.
        ValueArrayBlendFinish(output, mask, weights, &first);
        EXPECT_EQ(output.m_IntValues[0], c.expected) << c.first << " " << c.second;
    }
}

TEST_F(ValueArrayTest, OverrideLayerSwitchesIntsAboveHalfAndCopiesAtFullWeight)
{
    const ValueArrayConstant& constant =
        Constant({{1, kIntType}, {2, kFloatType}, {3, kQuaternionType}, {4, kPositionType}, {5, kScaleType}});
    struct Case
    {
        float w;
        int32_t expectedInt;
    };
    // An int cannot be mixed, so it changes over as a whole: at exactly 0.5 the default 10 still
    // holds, at 0.51 the layer's 20 does.
    for (const Case& c : {Case{0.5f, 10}, Case{0.51f, 20}, Case{1.0f, 20}})
    {
        ValueArray& defaults = Array(constant);
        defaults.m_IntValues[0] = 10;
        defaults.m_FloatValues[0] = 4.0f;
        defaults.m_QuaternionValues[0] = kRotation;
        ValueArray& layer = Array(constant);
        layer.m_IntValues[0] = 20;
        layer.m_FloatValues[0] = 8.0f;
        // Not of unit length: a full-weight layer passes it on as it is.
        layer.m_QuaternionValues[0] = {0.0f, 0.0f, 0.0f, 2.0f};
        layer.m_PositionValues[0] = {2, 4, 6, 0};
        layer.m_ScaleValues[0] = {3, 3, 3, 1};
        ValueArray& output = Array(constant);
        // True marks a value that no layer has written yet; the blend clears the elements of the
        // values it writes.
        ValueArrayMask& pending = Mask(constant, true);
        ValueArrayLayerBlend(defaults, layer, Mask(constant, true), false, output, pending, c.w);

        EXPECT_EQ(output.m_IntValues[0], c.expectedInt) << c.w;
        EXPECT_FALSE(pending.m_IntValues[0] || pending.m_FloatValues[0] || pending.m_QuaternionValues[0]);
        // At full weight the comparisons are exact, because the layer's values are copied rather
        // than computed. A blend would have normalised the quaternion of length 2.
        if (c.w >= 1.0f)
        {
            EXPECT_EQ(output.m_FloatValues[0], 8.0f);
            EXPECT_EQ(output.m_QuaternionValues[0], (float4{0.0f, 0.0f, 0.0f, 2.0f}));
            EXPECT_EQ(output.m_PositionValues[0], (float4{2, 4, 6, 0}));
            EXPECT_EQ(output.m_ScaleValues[0], (float4{3, 3, 3, 1}));
        }
        else
        {
            // With w = 0.5 this is 8 * 0.5 + 0.5 * 4 = 6.
            EXPECT_FLOAT_EQ(output.m_FloatValues[0], 8.0f * c.w + (1.0f - c.w) * 4.0f);
            // The expected rotation is the straight interpolation of the four lanes, normalised
            // afterwards, with the layer's length of 2 entering as it is. The dot product of the
            // two quaternions is positive, so neither has to change its sign first.
            EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0],
                                   Normalized(kRotation + c.w * (float4{0, 0, 0, 2} - kRotation)), 1e-6f));
            // Positions and scales of the defaults were not set, so the blend starts from 0 and
            // from 1: at weight 0.5 a layer scale of 3 gives 1 + 0.5 * 2 = 2.
            EXPECT_TRUE(Float4Near(output.m_PositionValues[0], c.w * float4{2, 4, 6, 0}, 1e-6f));
            EXPECT_TRUE(Float4Near(output.m_ScaleValues[0], float4{1, 1, 1, 1} + c.w * float4{2, 2, 2, 0}, 1e-6f));
        }
    }
}

TEST_F(ValueArrayTest, LayersBuildOnEachOtherAndLeaveUntouchedValuesAlone)
{
    const ValueArrayConstant& constant =
        Constant({{1, kFloatType}, {2, kFloatType}, {3, kQuaternionType}, {4, kPositionType}});
    ValueArray& defaults = Array(constant);
    defaults.m_FloatValues[0] = 1.0f;
    ValueArray& output = Array(constant);
    // Neither layer writes the second float, so 7 has to come through both calls.
    output.m_FloatValues[1] = 7.0f;
    ValueArrayMask& pending = Mask(constant, true);

    ValueArray& base = Array(constant);
    base.m_FloatValues[0] = 3.0f;
    base.m_QuaternionValues[0] = kRotation;
    base.m_PositionValues[0] = {1, 1, 1, 0};
    ValueArrayMask& baseWrites = Mask(constant, true);
    baseWrites.m_FloatValues[1] = false;
    ValueArrayLayerBlend(defaults, base, baseWrites, false, output, pending, 1.0f);

    // An additive layer on top: onto the first layer's output, not the defaults.
    ValueArray& additive = Array(constant);
    additive.m_FloatValues[0] = 2.0f;
    const float4 turn = Normalized({0.0f, 0.0f, 0.4f, 0.9f});
    additive.m_QuaternionValues[0] = turn;
    additive.m_PositionValues[0] = {2, 0, 0, 0};
    // The float becomes 3 + 2 * 0.5 = 4; starting from the default 1 would give 2. pending is
    // already false for the values the first layer wrote, and the same mask leaves the second
    // float out again.
    ValueArrayLayerBlend(defaults, additive, baseWrites, true, output, pending, 0.5f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 3.0f + 2.0f * 0.5f);
    // The additive rotation is first scaled by the weight and then stands on the right of the
    // rotation below it; the other order would give another result.
    EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0], QuatMul(kRotation, qweight(turn, 0.5f)), 1e-6f));
    EXPECT_TRUE(Float4Near(output.m_PositionValues[0], {2, 1, 1, 0}, 1e-6f));

    // Inverted, pending becomes the mask of the values that some layer has written.
    InvertValueArrayMask(pending);
    EXPECT_TRUE(pending.m_FloatValues[0]);
    EXPECT_FALSE(pending.m_FloatValues[1]);
    EXPECT_EQ(output.m_FloatValues[1], 7.0f);
}

TEST_F(ValueArrayTest, DifferencesFromAReferenceAreSubtractedAndAddedBack)
{
    const ValueArrayConstant& constant =
        Constant({{1, kFloatType}, {2, kQuaternionType}, {3, kPositionType}, {4, kIntType}});
    ValueArrayMask& all = Mask(constant, true);
    ValueArray& reference = Array(constant);
    reference.m_FloatValues[0] = 1.0f;
    reference.m_QuaternionValues[0] = kRotation;
    reference.m_PositionValues[0] = {1, 2, 3, 0};
    reference.m_IntValues[0] = 5;
    ValueArray& pose = Array(constant);
    const float4 target = Normalized({-0.3f, 0.5f, 0.1f, 0.7f});
    pose.m_FloatValues[0] = 4.0f;
    pose.m_QuaternionValues[0] = target;
    pose.m_PositionValues[0] = {0, 0, 1, 0};
    pose.m_IntValues[0] = 9;

    ValueArray& difference = Array(constant);
    ValueArrayCopy(pose, difference);
    // Works in place on the second argument: the float becomes 4 - 1 = 3 and the rotation the
    // conjugate of the reference times the pose. An int has no difference and keeps its 9.
    ValueArraySubtractReference(reference, difference, all);
    EXPECT_EQ(difference.m_FloatValues[0], 3.0f);
    EXPECT_TRUE(Float4Near(difference.m_QuaternionValues[0], QuatMul(QuatConj(kRotation), target), 1e-6f));
    EXPECT_EQ(difference.m_PositionValues[0], (float4{-1, -2, -2, 0}));
    EXPECT_EQ(difference.m_IntValues[0], 9);

    // The whole difference from the reference to the pose, added onto the
    // reference, gives the pose back.
    ValueArray& output = Array(constant);
    ValueArrayCopy(reference, output);
    // Takes the pose and the reference themselves and forms the difference on the way: 1 + (4 - 1)
    // * 1 = 4. The int is left out here too, so output keeps the 5 copied from the reference.
    ValueArrayAddDifference(pose, reference, output, all, 1.0f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 4.0f);
    EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0], target, 1e-6f));
    EXPECT_TRUE(Float4Near(output.m_PositionValues[0], {0, 0, 1, 0}, 1e-6f));
    EXPECT_EQ(output.m_IntValues[0], 5);

    // A difference of a half turn at weight 0 has no length: the output
    // stays as it was instead of becoming non-numbers.
    ValueArray& halfTurn = Array(constant);
    halfTurn.m_QuaternionValues[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    // The new array given as the reference holds the identity rotation, so the difference is the
    // half turn itself, whose w is 0.
    ValueArrayAddDifference(halfTurn, Array(constant), output, all, 0.0f);
    EXPECT_TRUE(Float4Near(output.m_QuaternionValues[0], target, 1e-6f));
}
} // namespace motrix
