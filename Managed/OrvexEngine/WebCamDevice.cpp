/*
 * Describes the WebCamDevice struct and its name and flags fields to Moxtar during static
 * initialization.
 */
#include "Managed/OrvexEngine/WebCamDevice.h"

#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine
{
namespace
{
const auto s_WebCamDevice = Moxtar::ClassBuilder<WebCamDevice>("OrvexEngine.dll", "OrvexEngine", "WebCamDevice")
                                .Field("m_Name", &WebCamDevice::m_Name)
                                .Field("m_Flags", &WebCamDevice::m_Flags);
} // namespace
} // namespace OrvexEngine
