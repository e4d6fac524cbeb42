/*
 * Draws on-screen debug views of GI data with immediate-mode calls: a framed texture panel in the
 * screen corner, a wireframe of a renderer's UVs over that panel, and a wire box round bounds. A
 * panel draw saves the device state, fits the panel to the screen, then for each layer binds a
 * material pass, sets the viewport and draws a unit quad. The functions that bind a pass return
 * its vertex channels, and null means there is nothing to draw with. Three materials, created on
 * demand and shared by all draws here, stay alive until the release function deletes them.
 */
#include "Runtime/GIRuntime/GIDebugDrawing.h"

#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/GIRuntime/MetaPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/MeshDrawNow.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
constexpr int kEngineHideFlags = 61;
constexpr int kPanelMargin = 5;
// Pushes the box faces 1% outwards, so its lines don't coincide with geometry that exactly fills
// the bounds: an extent of 10 is drawn at 10.1.
constexpr float kBoxGrowth = 1.01f;
const ColorRGBAf kOverlayColor(125 / 255.0f, 176 / 255.0f, 250 / 255.0f, 95 / 255.0f);
const ColorRGBAf kScaledFrameColor(1, 1, 1, 1);
const ColorRGBAf kUnscaledFrameColor(242 / 255.0f, 184 / 255.0f, 68 / 255.0f, 1);

struct GIDebugNames
{
    FastPropertyName mainTex, staticUV1, decodeHDR, convertToLinearSpace, color;
    GIDebugNames()
    {
        mainTex.Init("_MainTex");
        staticUV1.Init("_StaticUV1");
        decodeHDR.Init("_Decode_HDR");
        convertToLinearSpace.Init("_ConvertToLinearSpace");
        color.Init("_Color");
    }
};

const GIDebugNames& DebugNames()
{
    // Built on the first call rather than at program start, so the property names are initialised
    // only when something is first drawn.
    static const GIDebugNames names;
    return names;
}

// One slot per debug shader; null means not created yet or already released.
struct GIDebugMaterials
{
    Material* textureUV = nullptr;
    Material* uvOverlay = nullptr;
    Material* unlitColor = nullptr;
};
GIDebugMaterials gGIDebugMaterials;

// Made on first use once its shader is there, then kept.
Material* DebugMaterial(Material*& slot, const char* shaderName)
{
    if (slot != nullptr)
        return slot;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    // A missing mapper or shader leaves the slot null, so the next call looks again; callers must
    // therefore accept null.
    if (shader != nullptr)
        slot = Material::CreateMaterial(*shader, kEngineHideFlags);
    return slot;
}

// Call this after the material's properties are set, since it binds the pass for the draw that
// follows. The answer is null without a global shader state.
const VertexChannelBindings* ApplyFirstPass(Material& material)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    return state != nullptr ? material.SetPass(0, *state, 0) : nullptr;
}

// Each corner serves as both texture coordinate and position. With the panel matrices set, the
// quad fills whatever viewport is current, so the caller places it by setting the viewport first.
void DrawUnitQuad(GfxDevice& device, const VertexChannelBindings* channels)
{
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0);
        device.ImmediateVertex(corner[0], corner[1], 0);
    }
    device.ImmediateEnd();
}

// The viewport and the three matrices, back as they were when it goes.
class SavedDebugDrawState
{
public:
    // The members are copies, not references into the device, so later changes to the device leave
    // the saved values intact.
    explicit SavedDebugDrawState(GfxDevice& device)
        : m_Device(device), m_Viewport(device.GetViewport()), m_World(device.GetWorldMatrix()),
          m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
    {
    }
    ~SavedDebugDrawState()
    {
        m_Device.SetViewport(m_Viewport);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    SavedDebugDrawState(const SavedDebugDrawState&) = delete;
    SavedDebugDrawState& operator=(const SavedDebugDrawState&) = delete;

private:
    GfxDevice& m_Device;
    RectInt m_Viewport;
    Matrix4x4f m_World, m_View, m_Projection;
};

// The unit square filling the viewport, y downwards.
void SetPanelMatrices(GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0, 1, 1, 0, -1, 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

// The static set uses the renderer's own lightmap transform; other sets use the one computed from
// its record in the scene mapping. Without settings or a record, scale 1 and offset 0 leave the
// UVs unchanged.
Vector4f RendererUVScaleOffset(int uvSet, const Renderer& renderer)
{
    if (uvSet == kGIDebugStaticUVs)
        return renderer.GetLightmapScaleOffset();
    LightmapSettings* settings = GetLightmapSettings();
    const EnlightenRendererInformation* record =
        settings != nullptr ? settings->GetEnlightenSceneMapping().FindRendererInformation(renderer.GetInstanceID())
                            : nullptr;
    return record != nullptr ? EnlightenSceneMapping::ComputeDynamicLightmapST(nullptr, *record) : Vector4f(1, 1, 0, 0);
}

// The mesh renderer's own draw of a sub-mesh with the bound pass.
void DrawRendererSubMesh(Renderer& renderer, int subsetIndex, const VertexChannelBindings& channels)
{
    MeshRenderer* meshRenderer = FindMeshRendererByInstanceID(renderer.GetInstanceID());
    if (meshRenderer == nullptr)
        return;
    // The cached mesh is refreshed before it is fetched; a renderer without a mesh draws nothing.
    meshRenderer->UpdateCachedMesh();
    if (Mesh* mesh = meshRenderer->GetCachedMesh())
        DrawMeshSubMeshNow(channels, *mesh, subsetIndex, meshRenderer->GetSecondMesh());
}
} // namespace

// A scale of 0 or less, or an empty texture, keeps the texture's own pixel size. Otherwise the
// panel is the largest of the texture's shape inside the scaled screen area less its margins. For
// a 1024x512 texture on a 1920x1080 screen at scale 0.5, the fit area is 955x535; the height
// becomes min(535, 477) = 477 and the width 477 / 0.5 = 954.
GIDebugPanel FitGIDebugPanel(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale)
{
    int width = textureWidth;
    int height = textureHeight;
    if (scale > 0 && textureWidth > 0 && textureHeight > 0)
    {
        const float aspect = float(textureHeight) / float(textureWidth);
        const int fitWidth = int((float(screenWidth - 2 * kPanelMargin) + 0.5f) * scale);
        const int fitHeight = int((float(screenHeight - 2 * kPanelMargin) + 0.5f) * scale);
        height = std::min(fitHeight, int(float(fitWidth) * float(textureHeight) / float(textureWidth)));
        // Taken from the already truncated height, so that the panel keeps the texture's
        // proportions whichever side limited it.
        width = int(float(height) / aspect);
    }
    GIDebugPanel panel;
    panel.texture = RectInt{kPanelMargin, kPanelMargin, width, height};
    // One pixel larger on each side: drawn first, it shows as a border once the texture covers its
    // middle.
    panel.frame = RectInt{kPanelMargin - 1, kPanelMargin - 1, width + 2, height + 2};
    return panel;
}

GIDebugTextureDecoding GetGIDebugTextureDecoding(int debugType)
{
    // Only the first two cases depend on the active colour space; the others pass a fixed 0.
    const float gammaToLinear = IsLinearColorSpaceActive() ? 0.0f : 1.0f;
    switch (debugType)
    {
    case kGIDebugEmission: return {Vector4f(97, 1, 0, 0), gammaToLinear, 0};
    case kGIDebugOutput0: return {Vector4f(5, 1, 0, 0), gammaToLinear, 0};
    case 5: return {Vector4f(5, 1, 0, 0), 0, 1};
    case 6: return {Vector4f(-1, 1, 0, 0), 0, 1};
    default: return {Vector4f(-1, 1, 0, 0), 0, 0};
    }
}

const VertexChannelBindings* GetTextureUVMaterialPass(Texture& texture, int debugType, const Vector4f& scaleOffset)
{
    Material* material = DebugMaterial(gGIDebugMaterials.textureUV, "Hidden/GIDebug/TextureUV");
    if (material == nullptr)
        return nullptr;
    const GIDebugNames& names = DebugNames();
    const GIDebugTextureDecoding decoding = GetGIDebugTextureDecoding(debugType);
    const Vector4f& decode = decoding.decodeHDR;
    material->SetTexture(names.mainTex, &texture);
    material->SetFloat(names.staticUV1, decoding.staticUV1);
    material->SetColor(names.decodeHDR, ColorRGBAf(decode.x, decode.y, decode.z, decode.w));
    material->SetFloat(names.convertToLinearSpace, decoding.convertToLinearSpace);
    // Passed outside the material, so each pass that uses it sets its own value before binding.
    SetLightmapScaleOffset(scaleOffset);
    return ApplyFirstPass(*material);
}

const VertexChannelBindings* GetUVOverlayMaterialPass(const ColorRGBAf& color, const Vector4f& scaleOffset, int uvSet)
{
    Material* material = DebugMaterial(gGIDebugMaterials.uvOverlay, "Hidden/GIDebug/UV1sAsPositions");
    // A UV set of -1 means no overlay.
    if (material == nullptr || uvSet == -1)
        return nullptr;
    const GIDebugNames& names = DebugNames();
    material->SetColor(names.color, color);
    material->SetFloat(names.staticUV1, uvSet == kGIDebugStaticUVs ? 1.0f : 0.0f);
    SetLightmapScaleOffset(scaleOffset);
    return ApplyFirstPass(*material);
}

const VertexChannelBindings* GetUnlitColorMaterialPass(const ColorRGBAf& color)
{
    Material* material = DebugMaterial(gGIDebugMaterials.unlitColor, "Unlit/Color");
    if (material == nullptr)
        return nullptr;
    material->SetColor(DebugNames().color, color);
    return ApplyFirstPass(*material);
}

void DrawGIDebugTexture(Texture* texture, int uvSet, Object* renderer, int debugType, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Restores the device on every return below, including those taken when a material is
    // unavailable.
    const SavedDebugDrawState saved(device);
    int screenWidth = 0;
    int screenHeight = 0;
    if (const ScreenManager* screen = GetScreenManager())
    {
        screenWidth = screen->GetWidth();
        screenHeight = screen->GetHeight();
    }
    const GIDebugPanel panel =
        FitGIDebugPanel(texture->GetWidth(), texture->GetHeight(), screenWidth, screenHeight, scale);
    SetPanelMatrices(device);

    const VertexChannelBindings* frame = GetUnlitColorMaterialPass(scale > 0 ? kScaledFrameColor : kUnscaledFrameColor);
    if (frame == nullptr)
        return;
    device.SetViewport(panel.frame);
    DrawUnitQuad(device, frame);
    const VertexChannelBindings* panelPass = GetTextureUVMaterialPass(*texture, debugType, Vector4f(1, 1, 0, 0));
    if (panelPass == nullptr)
        return;
    device.SetViewport(panel.texture);
    DrawUnitQuad(device, panelPass);

    // Terrains have no component in this engine: only mesh renderers get an overlay.
    Renderer* meshRenderer = renderer != nullptr ? FindMeshRendererByInstanceID(renderer->GetInstanceID()) : nullptr;
    // The overlay relies on the viewport still being the texture's, which lines the UVs up with
    // the texels beneath. An unscaled panel gets none.
    if (scale > 0 && meshRenderer != nullptr)
        DrawRendererUVOverlay(uvSet, *meshRenderer);
}

void DrawRendererUVOverlay(int uvSet, Renderer& renderer)
{
    const VertexChannelBindings* channels =
        GetUVOverlayMaterialPass(kOverlayColor, RendererUVScaleOffset(uvSet, renderer), uvSet);
    if (channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Switched on only after the null check, so the early return can't leave it on. The saved draw
    // state doesn't cover wireframe, hence the explicit reset after the loop.
    device.SetWireframe(true);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        DrawRendererSubMesh(renderer, renderer.GetSubsetIndex(slot), *channels);
    device.SetWireframe(false);
}

// Writes 12 edges as point pairs: 16 points for the two faces, then 8 for the uprights.
void GetBoundsWireBoxLines(const Vector3f& center, const Vector3f& extents, Vector3f points[24])
{
    const Vector3f e = extents * kBoxGrowth;
    // Corners of the lower face (y - e.y) in order round it, then the upper face's.
    const Vector3f corners[8] = {
        center + Vector3f(-e.x, -e.y, -e.z), center + Vector3f(e.x, -e.y, -e.z), center + Vector3f(e.x, -e.y, e.z),
        center + Vector3f(-e.x, -e.y, e.z),  center + Vector3f(-e.x, e.y, -e.z), center + Vector3f(e.x, e.y, -e.z),
        center + Vector3f(e.x, e.y, e.z),    center + Vector3f(-e.x, e.y, e.z),
    };
    int n = 0;
    for (int face = 0; face < 2; ++face)
        for (int i = 0; i < 4; ++i)
        {
            points[n++] = corners[face * 4 + i];
            // The modulo closes each face: for i = 3 the edge runs from corner 3 back to corner 0.
            points[n++] = corners[face * 4 + (i + 1) % 4];
        }
    for (int i = 0; i < 4; ++i)
    {
        points[n++] = corners[i];
        // Corners i and 4 + i differ only in y, so each pair is an upright.
        points[n++] = corners[4 + i];
    }
}

void DrawBoundsWireBox(const Vector3f& center, const Vector3f& extents)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The points are already in world space, so the world matrix must not move them again; the
    // caller's view and projection stay in use. The old matrix returns even when no pass is
    // available.
    device.SetWorldMatrix(identity);
    if (const VertexChannelBindings* channels = GetUnlitColorMaterialPass(kOverlayColor))
    {
        Vector3f points[24];
        GetBoundsWireBoxLines(center, extents, points);
        device.ImmediateBegin(kPrimitiveLines, channels);
        for (const Vector3f& point : points)
            device.ImmediateVertex(point.x, point.y, point.z);
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(world);
}

void ReleaseGIDebugMaterials()
{
    // Iterates over the slots' addresses so that each can be cleared. A slot left set would make
    // the next draw use a deleted material; a null one is created afresh.
    for (Material** slot : {&gGIDebugMaterials.textureUV, &gGIDebugMaterials.uvOverlay, &gGIDebugMaterials.unlitColor})
    {
        if (*slot != nullptr)
            DeleteObject(*slot);
        *slot = nullptr;
    }
}
