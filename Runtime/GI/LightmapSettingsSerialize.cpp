/*
 * Names the stored fields of a scene's lightmap settings in their stored order, one templated
 * Serialize per type. LightmapSettings transfers its base class first, then its own fields, among
 * them the GI settings, which carry a version of their own. Fix-ups for older layouts run after
 * the fields are transferred, so that they overwrite what was read, and they exist only for
 * transfer classes that can tell the stored version.
 */
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

template<class TransferFunction>
void LightmapData::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

template<class TransferFunction>
void GISettings::Serialize(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    // The first layout stored whether the environment lighting was dynamic.
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Starts as true, so a first-layout record without the field ends up with mode 0; a
            // stored false gives mode 1.
            bool dynamicEnvironment = true;
            transfer.TransferIfStored(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
}

template<class TransferFunction>
void LightmapSettings::Serialize(TransferFunction& transfer)
{
    LevelGameManager::Serialize(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    // Asks only whether the call compiles; the 1 has no meaning here.
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
    {
        // Older layouts knew only combined directional lightmaps, and before that no realtime GI.
        if (transfer.IsStoredVersionAtMost(3))
            m_LightmapsMode = kCombinedDirectional;
        // Version 1 data passes the test above too, so it gets both fix-ups. The version tested is
        // that of LightmapSettings, not the one GISettings sets for itself.
        if (transfer.IsStoredVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)
