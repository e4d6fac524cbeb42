/*
 * Stores values by kind, one block each for bools, ints, floats, positions, quaternions and
 * scales, and blends such sets under masks and weights. A ValueArrayConstant describes the
 * entries: a type picks the block and an index the element in it. Arrays, masks and weights
 * created from the same constant have equal block sizes, bools aside, so one index reaches a
 * value, its mask and its weight. Weighted mixing starts from a cleared mask, calls
 * ValueArrayBlendAccumulate per input and ends with ValueArrayBlendFinish; layering instead calls
 * ValueArrayLayerBlend per layer, with a pending mask that starts out set.
 */
#include "Runtime/Motrix/Values/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace motrix
{
namespace
{
constexpr size_t kRecordAlignment = 8;

// The number of elements of each kind an array made from a constant holds.
struct KindCounts
{
    // Triggers are counted here too, since they share the bool block.
    uint32_t bools = 0;
    uint32_t ints = 0;
    uint32_t floats = 0;
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
};

// The counts become the block sizes, so an entry's m_Index has to be below the count of its kind.
// For types bool, trigger, float the result is 2 bools and 1 float. An entry of another type gets
// no storage.
KindCounts CountKinds(const ValueArrayConstant& constant)
{
    KindCounts counts;
    const ValueConstant* entries = constant.m_ValueArray.data();
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
    {
        switch (entries[i].m_Type)
        {
        case kBoolType:
        case kTriggerType: ++counts.bools; break;
        case kIntType: ++counts.ints; break;
        case kFloatType: ++counts.floats; break;
        case kPositionType: ++counts.positions; break;
        case kQuaternionType: ++counts.quaternions; break;
        case kScaleType: ++counts.scales; break;
        default: break;
        }
    }
    return counts;
}

// The blocks differ in element type, so the function has to be generic. Works on values, masks and
// weights alike because they name their blocks the same.
template<class Layout, class Function>
void ForEachArray(Layout& layout, Function&& function)
{
    function(layout.m_BoolValues);
    function(layout.m_IntValues);
    function(layout.m_FloatValues);
    function(layout.m_PositionValues);
    function(layout.m_QuaternionValues);
    function(layout.m_ScaleValues);
}

// Each element block is a separate allocation at its element's alignment.
template<class T>
bool AllocateElements(OffsetArray<T>& array, uint32_t count, const T& initial, memory::Allocator& allocator)
{
    // An empty block is a success without an allocation, and its count stays 0, which
    // DestroyLayout reads as nothing to free.
    if (count == 0)
        return true;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (elements == nullptr)
        return false;
    std::fill_n(elements, count, initial);
    // The pointer and count are set only once the memory is there, so a failed block is not
    // mistaken for an allocated one during cleanup.
    array.m_Data.Set(elements);
    array.m_Count = count;
    return true;
}

// Also cleans up a half-built layout: blocks whose allocation was never reached or failed still
// have a count of 0 and are skipped.
template<class Layout>
void DestroyLayout(Layout* layout, memory::Allocator& allocator)
{
    if (layout == nullptr)
        return;
    // The blocks go first, because the only pointers to them live in the record that is destroyed
    // and freed below.
    ForEachArray(*layout, [&](auto& array) {
        if (array.m_Count != 0)
            allocator.Deallocate(array.data());
    });
    layout->~Layout();
    allocator.Deallocate(layout);
}

// Bools, ints and floats start at boolValue, intValue and floatValue; the
// three vector kinds at their own values.
template<class Layout, class B, class I, class F, class V>
Layout* CreateLayout(const KindCounts& counts, B boolValue, I intValue, F floatValue, V position, V quaternion, V scale,
                     memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Layout), kRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    Layout* layout = new (memory) Layout();
    // The chain stops at the first failed allocation. DestroyLayout then returns the blocks made
    // so far together with the record, so the caller gets either a complete layout or null.
    if (!AllocateElements(layout->m_BoolValues, counts.bools, boolValue, allocator) ||
        !AllocateElements(layout->m_IntValues, counts.ints, intValue, allocator) ||
        !AllocateElements(layout->m_FloatValues, counts.floats, floatValue, allocator) ||
        !AllocateElements(layout->m_PositionValues, counts.positions, position, allocator) ||
        !AllocateElements(layout->m_QuaternionValues, counts.quaternions, quaternion, allocator) ||
        !AllocateElements(layout->m_ScaleValues, counts.scales, scale, allocator))
    {
        DestroyLayout(layout, allocator);
        return nullptr;
    }
    return layout;
}

// Masks and weights have no element for bools and triggers.
KindCounts MaskCounts(const ValueArrayConstant& constant)
{
    KindCounts counts = CountKinds(constant);
    counts.bools = 0;
    return counts;
}

// Copies as many elements as both blocks have and leaves the rest of a longer destination as it
// was: from 5 elements into 3 it copies 3, from 3 into 5 it leaves the last 2 alone.
template<class T>
void CopyPrefix(const OffsetArray<T>& source, OffsetArray<T>& destination)
{
    const uint32_t count = std::min(source.size(), destination.size());
    if (count != 0)
        std::memcpy(destination.data(), source.data(), sizeof(T) * count);
}

// The indices count within the block of the given type, not within the constant's entries. The
// type must be that of both elements, which the callers check first; a type without a block copies
// nothing.
void CopyElement(const ValueArray& source, uint32_t sourceIndex, ValueArray& destination, uint32_t destinationIndex,
                 uint32_t type)
{
    switch (type)
    {
    case kBoolType:
    case kTriggerType: destination.m_BoolValues[destinationIndex] = source.m_BoolValues[sourceIndex]; break;
    case kIntType: destination.m_IntValues[destinationIndex] = source.m_IntValues[sourceIndex]; break;
    case kFloatType: destination.m_FloatValues[destinationIndex] = source.m_FloatValues[sourceIndex]; break;
    case kPositionType: destination.m_PositionValues[destinationIndex] = source.m_PositionValues[sourceIndex]; break;
    case kQuaternionType:
        destination.m_QuaternionValues[destinationIndex] = source.m_QuaternionValues[sourceIndex];
        break;
    case kScaleType: destination.m_ScaleValues[destinationIndex] = source.m_ScaleValues[sourceIndex]; break;
    default: break;
    }
}

template<class T>
void MaskedCopy(const OffsetArray<T>& source, OffsetArray<T>& destination, const OffsetArray<bool>& mask)
{
    // The source size plays no part in the limit, so the source must have an element at each index
    // that is selected below this count.
    const uint32_t count = std::min(destination.size(), mask.size());
    const T* from = source.data();
    T* to = destination.data();
    const bool* selected = mask.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            to[i] = from[i];
    }
}

// The five maskable arrays of a mask or weight array, paired with another's.
template<class A, class B, class Function>
void ForEachMaskableArray(A& a, B& b, Function&& function)
{
    // Bools are left out because masks and weights are created without them. A caller that needs
    // just one layout passes it twice and ignores the second argument.
    function(a.m_IntValues, b.m_IntValues);
    function(a.m_FloatValues, b.m_FloatValues);
    function(a.m_PositionValues, b.m_PositionValues);
    function(a.m_QuaternionValues, b.m_QuaternionValues);
    function(a.m_ScaleValues, b.m_ScaleValues);
}

template<class Layout, class T>
void FillMaskable(Layout& layout, T value)
{
    ForEachMaskableArray(layout, layout, [&](auto& array, auto&) { std::fill_n(array.data(), array.size(), value); });
}

// Positions, scales and floats accumulate w times the input; quaternions the
// input aligned with the sum first (on the first touch the sum is 0 and
// takes the input as it is).
template<class T, class Align>
void AccumulateSum(OffsetArray<T>& values, OffsetArray<float>& weights, OffsetArray<bool>& mask,
                   const OffsetArray<T>& input, const OffsetArray<bool>& inputMask, float w, Align align)
{
    // The caller need only clear the mask before a new round, since stale values and weights are
    // reset on the first touch. The loop runs over the input's size, so the other blocks must be
    // at least that long. Inputs 10 at weight 0.25 and 20 at 0.5 leave a sum of 2.5 + 10 = 12.5
    // and a weight of 0.75.
    T* value = values.data();
    float* weight = weights.data();
    bool* touched = mask.data();
    const T* in = input.data();
    const bool* written = inputMask.data();
    for (uint32_t i = 0; i < input.size(); ++i)
    {
        if (!written[i])
            continue;
        if (!touched[i])
        {
            // This must come before the additions below, which would otherwise build on what an
            // earlier round left behind.
            weight[i] = 0.0f;
            value[i] = T{};
            touched[i] = true;
        }
        weight[i] += w;
        value[i] += w * align(in[i], value[i]);
    }
}

const auto kAsIs = [](const auto& input, const auto&) { return input; };
// q and -q are the same rotation, but added with opposite signs they would cancel out, so each
// quaternion is aligned with the sum before it is added.
const auto kAligned = [](const float4& input, const float4& sum) { return QuatAlign(input, sum); };

// The weight missing to 1 is filled with the default.
template<class T, class Align>
void FillMissingWeight(OffsetArray<T>& values, const OffsetArray<bool>& mask, const OffsetArray<float>& weights,
                       const OffsetArray<T>& defaults, Align align)
{
    // Continuing the sum of 12.5 at weight 0.75, a default of 4 adds 0.25 * 4 and gives 13.5. A
    // total weight of 1 or more leaves the sum unchanged; it is not scaled down. Untouched
    // elements are skipped and do not receive the default here.
    T* value = values.data();
    const bool* touched = mask.data();
    const float* weight = weights.data();
    const T* fallback = defaults.data();
    for (uint32_t i = 0; i < values.size(); ++i)
    {
        if (touched[i] && weight[i] < 1.0f)
            value[i] += (1.0f - weight[i]) * align(fallback[i], value[i]);
    }
}

// Runs blend(base, input, &output) for every index the input wrote, the base
// being the default while no layer has written the value, and marks the
// value written.
template<class T, class Blend>
void BlendLayer(const OffsetArray<T>& defaults, const OffsetArray<T>& input, const OffsetArray<bool>& inputMask,
                OffsetArray<T>& output, OffsetArray<bool>& pending, Blend blend)
{
    // The pending mask has the opposite sense of the touched mask in AccumulateSum: set means not
    // written yet. It has to be set before the first layer, or the base is read from whatever the
    // output held.
    const T* fallback = defaults.data();
    const T* in = input.data();
    const bool* written = inputMask.data();
    T* out = output.data();
    bool* untouched = pending.data();
    for (uint32_t i = 0; i < input.size(); ++i)
    {
        if (!written[i])
            continue;
        const T base = untouched[i] ? fallback[i] : out[i];
        out[i] = blend(base, in[i]);
        // Cleared even when the blend returned the base unchanged, so the next layer builds on the
        // output and no longer on the default.
        untouched[i] = false;
    }
}

// Runs function(i) for every index whose mask element is set.
template<class Function>
void ForEachMasked(const OffsetArray<bool>& mask, Function&& function)
{
    // The mask's size is the only bound, so the blocks the function indexes must be at least as
    // long as the mask.
    const bool* selected = mask.data();
    for (uint32_t i = 0; i < mask.size(); ++i)
    {
        if (selected[i])
            function(i);
    }
}
} // namespace

// All entries share one type, so an entry's position is also its index in that type's block. When
// the allocation fails, the constant is left untouched and nothing is returned; callers have to
// compare the size with the count they asked for.
void InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return;
    void* memory = allocator.Allocate(sizeof(ValueConstant) * count, alignof(ValueConstant));
    if (memory == nullptr)
        return;
    ValueConstant* entries = new (memory) ValueConstant[count];
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant.m_ValueArray.m_Data.Set(entries);
    constant.m_ValueArray.m_Count = count;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), kRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    InitValueArrayConstant(*constant, type, count, allocator);
    // InitValueArrayConstant reports no error, so a size other than the requested count is the
    // sign that its allocation failed.
    if (constant->m_ValueArray.size() != count)
    {
        DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

// Copies the first count entries, which must not be more than the source has. The types and
// indices set during creation are overwritten by those of the source. Returns null if an
// allocation fails.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator)
{
    ValueArrayConstant* constant = CreateValueArrayConstant(kNoValueType, count, allocator);
    if (constant != nullptr && count != 0)
        std::memcpy(constant->m_ValueArray.data(), source.m_ValueArray.data(), sizeof(ValueConstant) * count);
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // A constant without entries owns no entry block.
    if (constant->m_ValueArray.size() != 0)
        allocator.Deallocate(constant->m_ValueArray.data());
    constant->~ValueArrayConstant();
    allocator.Deallocate(constant);
}

// Returns the entry's position in the constant, not its m_Index, and -1 for a null constant or an
// unknown id. The search is linear, and the first of several equal ids wins. The result has the
// form of an element in the maps of ValueArrayGather and ValueArrayScatter.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.data();
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
    {
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Values start out neutral: zero or false, the identity rotation and a scale of 1. Returns null if
// an allocation fails; the result is released with DestroyValueArray and the same allocator.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateLayout<ValueArray>(CountKinds(constant), false, int32_t(0), 0.0f, float4{0.0f, 0.0f, 0.0f, 0.0f},
                                    QuatIdentity(), float4{1.0f, 1.0f, 1.0f, 1.0f}, allocator);
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    DestroyLayout(values, allocator);
}

// Copies block by block without looking at types or ids, so it suits arrays whose blocks hold the
// same values in the same order.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_BoolValues, destination.m_BoolValues);
    CopyPrefix(source.m_IntValues, destination.m_IntValues);
    CopyPrefix(source.m_FloatValues, destination.m_FloatValues);
    CopyPrefix(source.m_PositionValues, destination.m_PositionValues);
    CopyPrefix(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyPrefix(source.m_ScaleValues, destination.m_ScaleValues);
}

// The map has one element per destination entry and gives the source entry to read, negative for
// none. With the map 2, -1, destination entry 0 takes source entry 2 and entry 1 keeps its value.
// Elements that are not negative must be valid source positions.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                      const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.data();
    const ValueConstant* to = destinationConstant.m_ValueArray.data();
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.size(); ++i)
    {
        // An index has meaning only in the block of its own type, so entries of different types
        // are skipped. That includes a bool paired with a trigger, although both live in the bool
        // block.
        if (map[i] < 0 || from[map[i]].m_Type != to[i].m_Type)
            continue;
        CopyElement(source, from[map[i]].m_Index, destination, to[i].m_Index, to[i].m_Type);
    }
}

// The reverse of ValueArrayGather: the map has one element per source entry and gives the
// destination entry to write. If two source entries name the same destination, the later one wins.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                       const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.data();
    const ValueConstant* to = destinationConstant.m_ValueArray.data();
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.size(); ++i)
    {
        if (map[i] < 0 || to[map[i]].m_Type != from[i].m_Type)
            continue;
        CopyElement(source, from[i].m_Index, destination, to[map[i]].m_Index, from[i].m_Type);
    }
}

void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopy(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    MaskedCopy(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    MaskedCopy(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    MaskedCopy(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    MaskedCopy(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
    // A mask from CreateValueArrayMask has no bool elements, so with such a mask bools and
    // triggers are not copied.
    MaskedCopy(source.m_BoolValues, destination.m_BoolValues, mask.m_BoolValues);
}

// Starts with nothing selected. Its blocks match those of a value array made from the same
// constant, except for the missing bools.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateLayout<ValueArrayMask>(MaskCounts(constant), false, false, false, false, false, false, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroyLayout(mask, allocator);
}

void SetValueArrayMask(ValueArrayMask& mask, bool value)
{
    FillMaskable(mask, value);
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, false);
}

void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    // The destination's size sets the length, so the source mask must have at least as many
    // elements in each block; masks of one constant do.
    ForEachMaskableArray(destination, source,
                         [](auto& to, const auto& from) { std::copy_n(from.data(), to.size(), to.data()); });
}

// Narrows the destination in place: an element stays set only if it is set in both masks. The
// source needs at least the destination's sizes.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskableArray(destination, source, [](auto& to, const auto& from) {
        bool* kept = to.data();
        const bool* selected = from.data();
        for (uint32_t i = 0; i < to.size(); ++i)
            kept[i] = kept[i] && selected[i];
    });
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskableArray(mask, mask, [](auto& array, auto&) {
        bool* selected = array.data();
        for (uint32_t i = 0; i < array.size(); ++i)
            selected[i] = !selected[i];
    });
}

// Weights start at 0. For ints the element later holds the greatest weight seen, for the other
// kinds the sum of the weights.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateLayout<ValueArrayWeight>(MaskCounts(constant), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroyLayout(weights, allocator);
}

void SetValueArrayWeight(ValueArrayWeight& weights, float value)
{
    FillMaskable(weights, value);
}

// Adds one input to the round; a cleared mask starts a new round. Bools and triggers take no part.
void ValueArrayBlendAccumulate(ValueArray& values, ValueArrayWeight& weights, ValueArrayMask& mask,
                               const ValueArray& input, const ValueArrayMask& inputMask, float w)
{
    AccumulateSum(values.m_PositionValues, weights.m_PositionValues, mask.m_PositionValues, input.m_PositionValues,
                  inputMask.m_PositionValues, w, kAsIs);
    AccumulateSum(values.m_ScaleValues, weights.m_ScaleValues, mask.m_ScaleValues, input.m_ScaleValues,
                  inputMask.m_ScaleValues, w, kAsIs);
    AccumulateSum(values.m_FloatValues, weights.m_FloatValues, mask.m_FloatValues, input.m_FloatValues,
                  inputMask.m_FloatValues, w, kAsIs);
    AccumulateSum(values.m_QuaternionValues, weights.m_QuaternionValues, mask.m_QuaternionValues,
                  input.m_QuaternionValues, inputMask.m_QuaternionValues, w, kAligned);

    // Ints are not summed: the input of the greatest weight wins.
    int32_t* value = values.m_IntValues.data();
    float* weight = weights.m_IntValues.data();
    bool* touched = mask.m_IntValues.data();
    const int32_t* in = input.m_IntValues.data();
    const bool* written = inputMask.m_IntValues.data();
    for (uint32_t i = 0; i < input.m_IntValues.size(); ++i)
    {
        if (!written[i])
            continue;
        if (!touched[i])
        {
            // Starting below 0 lets a first input of weight 0 still win.
            weight[i] = -1.0f;
            value[i] = 0;
            touched[i] = true;
        }
        // The strict comparison keeps the earlier input on a tie: 7 at 0.3, 9 at 0.5 and 4 at 0.5
        // end up as 9.
        if (w > weight[i])
        {
            weight[i] = w;
            value[i] = in[i];
        }
    }
}

// Call it once per round. The weights are not raised to 1 here, so a second call would add the
// default's share again. Without defaults only the rotations are finished, and ints are final
// after accumulation either way.
void ValueArrayBlendFinish(ValueArray& values, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                           const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        FillMissingWeight(values.m_PositionValues, mask.m_PositionValues, weights.m_PositionValues,
                          defaults->m_PositionValues, kAsIs);
        FillMissingWeight(values.m_ScaleValues, mask.m_ScaleValues, weights.m_ScaleValues, defaults->m_ScaleValues,
                          kAsIs);
        FillMissingWeight(values.m_FloatValues, mask.m_FloatValues, weights.m_FloatValues, defaults->m_FloatValues,
                          kAsIs);
        FillMissingWeight(values.m_QuaternionValues, mask.m_QuaternionValues, weights.m_QuaternionValues,
                          defaults->m_QuaternionValues, kAligned);
    }
    // Normalizing comes after the fill, so that the default enters the rotation sum in proportion
    // to its missing weight.
    float4* rotation = values.m_QuaternionValues.data();
    ForEachMasked(mask.m_QuaternionValues, [&](uint32_t i) { rotation[i] = QuatNormalize(rotation[i]); });
}

void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& input, const ValueArrayMask& inputMask,
                          bool additive, ValueArray& output, ValueArrayMask& pending, float w)
{
    // With base 2, input 6 and w 0.25, overriding gives 2 + 0.25 * 4 = 3 and adding gives 2 + 0.25
    // * 6 = 3.5. A weight above 1 acts like 1 when overriding but scales the input in full when
    // adding.
    const auto linear = [&](const float4& base, const float4& in) {
        if (additive)
            return base + w * in;
        return w >= 1.0f ? in : base + w * (in - base);
    };
    BlendLayer(defaults.m_PositionValues, input.m_PositionValues, inputMask.m_PositionValues, output.m_PositionValues,
               pending.m_PositionValues, linear);
    BlendLayer(defaults.m_ScaleValues, input.m_ScaleValues, inputMask.m_ScaleValues, output.m_ScaleValues,
               pending.m_ScaleValues, linear);
    BlendLayer(defaults.m_QuaternionValues, input.m_QuaternionValues, inputMask.m_QuaternionValues,
               output.m_QuaternionValues, pending.m_QuaternionValues, [&](const float4& base, const float4& in) {
                   // The weighted input is multiplied on the right of the base, the same side on
                   // which ValueArraySubtractReference leaves its difference.
                   if (additive)
                       return QuatMul(base, qweight(in, w));
                   // A straight blend of two unit quaternions is shorter than 1, hence the
                   // normalization. Aligning the input with the base first makes the blend take
                   // the shorter way round.
                   return w >= 1.0f ? in : QuatNormalize(base + w * (QuatAlign(in, base) - base));
               });
    BlendLayer(defaults.m_FloatValues, input.m_FloatValues, inputMask.m_FloatValues, output.m_FloatValues,
               pending.m_FloatValues, [&](float base, float in) {
                   if (additive)
                       return in * w + base;
                   return w >= 1.0f ? in : in * w + (1.0f - w) * base;
               });
    // Ints cannot be mixed, so the input replaces the base only above half weight; at exactly 0.5
    // the base stays. The additive flag has no effect on them.
    BlendLayer(defaults.m_IntValues, input.m_IntValues, inputMask.m_IntValues, output.m_IntValues, pending.m_IntValues,
               [&](int32_t base, int32_t in) { return w > 0.5f ? in : base; });
}

// Turns values into differences from the reference, in place, as the additive mode of
// ValueArrayLayerBlend expects them. A position of 5 against a reference of 2 becomes 3, and
// adding that at weight 1 to a base of 2 gives 5 again. Scales are subtracted, not divided,
// because the additive mode sums them. Ints and bools stay as they are.
void ValueArraySubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    float4* positions = values.m_PositionValues.data();
    const float4* referencePositions = reference.m_PositionValues.data();
    ForEachMasked(mask.m_PositionValues, [&](uint32_t i) { positions[i] -= referencePositions[i]; });
    float4* scales = values.m_ScaleValues.data();
    const float4* referenceScales = reference.m_ScaleValues.data();
    ForEachMasked(mask.m_ScaleValues, [&](uint32_t i) { scales[i] -= referenceScales[i]; });
    float* floats = values.m_FloatValues.data();
    const float* referenceFloats = reference.m_FloatValues.data();
    ForEachMasked(mask.m_FloatValues, [&](uint32_t i) { floats[i] -= referenceFloats[i]; });
    float4* rotations = values.m_QuaternionValues.data();
    const float4* referenceRotations = reference.m_QuaternionValues.data();
    ForEachMasked(mask.m_QuaternionValues, [&](uint32_t i) {
        // For a unit reference r, conj(r) * q is the rotation that yields q when multiplied on the
        // right of r. Swapping the factors would no longer fit the order used when blending.
        rotations[i] = QuatNormalize(QuatMul(QuatConj(referenceRotations[i]), rotations[i]));
    });
}

// Adds w times a minus b to what the output already holds, so the output must be filled beforehand
// and several calls add up. With a 5, b 3, w 0.5 and an output of 10, the result is 11. Ints and
// bools are not changed.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask,
                             float w)
{
    float4* positions = output.m_PositionValues.data();
    ForEachMasked(mask.m_PositionValues,
                  [&](uint32_t i) { positions[i] += w * (a.m_PositionValues[i] - b.m_PositionValues[i]); });
    float4* scales = output.m_ScaleValues.data();
    ForEachMasked(mask.m_ScaleValues, [&](uint32_t i) { scales[i] += w * (a.m_ScaleValues[i] - b.m_ScaleValues[i]); });
    float* floats = output.m_FloatValues.data();
    ForEachMasked(mask.m_FloatValues, [&](uint32_t i) { floats[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w; });
    float4* rotations = output.m_QuaternionValues.data();
    ForEachMasked(mask.m_QuaternionValues, [&](uint32_t i) {
        // This is the rotation leading from b to a. It is weighted and then applied on the right
        // of the output, matching the order in which it was formed.
        const float4 difference = QuatNormalize(QuatMul(QuatConj(b.m_QuaternionValues[i]), a.m_QuaternionValues[i]));
        rotations[i] = QuatNormalize(QuatMul(rotations[i], qweight(difference, w)));
    });
}
} // namespace motrix
