#include "Runtime/Camera/GraphicsSettings.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label)
    : GlobalGameManager(label), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer)
{
}

void GraphicsSettings::ApplyContextDefaults()
{
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}
