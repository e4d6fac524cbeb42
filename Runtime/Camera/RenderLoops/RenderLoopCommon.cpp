/*
 * Shares lightmap set-up, sort helpers and the walk over render-queue callbacks between the render
 * loops. For each object, packed lightmap indices become one enabled keyword per lightmap group
 * plus textures in the device's built-in slots, while the decode vectors go into the global
 * property sheet. A RenderableWalk is built from a path context and moved forward as the loop's
 * queue rises, then finished at the end of the range. The walk reads the context's cull results on
 * each call, so it must be used while a render path is running.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cstring>

namespace
{
// Built-in keywords by their fixed indices.
constexpr ShaderKeyword kLightmapOffKeyword = 13;
constexpr ShaderKeyword kLightmapOnKeyword = 14;
constexpr ShaderKeyword kDirLightmapOffKeyword = 15;
constexpr ShaderKeyword kDirLightmapCombinedKeyword = 16;
constexpr ShaderKeyword kDirLightmapSeparateKeyword = 17;
constexpr ShaderKeyword kDynamicLightmapOffKeyword = 18;
constexpr ShaderKeyword kDynamicLightmapOnKeyword = 19;

// Property names resolved once and then reused, since lightmaps are set up per object.
struct LightmapNames
{
    FastPropertyName lightmapHDR;
    FastPropertyName dynamicLightmapHDR;
    FastPropertyName lightmap;
    FastPropertyName lightmapInd;
    FastPropertyName dynamicLightmap;
    FastPropertyName dynamicDirectionality;
    FastPropertyName dynamicNormal;

    LightmapNames()
    {
        lightmapHDR.Init("orvex_Lightmap_HDR");
        dynamicLightmapHDR.Init("orvex_DynamicLightmap_HDR");
        lightmap.Init("orvex_Lightmap");
        lightmapInd.Init("orvex_LightmapInd");
        dynamicLightmap.Init("orvex_DynamicLightmap");
        dynamicDirectionality.Init("orvex_DynamicDirectionality");
        dynamicNormal.Init("orvex_DynamicNormal");
    }
};

const LightmapNames& LoopNames()
{
    // Built on the first call, so no name is initialised during static start-up.
    static const LightmapNames names;
    return names;
}

// Enables one keyword of the group [first, last] and clears the others.
void SelectKeyword(ShaderKeywordSet& keywords, ShaderKeyword first, ShaderKeyword last, ShaderKeyword chosen)
{
    for (ShaderKeyword keyword = first; keyword <= last; ++keyword)
        keywords.Set(keyword, keyword == chosen);
}

// Writes to the device's built-in values, not to a property sheet. A name without a built-in
// texture slot gives a negative slot and is skipped.
void SetBuiltinTexture(GfxDevice& device, FastPropertyName name, int dimension, uint32_t textureID)
{
    BuiltinTextureValue value;
    value.dimension = dimension;
    value.textureID = int32_t(textureID);
    if (const int slot = BuiltinSlotOf(name, FastPropertyName::kBuiltinTextureFlag); slot >= 0)
        device.GetBuiltinParamValues().SetTextureParam(slot, value);
}
} // namespace

bool DeviceDecodesRGBMLightmaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.shaderCaps >= 30 && caps.renderLoopFlags[0];
}

bool DeviceReportsHiddenSurfaceRemoval()
{
    return GetGraphicsCaps().renderLoopFlags[1];
}

bool UsesDistanceBuckets(const Camera& camera)
{
    const int mode = camera.GetOpaqueSortMode();
    return mode == 1 || (mode == 0 && !DeviceReportsHiddenSurfaceRemoval());
}

uint32_t DistanceBucket(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    // Keeps the sign and the top seven exponent bits, so one bucket spans a factor of four in the
    // squared distance, or two in the distance. For example -1.0 (0xBF800000) gives 191, while
    // -2.0 and -7.9 both give 192 and -8.0 gives 193.
    return bits >> 24;
}

void GetObjectLightRun(const CameraCullRecord* record, const VisibleEntry& node, const ObjectLightRef*& entries,
                       int& count)
{
    entries = nullptr;
    count = 0;
    if (record == nullptr || record->perObjectLightOffsets.empty())
        return;
    // The index comes from the entry's address, so node must be an element of this record's
    // visibleNodes and not a copy.
    const size_t index = size_t(&node - record->visibleNodes.data());
    if (index + 1 >= record->perObjectLightOffsets.size())
        return;
    // Entry i owns the run from offset i up to offset i + 1, so the offsets need one more element
    // than the nodes. With offsets 0, 2, 2, 5 entry 1 has no lights and entry 2 has three,
    // starting at light 2.
    const int32_t first = record->perObjectLightOffsets[index];
    entries = record->perObjectLights.data() + first;
    count = record->perObjectLightOffsets[index + 1] - first;
}

void SetupObjectLightmaps(GfxDevice& device, ShaderKeywordSet& keywords, uint32_t lightmapIndices)
{
    // 0x0003FFFF, for example, means no static lightmap and dynamic lightmap 3.
    const uint32_t staticIndex = lightmapIndices & 0xFFFF;
    const uint32_t dynamicIndex = lightmapIndices >> 16;
    const LightmapSettings* settings = GetLightmapSettings();
    const int mode = settings != nullptr ? settings->GetLightmapsMode() : LightmapSettings::kCombinedDirectional;
    const LightmapNames& names = LoopNames();
    constexpr int k2DDimension = 2;

    if (staticIndex >= kNoLightmap)
        SelectKeyword(keywords, kLightmapOffKeyword, kLightmapOnKeyword, kLightmapOffKeyword);
    else
    {
        SelectKeyword(keywords, kLightmapOffKeyword, kLightmapOnKeyword, kLightmapOnKeyword);
        const LightmapTextureIDs ids =
            settings != nullptr ? settings->GetLightmapTextureIDs(staticIndex) : LightmapTextureIDs();
        SetBuiltinTexture(device, names.lightmap, k2DDimension, ids.lightmap);
        SetBuiltinTexture(device, names.lightmapInd, k2DDimension, ids.indirectLightmap);
    }

    // The directional group follows the lightmap mode when either kind of lightmap is present.
    // Every group is rewritten for each object, so no keyword of the previous object stays on.
    ShaderKeyword directional = kDirLightmapOffKeyword;
    if (staticIndex < kNoLightmap || dynamicIndex != kNoDynamicLightmap)
    {
        if (mode == LightmapSettings::kCombinedDirectional)
            directional = kDirLightmapCombinedKeyword;
        else if (mode == LightmapSettings::kSeparateDirectional)
            directional = kDirLightmapSeparateKeyword;
    }
    SelectKeyword(keywords, kDirLightmapOffKeyword, kDirLightmapSeparateKeyword, directional);

    if (dynamicIndex == kNoDynamicLightmap)
        SelectKeyword(keywords, kDynamicLightmapOffKeyword, kDynamicLightmapOnKeyword, kDynamicLightmapOffKeyword);
    else
    {
        SelectKeyword(keywords, kDynamicLightmapOffKeyword, kDynamicLightmapOnKeyword, kDynamicLightmapOnKeyword);
        const RealtimeLightmapTextureIDs ids =
            settings != nullptr ? settings->GetRealtimeLightmapTextureIDs(dynamicIndex) : RealtimeLightmapTextureIDs();
        SetBuiltinTexture(device, names.dynamicLightmap, k2DDimension, ids.textures[0]);
        // The directionality texture serves both directional modes, the normal texture only the
        // separate one. In other modes those slots keep what they held.
        if (mode == LightmapSettings::kCombinedDirectional || mode == LightmapSettings::kSeparateDirectional)
            SetBuiltinTexture(device, names.dynamicDirectionality, k2DDimension, ids.textures[1]);
        if (mode == LightmapSettings::kSeparateDirectional)
            SetBuiltinTexture(device, names.dynamicNormal, k2DDimension, ids.textures[2]);
    }
}

void SetLightmapDecodeValues(Lumacode::GlobalShaderState& state)
{
    if (state.sheet == nullptr)
        return;
    const LightmapSettings* settings = GetLightmapSettings();
    const Vector4f decode =
        settings != nullptr ? settings->GetLightmapDecodeValues() : GetTextureDecodeValues(0, false);
    state.sheet->SetVector(LoopNames().lightmapHDR, decode);
    state.sheet->SetVector(LoopNames().dynamicLightmapHDR, GetDynamicLightmapDecodeValues());
}

RenderableWalk::RenderableWalk(const RenderPathContext& renderLoop) : m_RenderLoop(renderLoop)
{
    const CameraRenderManager* manager = GetCameraRenderManager();
    if (manager == nullptr || renderLoop.skipRenderables || renderLoop.cullResults == nullptr)
        return;
    // Callbacks below the first queue are stepped over here. The context is kept by reference and
    // must outlive the walk.
    m_Next = manager->GetRenderables().lower_bound(renderLoop.firstRenderQueue);
    m_End = manager->GetRenderables().end();
}

void RenderableWalk::RunThrough(int queue, Lumacode::GlobalShaderState& passContext)
{
    // The position only moves forward, so a callback runs once per walk and a call with a lower
    // queue does nothing. With callbacks at 1000 and 2000, RunThrough(1500) runs the first and
    // RunThrough(2000) then the second.
    for (; m_Next != m_End && m_Next->first <= queue; ++m_Next)
        m_Next->second->Render(*m_RenderLoop.cullResults, passContext);
}

void RenderableWalk::Finish(Lumacode::GlobalShaderState& passContext)
{
    // The last queue itself is excluded, unlike in RunThrough, because it is the first queue of
    // the list that follows.
    for (; m_Next != m_End && m_Next->first < m_RenderLoop.lastRenderQueue; ++m_Next)
        m_Next->second->Render(*m_RenderLoop.cullResults, passContext);
}
