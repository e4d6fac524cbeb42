#include "Runtime/Camera/GUITexture.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/TexEnvEntry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Position, colour and first texture coordinate: 24 bytes a vertex.
constexpr uint32_t kGUIVertexChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
constexpr int kHiddenObjectFlags = 61;

struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24);

PPtr<Material> gGUITextureMaterial;

Material* GetGUITextureMaterialOfLayer()
{
    if (Material* existing = gGUITextureMaterial)
        return existing;
    Object* found = FindBuiltinObject(Shader::kClassID, "Internal-GUITexture.shader");
    Shader* shader = found != nullptr && IsDerivedFrom(found->GetClassID(), Shader::kClassID)
                         ? static_cast<Shader*>(found)
                         : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, kHiddenObjectFlags) : nullptr;
    gGUITextureMaterial = material;
    return material;
}

float Snap(float value)
{
    return std::floor(value + 0.5f);
}

// Textures of this usage keep their padded copy as the main one and are
// drawn as they are.
constexpr int kUsageModePadded = 6;

float PaddedScale(int dataSize, int deviceSize, int shift)
{
    const int device = deviceSize >> shift;
    return device < 1 ? 1.0f : float(dataSize >> shift) / float(device);
}

// A 2D texture whose size the device cannot hold as it is has a copy padded
// to a power of two in device memory (the copy at its own size); that copy is
// bound, and the "_ST" scale maps (0, 0, 1, 1) onto the part the data fills.
// Any other texture is drawn unscaled.
void SetPaddedTextureScale(const Material& material, FastPropertyName name, const Texture& texture)
{
    const Lumacode::PropertySheet* sheet = material.GetProperties();
    if (sheet == nullptr)
        return;
    const int offset = sheet->FindTexture(name);
    if (offset < 0)
        return;
    Lumacode::TexEnvEntry& entry = sheet->GetTextureEntry(offset);
    if (entry.tilingSlot < 0)
        return;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    const bool padded = texture.GetDimension() == kTexDimension2D &&
                        !(IsPowerOfTwo(texture.GetWidth()) && IsPowerOfTwo(texture.GetHeight())) &&
                        !texture.CanUseNonPowerOfTwoSize() && texture.GetUsageMode() != kUsageModePadded;
    if (padded)
    {
        const int shift = texture.HasMipLevels() ? Texture::GetMasterTextureLimit() : 0;
        scaleX = PaddedScale(texture.GetWidth(), texture.GetGLWidth(), shift);
        scaleY = PaddedScale(texture.GetHeight(), texture.GetGLHeight(), shift);
        // The main device copy is stretched to the padded size; the scale
        // only addresses the data in the copy that keeps the texels in place.
        entry.boundTexture = texture.GetNativeSizeTextureID();
    }
    entry.scale[0] = entry.scale[1] = 1.0f;
    entry.offset[0] = entry.offset[1] = 0.0f;
    entry.SetUVScale(scaleX, scaleY);
}
} // namespace

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
                    int bottom, ColorRGBA32 color, Material* material)
{
    if (material == nullptr)
        material = GetGUITextureMaterialOfLayer();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const float textureWidth = float(texture->GetWidth());
    const float textureHeight = float(texture->GetHeight());
    const float x0 = Snap(screenRect.x);
    const float x1 = Snap(screenRect.x + screenRect.width);
    const float y0 = Snap(screenRect.y);
    const float y1 = Snap(screenRect.y + screenRect.height);
    const float s0 = sourceRect.x;
    const float s1 = sourceRect.x + sourceRect.width;
    const float t0 = sourceRect.y;
    const float t1 = sourceRect.y + sourceRect.height;
    const bool sliced = left != 0 || right != 0 || top != 0 || bottom != 0;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const uint32_t vertexCount = sliced ? 16 : 4;
    const uint32_t indexCount = sliced ? 54 : 6;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    auto* vertices = static_cast<GUIVertex*>(chunk.vertices);
    uint16_t* indices = chunk.indices;
    if (!sliced)
    {
        vertices[0] = {x0, y1, 0.0f, color, s0, t0};
        vertices[1] = {x1, y1, 0.0f, color, s1, t0};
        vertices[2] = {x0, y0, 0.0f, color, s0, t1};
        vertices[3] = {x1, y0, 0.0f, color, s1, t1};
        const uint16_t quad[] = {0, 2, 1, 1, 2, 3};
        std::copy(std::begin(quad), std::end(quad), indices);
    }
    else
    {
        // Screen rows run bottom to top (y1 is the bottom edge in GUI pixels),
        // texture rows from t0 up.
        const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
        const float us[4] = {s0, s0 + float(left) / textureWidth, s1 - float(right) / textureWidth, s1};
        const float ys[4] = {y1, y1 - float(bottom), y0 + float(top), y0};
        const float vs[4] = {t0, t0 + float(bottom) / textureHeight, t1 - float(top) / textureHeight, t1};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        }
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                const uint16_t k = uint16_t(row * 4 + column);
                const uint16_t cell[] = {
                    k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)};
                indices = std::copy(std::begin(cell), std::end(cell), indices);
            }
        }
    }
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    if (material == nullptr)
        return;

    static FastPropertyName mainTexture;
    if (mainTexture.index == FastPropertyName::kNotInitialized)
        mainTexture.Init("_MainTex");
    // The material may have been set up for another texture since its last
    // pass: its passes take the new one at their next set-up.
    material->MarkHashesDirty();
    material->SetTexture(mainTexture, texture);
    SetPaddedTextureScale(*material, mainTexture, *texture);
    Lumacode::GlobalShaderState* globals = Lumacode::GetGlobalShaderState();
    if (globals == nullptr)
        return;
    static LazyVertexFormat format{kGUIVertexChannels};
    // The passes of the active subshader, which GetPassCount counts: a
    // material whose first subshader cannot run here draws with the one that can.
    const Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const VertexChannelBindings* channels = material->SetPass(pass, *globals, subShader);
        if (channels != nullptr)
            vbo.DrawChunk(chunk, *channels, format.Get()->GetVertexDeclaration(channels->channelMask));
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color, material);
}
