#include "Managed/OrvexEngine/Values/LayerMask.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine
{
System::String* LayerMask::LayerToName(int32_t layer)
{
    ORVEX_INTERNAL_CALL(native, System::String * (*)(int32_t), "OrvexEngine.LayerMask::LayerToName(System.Int32)");
    return native(layer);
}

int32_t LayerMask::NameToLayer(System::String* name)
{
    ORVEX_INTERNAL_CALL(native, int32_t(*)(System::String*), "OrvexEngine.LayerMask::NameToLayer(System.String)");
    return native(name);
}

int32_t LayerMask::GetMask(Moxtar::Array<System::String*>* names)
{
    int32_t mask = 0;
    for (int32_t i = 0; i < Moxtar::NotNull(names)->get_Length(); ++i)
    {
        const int32_t layer = NameToLayer((*names)[i]);
        if (layer != -1)
            mask |= Values::ShiftLeft(1, layer);
    }
    return mask;
}

static const auto s_LayerMaskClass =
    Moxtar::ClassBuilder<LayerMask>("OrvexEngine.dll", "OrvexEngine", "LayerMask").Field("m_Bits", &LayerMask::m_Bits);
} // namespace OrvexEngine
