/*
 * Moves a renderer's stored fields through one template that serves reading and writing alike, so
 * a single list of calls defines the layout. The base component's fields come first, and the order
 * of the calls, the name strings and the Align calls are all part of that layout. Light probe
 * usage passes through a temporary because it is stored as a bool.
 */
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

namespace
{
// The meta flags the stored layout carries on the lightmap fields.
constexpr uint32_t kLightmapMetaFlags = 0x800001;
} // namespace

template<class TransferFunction>
void Renderer::Serialize(TransferFunction& transfer)
{
    Component::Serialize(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    transfer.Transfer(m_DynamicLightmapIndex, "m_LightmapIndexDynamic", kLightmapMetaFlags);
    // The stored name differs from the member's, so the member can be renamed freely, but changing
    // the string changes the layout.
    transfer.Transfer(m_LightmapScaleOffset, "m_LightmapTilingOffset", kLightmapMetaFlags | kMetaVectorValue);
    transfer.Transfer(m_DynamicLightmapScaleOffset, "m_LightmapTilingOffsetDynamic",
                      kLightmapMetaFlags | kMetaVectorValue);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    // Only "light probes on" is stored; every back-end keeps what it
    // transferred, so a usage of 2 turns into 0.
    bool useLightProbes = m_LightProbeUsage == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    m_LightProbeUsage = useLightProbes ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer)
