/*
 * Keeps the process-wide list of lens flares, fades each one per camera by visibility and draws it
 * as a string of textured quads. Flare layers attach and detach cameras, while flare owners
 * insert, change and erase flares through integer handles. Drawing first moves the current
 * camera's fades, using a viewport test and an occlusion ray, then places each visible flare in
 * view space and writes its parts into a dynamic vertex buffer. Slots and fades share their
 * indices, so both must grow together, and a handle stays valid because erasing never moves a
 * slot.
 */
#include "Runtime/Camera/LensFlares.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// The channels stand for the fields of FlareVertex, so a change to one needs the same change to
// the other.
constexpr ChannelMask kFlareChannels =
    1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
constexpr int kFlareMaterialHideFlags = 61;
constexpr float kInfiniteRayLength = 10000.0f;
constexpr int kVerticesPerPart = 4;

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates; this size is the stride handed
// to the vertex buffer, so padding would shift the data.
static_assert(sizeof(FlareVertex) == 24);

LensFlareRegistry* gFlareRegistry = nullptr;
LazyVertexFormat gFlareFormat{kFlareChannels};

// Starts from the part's tint. A part tinted by the light takes the brightness only with
// dimWithIntensity set; without it neither fade nor fog changes its colour. A part not tinted by
// the light is scaled by the brightness in every case.
ColorRGBA32 PartColor(const FlarePart& part, const ColorRGBAf& light, float gammaBrightness)
{
    ColorRGBAf color = part.tint;
    auto scale = [&color](float r, float g, float b, float a) {
        color = ColorRGBAf(color.r * r, color.g * g, color.b * b, color.a * a);
    };
    if (part.tintByLight)
    {
        scale(light.r, light.g, light.b, light.a);
        if (part.dimWithIntensity)
            scale(gammaBrightness, gammaBrightness, gammaBrightness, gammaBrightness);
    }
    else
        scale(gammaBrightness, gammaBrightness, gammaBrightness, gammaBrightness);
    const ColorRGBA32 packed = ToColorRGBA32(color);
    // The product is built from gamma values, so it is converted last, and only when the project
    // renders in linear space.
    return IsLinearColorSpaceActive() ? ColorToLinear(packed) : packed;
}

// Must run before DrawFlare, whose cell rectangles are inset by these values. They are taken once
// per look and kept for later draws.
void TakeHalfTexel(FlareLook& look, const Texture& texture)
{
    if (look.halfTexelKnown)
        return;
    // The sign is dropped so that the inset points into the cell even for a negative texel size.
    look.halfTexelX = 0.5f * std::fabs(texture.GetTexelSizeX());
    look.halfTexelY = 0.5f * std::fabs(texture.GetTexelSizeY());
    look.halfTexelKnown = true;
}

// Takes the flare's position in view space, where the view centre is x = y = 0. Pulling x and y
// towards zero by a part's offset therefore strings the parts along one line on screen: with p.x =
// 4, an offset of 1.5 gives x = -2.
void DrawFlare(const FlareLook& look, const Vector3f& p, const ColorRGBAf& light, float brightness,
               const VertexChannelBindings& channels)
{
    // Unit direction from the view centre to the flare. Close to the centre the direction is
    // undefined and the division would blow up, so the x axis stands in.
    float cx = 1.0f, cy = 0.0f;
    const float planar = p.x * p.x + p.y * p.y;
    if (planar > 0.00001f)
    {
        const float length = std::sqrt(planar);
        cx = p.x / length;
        cy = p.y / length;
    }
    const RenderSettings* settings = GetRenderSettings();
    // Fog lowers the brightness before the gamma conversion, so it affects both the colour and the
    // size of parts that grow with intensity.
    if (look.fogged && settings != nullptr)
        brightness *= 1.0f - settings->GetFogFactor(p.z);
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(look.parts.size()) * kVerticesPerPart;
    DynamicVBOChunkHandle chunk;
    // A look without parts, or a buffer that gives no chunk, draws nothing; this flare is then
    // simply left out of the frame.
    if (vertexCount == 0 || !vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    const float gammaBrightness = LinearToGammaSpace(brightness);
    auto* out = static_cast<FlareVertex*>(chunk.vertices);
    for (const FlarePart& part : look.parts)
    {
        const FlareCellRect cell = FlareCellOf(look.atlasLayout, part.cell, look.halfTexelX, look.halfTexelY);
        const float x = p.x * (1.0f - part.axisOffset), y = p.y * (1.0f - part.axisOffset);
        // The size grows with depth, so under a perspective projection a sprite keeps its size on
        // screen. Scale 2 at depth 10 gives a half side of 0.2.
        const float h = part.scale * p.z * (part.growWithIntensity ? brightness * 0.01f : 0.01f);
        // For an aligned part (s, r) is a half diagonal along the axis, and the corners follow it
        // in quarter turns. The factor 1.4 is close to the square root of 2, so a turned square is
        // about as large as an unturned one. Otherwise s and r are both h, which gives an upright
        // square. Below, 1 - r turns rows counted from the top into coordinates counted from the
        // bottom.
        const float s = part.alignToAxis ? 1.4f * h * cx : h;
        const float r = part.alignToAxis ? 1.4f * h * cy : h;
        const ColorRGBA32 color = PartColor(part, light, gammaBrightness);
        *out++ = {{x - s, y - r, p.z}, color, {cell.u1, 1.0f - cell.r0}};
        *out++ = {{x + r, y - s, p.z}, color, {cell.u0, 1.0f - cell.r0}};
        *out++ = {{x + s, y + r, p.z}, color, {cell.u0, 1.0f - cell.r1}};
        *out++ = {{x - r, y + s, p.z}, color, {cell.u1, 1.0f - cell.r1}};
    }
    // The vertices must be handed back before the draw that reads them.
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    vbo.DrawChunk(chunk, channels, gFlareFormat.Get()->GetVertexDeclaration(channels.channelMask));
}

Texture* FlareTexture(const FlareLook& look)
{
    // The class is checked before the cast, so an unset reference, or one that resolves to another
    // kind of object, gives null and the flare is skipped.
    Object* object = PPtrToObject(look.atlas.GetInstanceID());
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Texture) ? static_cast<Texture*>(object)
                                                                                      : nullptr;
}
} // namespace

FlareCellRect FlareCellOf(int layout, int cell, float hx, float hy)
{
    // Layout 0 has one image across the top half and four below it, two per row. Cell 3 is odd and
    // past 2, so it starts at u = 0 and row 0.75.
    if (layout == 0)
    {
        if (cell == 0)
            return {hx, 1.0f - hx, hy, 0.5f - hy};
        const float u0 = cell % 2 == 1 ? 0.0f : 0.5f;
        const float r0 = cell <= 2 ? 0.5f : 0.75f;
        return {u0 + hx, u0 + 0.5f - hx, r0 + hy, r0 + 0.25f - hy};
    }
    // Layout 1 has one image across the top half, two stacked in the lower left quarter and eight
    // small ones in the lower right. Cells 0 to 2 are inset at their far edges only.
    if (layout == 1)
    {
        if (cell == 0)
            return {0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
        if (cell <= 2)
        {
            const float r0 = cell == 1 ? 0.5f : 0.75f;
            return {0.0f, 0.5f - hx, r0, r0 + 0.25f - hy};
        }
        // Small cells run in pairs from cell 3: cell 6 gives k = 1 and is even, so it starts at u
        // = 0.75 and row 0.625.
        const int k = (cell - 3) >> 1;
        const float u0 = cell % 2 == 1 ? 0.5f : 0.75f;
        const float r0 = 0.5f + 0.125f * float(k);
        return {u0 + hx, u0 + 0.25f - hx, r0 + hy, r0 + 0.125f - hy};
    }
    // Layouts outside 2 to 5 are clamped into that range. Layout 4 gives m = 3, where cell 5 is
    // column 2 of row 1 and spans u from 2/3 to 1 before the inset.
    const int m = std::clamp(layout, 2, 5) - 1;
    const float w = 1.0f / float(m);
    const int column = cell % m, row = cell / m;
    return {float(column) * w + hx, float(column + 1) * w - hx, float(row) * w + hy, float(row + 1) * w - hy};
}

void FlareLayer::AddToManager()
{
    // Without a camera on the same game object the layer has no effect.
    if (Component* camera = GetGameObjectPtr()->FindComponentOfClass(ClassID::Camera))
        LensFlareRegistry::Instance().AttachCamera(*static_cast<Camera*>(camera));
}

// Layers that leave after the registry's clean-up find nothing to detach.
void FlareLayer::RemoveFromManager()
{
    Component* camera = GetGameObjectPtr()->FindComponentOfClass(ClassID::Camera);
    // Tests the pointer instead of calling Instance(), which would build a new registry just to
    // detach from it.
    if (camera != nullptr && gFlareRegistry != nullptr)
        gFlareRegistry->DetachCamera(*static_cast<Camera*>(camera));
}

LensFlareRegistry::LensFlareRegistry()
{
    // If the shader is not found the material stays null, and DrawForCurrentCamera then returns
    // before it fades or draws.
    if (Shader* shader = FindCameraShader("Hidden/Internal-Flare", "Internal-Flare.shader"))
        m_Material = Material::CreateMaterial(*shader, kFlareMaterialHideFlags);
}

LensFlareRegistry::~LensFlareRegistry()
{
    if (m_Material != nullptr)
        DeleteObject(m_Material);
}

LensFlareRegistry& LensFlareRegistry::Instance()
{
    if (gFlareRegistry == nullptr)
        gFlareRegistry = new LensFlareRegistry();
    return *gFlareRegistry;
}

void LensFlareRegistry::Destroy()
{
    delete gFlareRegistry;
    // Cleared so that a later Instance() builds a fresh registry; handles given out by the old one
    // mean nothing there.
    gFlareRegistry = nullptr;
}

int LensFlareRegistry::InsertFlare()
{
    // With slots 0 to 2 and slot 1 erased, the answer is 1; with none free it is 3. Resetting the
    // fades makes the new flare fade in instead of taking over the old flare's state.
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].inUse)
            continue;
        m_Flares[i].inUse = true;
        for (auto& [camera, fades] : m_Fades)
            fades[i] = 0.0f;
        return int(i);
    }
    m_Flares.emplace_back();
    // Every attached camera gets an entry too, which keeps its fades as long as the flare list.
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void LensFlareRegistry::ChangeFlare(int handle, FlareLook* look, const Vector3f& place, bool atInfinity,
                                    const ColorRGBAf& lightColor, uint32_t ownerLayers, uint32_t rayIgnoreMask,
                                    float intensity, float fadeRate)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    FlareSlot& slot = m_Flares[size_t(handle)];
    // Only the pointer is stored, so the look is read again at each draw.
    slot.look = look;
    slot.place = place;
    slot.atInfinity = atInfinity;
    slot.lightColor = lightColor;
    slot.ownerLayers = ownerLayers;
    slot.rayIgnoreMask = rayIgnoreMask;
    slot.intensity = intensity;
    slot.fadeRate = fadeRate;
}

void LensFlareRegistry::EraseFlare(int handle)
{
    if (handle >= 0 && size_t(handle) < m_Flares.size())
        m_Flares[size_t(handle)].inUse = false;
}

void LensFlareRegistry::AttachCamera(const Camera& camera)
{
    // Attaching a camera again restarts all of its fades from 0.
    m_Fades[camera.GetInstanceID()].assign(m_Flares.size(), 0.0f);
}

void LensFlareRegistry::DetachCamera(const Camera& camera)
{
    m_Fades.erase(camera.GetInstanceID());
}

const std::vector<float>* LensFlareRegistry::GetFades(const Camera& camera) const
{
    const auto found = m_Fades.find(camera.GetInstanceID());
    // The pointer holds until the camera is detached or the registry destroyed, as entries of a
    // std::map do not move when others come and go.
    return found != m_Fades.end() ? &found->second : nullptr;
}

bool LensFlareRegistry::IsFlareVisible(const Camera& camera, const FlareSlot& flare) const
{
    const Vector3f eye = camera.GetPosition();
    // A flare at infinity lies against its direction, where it is drawn.
    const Vector3f point = flare.atInfinity ? eye - flare.place : flare.place;
    const Vector3f viewport = camera.WorldToViewportPoint(point);
    // A flare at infinity has no distance to compare, so the far plane does not hide it.
    if (!flare.atInfinity && viewport.z >= camera.GetFar())
        return false;
    if (!(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
        return false;
    IRaycast* raycast = GetIPhysXRaycast();
    // Without a physics module nothing can occlude, so being on screen is enough.
    if (raycast == nullptr)
        return true;
    Ray ray{eye, Vector3f(0, 0, 1)};
    float distance = kInfiniteRayLength;
    if (flare.atInfinity)
        ray.direction = -flare.place / Magnitude(flare.place);
    else
    {
        // The ray ends at the flare, so objects behind it do not hide it. With the eye exactly on
        // the flare the default direction stays, which avoids a division by zero.
        distance = Magnitude(flare.place - eye);
        if (distance > 0.0f)
            ray.direction = (flare.place - eye) / distance;
    }
    RaycastHit hit;
    // The slot holds the layers to pass through while the ray takes the layers to hit, hence the
    // inversion: an ignore mask of 6 leaves out layers 1 and 2.
    return !raycast->Raycast(ray, ~flare.rayIgnoreMask, 0, hit, distance);
}

void LensFlareRegistry::UpdateFades(const Camera& camera, float deltaTime)
{
    const auto found = m_Fades.find(camera.GetInstanceID());
    if (found == m_Fades.end())
        return;
    std::vector<float>& fades = found->second;
    for (size_t i = 0; i < m_Flares.size() && i < fades.size(); ++i)
    {
        const FlareSlot& flare = m_Flares[i];
        if (!flare.inUse)
            continue;
        const float target = IsFlareVisible(camera, flare) ? 1.0f : 0.0f;
        // With a fade rate of 3 and a step of 0.1 s, a visible flare goes from 0 to 0.3, and a
        // hidden one from 1 to 0.85. The clamps stop a long step from overshooting.
        const float rate = flare.fadeRate * deltaTime;
        float& fade = fades[i];
        if (target > fade)
            fade = std::min(fade + rate, 1.0f);
        else if (target < fade)
            fade = std::max(fade - 0.5f * rate, 0.0f);
    }
}

void LensFlareRegistry::DrawForCurrentCamera()
{
    const CameraRenderManager* manager = GetCameraRenderManager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (m_Material == nullptr || camera == nullptr)
        return;
    const auto found = m_Fades.find(camera->GetInstanceID());
    if (found == m_Fades.end())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    // Fading happens as part of drawing, so another UpdateFades call for this camera in the same
    // frame would advance it twice. Without a time manager the fades stand still.
    UpdateFades(*camera, time != nullptr ? time->GetDeltaTime() : 0.0f);
    const std::vector<float>& fades = found->second;

    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    if (passContext == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The checks that can return come before this point, so a changed view matrix is always put
    // back below.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // DrawFlare writes positions already in view space, so the view must not be applied a second
    // time.
    device.SetViewMatrix(identity);

    static FastPropertyName flareTexture;
    if (flareTexture.index == FastPropertyName::kNotInitialized)
        flareTexture.Init("_FlareTexture");
    const Matrix4x4f& view = camera->GetViewTransform();
    const float nearPlane = camera->GetNear();
    const Shader* shader = m_Material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const Texture* previous = nullptr;
    const VertexChannelBindings* channels = nullptr;
    for (size_t i = 0; i < m_Flares.size() && i < fades.size(); ++i)
    {
        const FlareSlot& flare = m_Flares[i];
        if (!flare.inUse || fades[i] <= 0.0f || flare.look == nullptr)
            continue;
        Texture* texture = FlareTexture(*flare.look);
        if (texture == nullptr)
            continue;
        TakeHalfTexel(*flare.look, *texture);
        // A direction is only rotated into view space, then reversed and scaled: with a unit
        // direction and a near plane of 0.3 the flare sits 0.6 from the eye.
        const Vector3f p = flare.atInfinity ? MatrixMultiplyVector(view, flare.place) * (-2.0f * nearPlane)
                                            : MatrixMultiplyPoint(view, flare.place);
        // Consecutive flares with the same atlas share one pass. The sheet gets the texture before
        // SetPass so that the pass is set up with it.
        if (texture != previous)
        {
            if (passContext->sheet != nullptr)
                passContext->sheet->SetTexture(flareTexture, texture);
            channels = m_Material->SetPass(0, *passContext, subShader);
            previous = texture;
        }
        // A pass that could not be set gives no channels, and flares using its texture are then
        // skipped.
        if (channels != nullptr)
            DrawFlare(*flare.look, p, flare.lightColor, fades[i] * flare.intensity, *channels);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
