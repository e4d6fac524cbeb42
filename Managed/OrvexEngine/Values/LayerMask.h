#pragma once

#include "Platform/Moxtar/Array.h"

#include <cstdint>

namespace OrvexEngine
{
// A set of the 32 object layers: bit n for layer n.
struct LayerMask
{
    int32_t m_Bits;

    int32_t get_value() const { return m_Bits; }
    void set_value(int32_t value) { m_Bits = value; }
    static int32_t op_Implicit(LayerMask mask) { return mask.m_Bits; }
    static LayerMask op_Implicit(int32_t bits) { return {bits}; }
    // Layers out of 0 to 31 are reported and give the empty string.
    static System::String* LayerToName(int32_t layer);
    // -1 when no layer has the name.
    static int32_t NameToLayer(System::String* name);
    // Names that name no layer add nothing; a null array raises.
    static int32_t GetMask(Moxtar::Array<System::String*>* names);
};
} // namespace OrvexEngine
