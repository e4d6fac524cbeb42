/*
 * Turns layer names into layer numbers and bit masks: single lookups go to engine natives, and
 * GetMask joins one NameToLayer call per name.
 */
#include "Managed/OrvexEngine/Values/LayerMask.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine
{
System::String* LayerMask::LayerToName(int32_t layer)
{
    const auto native = InternalCall<"OrvexEngine.LayerMask::LayerToName(System.Int32)", System::String*(int32_t)>();
    return native(layer);
}

int32_t LayerMask::NameToLayer(System::String* name)
{
    const auto native = InternalCall<"OrvexEngine.LayerMask::NameToLayer(System.String)", int32_t(System::String*)>();
    return native(name);
}

int32_t LayerMask::GetMask(Moxtar::Array<System::String*>* names)
{
    int32_t mask = 0;
    for (int32_t i = 0; i < Moxtar::NotNull(names)->get_Length(); ++i)
    {
        const int32_t layer = NameToLayer((*names)[i]);
        // -1 is no bit number, so unknown names are skipped. Layers 0 and 8 give 1 | 256 = 257; a
        // repeated name sets the same bit again.
        if (layer != -1)
            mask |= Values::ShiftLeft(1, layer);
    }
    return mask;
}

static const auto s_LayerMaskClass =
    Moxtar::ClassBuilder<LayerMask>("OrvexEngine.dll", "OrvexEngine", "LayerMask").Field("m_Bits", &LayerMask::m_Bits);
} // namespace OrvexEngine
