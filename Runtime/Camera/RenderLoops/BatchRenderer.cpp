/*
 * Collects consecutive draws that share a pass and can batch, and issues them together.
 * DrawBatcher holds the pending instances and flushes them when the pass or the renderer type
 * changes or a renderer cannot join. DrawStateKey tells whether two objects need different state.
 * The remaining helpers write per-object values, such as LOD fade, scale sign and lightmap
 * placement, to the device. Values written there take effect at once, so pending instances must be
 * flushed before a value they depend on changes.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t kReservedBatchInstances = 128;
constexpr uint32_t kPositionChannelBit = 1;
constexpr ShaderKeyword kLODFadePercentageKeyword = 29;
constexpr ShaderKeyword kLODFadeCrossfadeKeyword = 30;

struct BatchRendererNames
{
    FastPropertyName lightmapST;
    FastPropertyName dynamicLightmapST;
    FastPropertyName worldTransformParams;
    FastPropertyName lightmapMatrix;

    BatchRendererNames()
    {
        lightmapST.Init("orvex_LightmapST");
        dynamicLightmapST.Init("orvex_DynamicLightmapST");
        worldTransformParams.Init("orvex_WorldTransformParams");
        lightmapMatrix.Init("orvex_LightmapMatrix");
    }
};

const BatchRendererNames& Names()
{
    // Built at the first call, so the property names are not looked up during static
    // initialisation.
    static const BatchRendererNames names;
    return names;
}

static_assert(kRenderPathForward == 1, "the default settings draw forward");

class DefaultRenderLoopSettings final : public RenderLoopSettings
{
};

// Initialised at compile time, so the pointer below has a valid target even for code that runs
// during static initialisation.
constinit DefaultRenderLoopSettings gDefaultRenderLoopSettings;
RenderLoopSettings* gRenderLoopSettings = &gDefaultRenderLoopSettings;

// -1, 0 or +1; both zeros count as 0.
int FadeSign(float fade)
{
    return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0);
}
} // namespace

void SetRenderLoopSettings(RenderLoopSettings* settings)
{
    // Null restores the defaults, so the getter can always return a reference. The pointer is not
    // owned: settings must outlive their use here or be replaced first.
    gRenderLoopSettings = settings != nullptr ? settings : &gDefaultRenderLoopSettings;
}

RenderLoopSettings& GetRenderLoopSettings()
{
    return *gRenderLoopSettings;
}

DevicePropertyBlock::DevicePropertyBlock() : m_Device(&GetGfxDevice())
{
    Clear();
}

void DevicePropertyBlock::SetBuiltinVector(FastPropertyName name, const Vector4f& value)
{
    // A built-in name is written straight to the device as well as into the block. This write does
    // not wait for the pending draws, which is why callers flush before it.
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinVectorFlag); slot >= 0)
        m_Device->GetBuiltinParamValues().SetVectorParam(slot, {value.x, value.y, value.z, value.w});
    const float components[4] = {value.x, value.y, value.z, value.w};
    AddVector(name, components);
}

DrawBatcher::DrawBatcher(void* context) : m_Instances(kMemTempAlloc), m_Context(context)
{
    m_Instances.reserve(kReservedBatchInstances);
}

void DrawBatcher::ApplyProperties()
{
    if (m_Properties.IsEmpty())
        return;
    // The hash is brought up to date before the block goes to the device, and the block is cleared
    // afterwards so that the same values are not sent again with the next draw.
    m_Properties.UpdateHash();
    m_Properties.GetDevice().SetShaderProperties(m_Properties);
    m_Properties.Clear();
}

void DrawBatcher::Add(BaseRenderer& renderer, const RendererPlacement& transformInfo, int subsetIndex,
                      const VertexChannelBindings& channels)
{
    // This happens before any flush below, so whoever fills the property block must have flushed
    // the pending instances first; otherwise they would draw with the new values.
    ApplyProperties();
    // With nothing pending the renderer is compared with itself, which asks whether it can batch
    // at all.
    const BaseRenderer& batchHead = m_Instances.empty() ? renderer : *m_Instances[0].renderer;
    const bool batchable = (channels.channelMask & kPositionChannelBit) != 0 && renderer.CanBatchWith(batchHead) != 0;
    // Passes are compared by address, not by content. The flush must come before the members
    // change, as it still draws with the old pass.
    if (&channels != m_CurrentPass || renderer.GetRendererType() != m_CurrentRendererType || !batchable)
    {
        Flush();
        m_CurrentPass = &channels;
        m_CurrentRendererType = renderer.GetRendererType();
    }
    // A renderer that cannot batch is drawn immediately. The flush above has emptied the batch, so
    // the drawing order is kept.
    if (!batchable)
    {
        m_Properties.GetDevice().SetWorldMatrixAndType(transformInfo.worldMatrix, transformInfo.transformType);
        renderer.Render(subsetIndex, channels);
        return;
    }
    // Grows by doubling, for example from 128 to 256; the minimum of 1 covers a capacity of zero.
    if (m_Instances.size() == m_Instances.capacity())
        m_Instances.reserve(std::max<size_t>(1, m_Instances.capacity() * 2));
    DrawBatchEntry entry;
    entry.worldMatrix = transformInfo.worldMatrix;
    // The matrix is copied but the renderer is only pointed to, as are the channels, so both must
    // live until the flush.
    entry.renderer = &renderer;
    entry.subsetIndex = subsetIndex;
    entry.transformType = int32_t(transformInfo.transformType);
    m_Instances.push_back(entry);
}

void DrawBatcher::Flush()
{
    if (m_Instances.empty())
        return;
    // A lone instance takes the plain path with its own world matrix, without the cost of a batch.
    if (m_Instances.size() == 1)
    {
        const DrawBatchEntry& entry = m_Instances[0];
        m_Properties.GetDevice().SetWorldMatrixAndType(entry.worldMatrix, uint32_t(entry.transformType));
        entry.renderer->Render(entry.subsetIndex, *m_CurrentPass);
    }
    else
    {
        DrawBatchInstances batch;
        batch.instances = m_Instances.data();
        batch.count = int(m_Instances.size());
        // Dynamic batching needs the consent of both this batcher and the render loop settings.
        batch.dynamicBatching = m_DynamicBatchingAllowed && GetRenderLoopSettings().GetEnableDynamicBatching();
        // The first instance's renderer draws the whole batch; Add has checked each later one
        // against it.
        m_Instances[0].renderer->RenderMultiple(batch, *m_CurrentPass);
    }
    m_Instances.clear();
}

// Leaves pending instances alone and so draws ahead of them. A caller that depends on the order
// must flush first.
void DrawBatcher::RenderSingle(BaseRenderer& renderer, const RendererPlacement& transformInfo, int subsetIndex,
                               const VertexChannelBindings& channels)
{
    ApplyProperties();
    m_Properties.GetDevice().SetWorldMatrixAndType(transformInfo.worldMatrix, transformInfo.transformType);
    renderer.Render(subsetIndex, channels);
}

DrawStateKey DrawStateKey::FromRenderObject(const DrawItem& object)
{
    DrawStateKey key;
    key.material = object.material;
    key.shader = object.shader;
    // Bit 15 carries the odd negative scale, so objects with different winding never share a key:
    // sub-shader 2 gives 2, or 32770 with the bit set. Sub-shader indices must stay below 32768.
    key.subShader = uint32_t(object.subShaderIndex) | uint32_t(object.oddNegativeScale) << 15;
    key.lightmapIndices = object.lightmapIndices;
    // Without a visible node the fade and the property hash keep their defaults.
    if (const VisibleEntry* node = object.visibleNode)
    {
        key.lodFade = node->lodFade;
        if (node->renderer != nullptr)
            if (const ShaderPropertyBlock* properties = node->renderer->GetCustomProperties())
                key.propertyHash = properties->GetHash();
    }
    return key;
}

bool DrawStateKey::Differs(const DrawStateKey& a, const DrawStateKey& b)
{
    if (a.material != b.material || a.shader != b.shader || a.subShader != b.subShader ||
        a.propertyHash != b.propertyHash || a.lightmapIndices != b.lightmapIndices)
        return true;
    // Fades are left for last and not compared for equality, since some small differences need no
    // new state.
    return LODFadesDiffer(a.lodFade, b.lodFade);
}

bool LODFadesDiffer(float a, float b)
{
    const int sign = FadeSign(a);
    if (sign != FadeSign(b))
        return true;
    // Negative fades count as equal within a small tolerance. Positive ones are compared in
    // sixteenths: 0.30 and 0.31 both fall in step 4, while 0.32 falls in step 5 and differs.
    if (sign < 0)
        return std::fabs(a - b) > 1e-6f;
    if (sign > 0)
        return std::floor(16.0f * a) != std::floor(16.0f * b);
    return false;
}

void SetupObjectLODFade(GfxDevice& device, ShaderKeywordSet& keywords, float fade)
{
    device.SetLODFade(std::fabs(fade));
    // Both keywords go off first, so at most one is on afterwards. A fade of 0.25 enables
    // crossfade and -0.25 enables percentage, both with 0.25 on the device; zero leaves both off.
    keywords.Disable(kLODFadePercentageKeyword);
    keywords.Disable(kLODFadeCrossfadeKeyword);
    if (fade > 0.0f)
        keywords.Enable(kLODFadeCrossfadeKeyword);
    else if (fade < 0.0f)
        keywords.Enable(kLODFadePercentageKeyword);
}

void SetOddNegativeScaleSign(GfxDevice& device, bool odd)
{
    const int slot = BuiltinSlotOf(Names().worldTransformParams, FastPropertyName::kBuiltinVectorFlag);
    // Only w is written, so the other components of the vector keep their values.
    if (slot >= 0)
        device.GetBuiltinParamValues().GetWritableVectorParam(slot).w = odd ? -1.0f : 1.0f;
}

LightmapScaleOffsetCache::LightmapScaleOffsetCache(DrawBatcher& batchRenderer, void* context)
    : m_BatchRenderer(batchRenderer), m_Context(context)
{
    // Writes the defaults at once, so that m_DefaultsActive is true to the device from the start.
    Reset();
}

void LightmapScaleOffsetCache::Reset()
{
    // Pending instances were added under the old values and must be drawn before these change.
    m_BatchRenderer.FlushIfPending();
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    DevicePropertyBlock& block = m_BatchRenderer.GetPropertyBlock();
    block.SetBuiltinVector(Names().lightmapST, identity);
    block.SetBuiltinVector(Names().dynamicLightmapST, identity);
    m_DefaultsActive = true;
}

void LightmapScaleOffsetCache::Update(const BaseRenderer& renderer, uint32_t staticBatchIndex)
{
    // Renderers in a static batch take the identity scale and offset, like those without a
    // lightmap. A lightmapped renderer outside one flushes on every update, even if its values
    // equal the last ones.
    if (staticBatchIndex == 0 && renderer.HasAnyLightmap())
    {
        m_BatchRenderer.FlushIfPending();
        DevicePropertyBlock& block = m_BatchRenderer.GetPropertyBlock();
        block.SetBuiltinVector(Names().lightmapST, renderer.GetLightmapScaleOffset());
        block.SetBuiltinVector(Names().dynamicLightmapST, renderer.GetDynamicLightmapScaleOffset());
        m_DefaultsActive = false;
    }
    else if (!m_DefaultsActive)
        Reset();
}

void SetupLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, uint32_t staticBatchIndex)
{
    const Vector4f st = staticBatchIndex == 0 && renderer.HasAnyLightmap() ? renderer.GetLightmapScaleOffset()
                                                                           : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The scale goes on the diagonal and the offset in the fourth column: with a scale of 0.5 and
    // an offset of 0.25, a coordinate of 0.4 maps to 0.45.
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    if (const int slot = BuiltinSlotOf(Names().lightmapMatrix, FastPropertyName::kBuiltinMatrixFlag); slot >= 0)
        device.GetBuiltinParamValues().SetMatrixParam(slot, matrix);
}
