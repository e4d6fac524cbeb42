/*
 * Stores the halos in a list and draws them as one triangle strip per camera. DrawHalos moves each
 * centre into camera space, skips halos that are too near or on hidden layers, fades the rest by
 * depth and writes their vertices to a dynamic chunk, which it draws with an identity view matrix.
 * The list stays in ascending handle order, which InsertHalo relies on for unique handles. The
 * manager has to be removed from the render manager before it is destroyed.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr ChannelMask kHaloChannels =
    1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
constexpr int kHaloMaterialHideFlags = 61;
// The centre of the disc sits this many sizes nearer the camera than its rim.
constexpr float kCentrePull = 0.333f;

// The field order and the 24 bytes (12 + 4 + 8) have to agree with kHaloChannels, from which the
// vertex declaration is made.
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(HaloVertex) == 24);

std::unique_ptr<HaloManager> gHaloManager;
PPtr<Material> gHaloMaterial;
LazyVertexFormat gHaloFormat{kHaloChannels};

// Made on first use and kept by reference. A failed shader lookup is not remembered, so the next
// call tries again.
Material* HaloMaterial()
{
    if (Material* material = gHaloMaterial)
        return material;
    Shader* shader = FindCameraShader("Hidden/Internal-Halo", "Internal-Halo.shader");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kHaloMaterialHideFlags);
    gHaloMaterial = material;
    return material;
}

// The square around the centre as one strip: the centre between every pair
// of rim points, doubled at both ends so that consecutive halos join with
// degenerate triangles.
HaloVertex* WriteHalo(HaloVertex* out, float x, float y, float z, float w, ColorRGBA32 color)
{
    const HaloVertex centre{{x, y, z + kCentrePull * w}, color, {0.5f, 0.5f}};
    // Each row is an x and y offset and its texture coordinate, from 0 at -w to 1 at w. The first
    // point is repeated at the end to close the ring, so nine points give eight triangles. With
    // the centres that makes 1 + 9 * 2 + 2 = 21 vertices, which must equal kVerticesPerHalo.
    const float rim[9][4] = {{-w, 0, 0, 0.5f}, {-w, -w, 0, 0},  {0, -w, 0.5f, 0}, {w, -w, 1, 0},   {w, 0, 1, 0.5f},
                             {w, w, 1, 1},     {0, w, 0.5f, 1}, {-w, w, 0, 1},    {-w, 0, 0, 0.5f}};
    *out++ = centre;
    for (const auto& point : rim)
    {
        *out++ = centre;
        *out++ = HaloVertex{{x + point[0], y + point[1], z}, color, {point[2], point[3]}};
    }
    *out++ = centre;
    *out++ = centre;
    return out;
}
} // namespace

ColorRGBA32 ColorToLinear(ColorRGBA32 color)
{
    return ToColorRGBA32(ColorRGBAf(GammaToLinearSpace(color.r / 255.0f), GammaToLinearSpace(color.g / 255.0f),
                                    GammaToLinearSpace(color.b / 255.0f), color.a / 255.0f));
}

// Expects z <= -size, which DrawHalos ensures; nearer depths would make the factor negative.
ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float z, float size)
{
    if (z <= -2.0f * size)
        return color;
    // k runs from 0 at z = -size to 255 at z = -2 size. For size 1 and z = -1.5 it is 128, and a
    // byte of 200 becomes 200 * 129 >> 8 = 100. Multiplying by k + 1 lets 255 keep the byte
    // unchanged.
    const int k = int(std::floor(-255.0f * z / size - 255.0f + 0.5f));
    auto scale = [k](uint8_t byte) { return uint8_t((byte * (k + 1)) >> 8); };
    return ColorRGBA32(scale(color.r), scale(color.g), scale(color.b), scale(color.a));
}

int32_t HaloManager::InsertHalo()
{
    Halo halo;
    // Unique among live halos because the last one has the highest handle. Erasing the last frees
    // its number: after 1, 2, 3 and the erasure of 3, the next halo is 3 again, so a handle must
    // not be used once erased.
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::ChangeHalo(int32_t handle, const Vector3f& position, const ColorRGBAf& color, float size,
                             uint32_t layers)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const Halo& h) { return h.handle == handle; });
    if (found == m_Halos.end())
        return;
    found->position = position;
    found->color = ToColorRGBA32(color);
    found->size = size;
    found->layers = layers;
}

void HaloManager::EraseHalo(int32_t handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const Halo& h) { return h.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::DrawHalos(const CameraCullRecord& cullResults, Lumacode::GlobalShaderState& passContext)
{
    const CameraRenderManager* manager = GetCameraRenderManager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (m_Halos.empty() || cullResults.replacementShader != nullptr || camera == nullptr)
        return;
    Material* material = HaloMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    // The limit applies to the list before culling, so skipped halos still use up places. A full
    // chunk is 3120 * 21 = 65520 vertices.
    const int count = std::min(int(m_Halos.size()), kMaxDrawnHalos);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(HaloVertex), uint32_t(count * kVerticesPerHalo), 0, kPrimitiveTriangleStrip, chunk))
        return;

    const uint32_t mask = camera->GetCullingMask();
    const Matrix4x4f& view = camera->GetViewTransform();
    const bool linear = IsLinearColorSpaceActive();
    auto* out = static_cast<HaloVertex*>(chunk.vertices);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Halo& halo = m_Halos[size_t(i)];
        const Vector3f& p = halo.position;
        const float w = halo.size;
        const Vector3f viewPoint = MatrixMultiplyPoint(view, p);
        const float z = viewPoint.z;
        // Drops halos that reach the camera plane or lie behind it, as the view looks down
        // negative z: size 1 at z = -0.5 is skipped. It also keeps size 0 from the division in
        // FadeHaloColor, which returns early for the depths left.
        if (z > -w || (mask & halo.layers) == 0)
            continue;
        // Fading works on the stored gamma bytes, so it comes before the conversion; swapping the
        // two would change the brightness.
        ColorRGBA32 color = FadeHaloColor(halo.color, z, w);
        if (linear)
            color = ColorToLinear(color);
        out = WriteHalo(out, viewPoint.x, viewPoint.y, z, w, color);
        ++written;
    }
    // Releases the chunk with the count really written, and does so before the early return so
    // that a chunk is given back even when no halo passed.
    vbo.ReleaseChunk(chunk, uint32_t(written * kVerticesPerHalo), 0);
    if (written == 0)
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices are in camera space already.
    device.SetViewMatrix(identity);
    const Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // Without bindings nothing is drawn, but control still reaches the lines that restore the
    // matrices.
    if (const VertexChannelBindings* channels = material->SetPass(0, passContext, subShader))
        vbo.DrawChunk(chunk, *channels, gHaloFormat.Get()->GetVertexDeclaration(channels->channelMask));
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager* HaloManagerInstance()
{
    return gHaloManager.get();
}

// Call DestroyHaloManager before creating again, since the assignment destroys an earlier manager
// without unregistering it.
void CreateHaloManager(CameraRenderManager& manager)
{
    gHaloManager = std::make_unique<HaloManager>();
    manager.AddRenderable(*gHaloManager, HaloManager::kRenderQueue);
}

void DestroyHaloManager(CameraRenderManager& manager)
{
    if (gHaloManager == nullptr)
        return;
    // Unregistered first, so that the render manager is not left with a reference to a destroyed
    // object.
    manager.RemoveRenderable(*gHaloManager);
    gHaloManager.reset();
    if (Material* material = gHaloMaterial)
        DeleteObject(material);
    // Cleared so that a manager created later builds a new material.
    gHaloMaterial = PPtr<Material>();
}
