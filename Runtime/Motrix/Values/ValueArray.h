#pragma once

#include "Runtime/Motrix/Math/Float4.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"

#include <cstdint>

// Value arrays carry every value the evaluation core reads or produces:
// controller parameters, animated values and the transform channels of bound
// objects. A constant names the values and gives each its kind; an array made
// from it holds their contents, one packed array per kind. Nothing here
// reports errors: the flat data comes from the core's own builders.
namespace motrix
{
// The kind of a described value. Other codes (2, 5, 10) name no kind and get
// no element in any array.
enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    // Stored as a bool, in the bools' index space.
    kTriggerType = 9,
    // What a new entry holds until it is described.
    kNoValueType = 10,
};

struct ValueConstant
{
    // The value's identity: the hash of its name or path.
    uint32_t m_ID = 0;
    // A second identity (the bound attribute's hash in a clip's binding);
    // the operations here never read it.
    uint32_t m_TypeID = 0;
    uint32_t m_Type = kNoValueType;
    // The value's position in the array of its kind.
    uint32_t m_Index = 0;
};

// For each kind, the entries of that kind carry m_Index 0 to n-1 once each.
struct ValueArrayConstant
{
    OffsetArray<ValueConstant> m_ValueArray;
};

// The six arrays of one kind each, in their stored order.
template<class BoolT, class IntT, class FloatT, class VectorT>
struct ValueArrayLayout
{
    OffsetArray<BoolT> m_BoolValues;
    OffsetArray<IntT> m_IntValues;
    OffsetArray<FloatT> m_FloatValues;
    OffsetArray<VectorT> m_PositionValues;
    OffsetArray<VectorT> m_QuaternionValues;
    OffsetArray<VectorT> m_ScaleValues;
};

struct ValueArray : ValueArrayLayout<bool, int32_t, float, float4>
{
};

// Which values a node wrote. Bools and triggers are neither blended nor
// masked: a mask made from a constant has no bool elements.
struct ValueArrayMask : ValueArrayLayout<bool, bool, bool, bool>
{
};

// The weight accumulated so far for each value; no bool elements either.
struct ValueArrayWeight : ValueArrayLayout<float, float, float, float>
{
};

// Constants.
// Gives an empty constant count entries of one kind, entry i at m_Index i,
// IDs 0. The constant stays empty when the entries cannot be allocated.
void InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
// A constant of the source's first count entries.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
// The position of the first entry with this ID (an entry position, not an
// m_Index); -1 for a null or empty constant or an absent ID.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// Arrays: bools, ints and floats 0, positions (0, 0, 0, 0), quaternions the
// identity, scales (1, 1, 1, 1). Null when memory cannot be had.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// The common prefix of each kind, so that arrays of different constants may be copied.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// For each destination entry i with map[i] not -1, the source entry map[i]'s
// element, when both entries are of one kind.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                      const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// For each source entry i with map[i] not -1, into destination entry map[i],
// when both entries are of one kind.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                       const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// Every element whose mask element is 1. Bools are copied only as far as the
// mask has bool elements, which a mask made from a constant has not.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

// Masks: every element 0 when created. All but the creation leave the bool array alone.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void SetValueArrayMask(ValueArrayMask& mask, bool value);
void ClearValueArrayMask(ValueArrayMask& mask);
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);

// Weights: every element 0 when created.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);
void SetValueArrayWeight(ValueArrayWeight& weights, float value);

// Blending; the arrays passed together come from one constant.
// Adds one input of a plain mixer at weight w: a value's first touch starts it
// at 0 (ints at weight -1) and sets its mask element; ints take the input of
// the greatest weight, the earlier one on a tie.
void ValueArrayBlendAccumulate(ValueArray& values, ValueArrayWeight& weights, ValueArrayMask& mask,
                               const ValueArray& input, const ValueArrayMask& inputMask, float w);
// Fills the weight missing to 1 from the defaults, if given, then normalises
// every masked quaternion.
void ValueArrayBlendFinish(ValueArray& values, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                           const ValueArray* defaults);
// Blends one layer at weight w onto the output, overriding or adding. Where
// pending is 1 no layer has written the value yet and the default is the
// base; every value written clears its pending element.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& input, const ValueArrayMask& inputMask,
                          bool additive, ValueArray& output, ValueArrayMask& pending, float w);
// Turns masked values into differences from the reference.
void ValueArraySubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// Adds w times the difference from b to a onto the masked output values.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask,
                             float w);
} // namespace motrix
