/*
 * Fetches the hardware generation code from the engine by a call resolved from its signature
 * string, and registers Device without fields.
 */
#include "Managed/OrvexEngine/Values/Device.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine::iOS
{
int32_t Device::get_generation()
{
    const auto native = InternalCall<"OrvexEngine.iOS.Device::get_generation()", int32_t()>();
    return native();
}

static const auto s_DeviceClass = Moxtar::ClassBuilder<Device>("OrvexEngine.dll", "OrvexEngine.iOS", "Device");
} // namespace OrvexEngine::iOS
