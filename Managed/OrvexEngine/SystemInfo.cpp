/*
 * Forwards the device identifier query to the engine's native function through an internal call
 * and registers the class with the script runtime under OrvexEngine.dll.
 */
#include "Managed/OrvexEngine/SystemInfo.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine
{
System::String* SystemInfo::get_deviceUniqueIdentifier()
{
    return InternalCall<"OrvexEngine.SystemInfo::get_deviceUniqueIdentifier()", System::String*()>()();
}

namespace
{
const auto s_SystemInfo = Moxtar::ClassBuilder<SystemInfo>("OrvexEngine.dll", "OrvexEngine", "SystemInfo");
} // namespace
} // namespace OrvexEngine
