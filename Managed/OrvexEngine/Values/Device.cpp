#include "Managed/OrvexEngine/Values/Device.h"

#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine::iOS
{
int32_t Device::get_generation()
{
    ORVEX_INTERNAL_CALL(native, int32_t(*)(), "OrvexEngine.iOS.Device::get_generation()");
    return native();
}

static const auto s_DeviceClass = Moxtar::ClassBuilder<Device>("OrvexEngine.dll", "OrvexEngine.iOS", "Device");
} // namespace OrvexEngine::iOS
