#include "Runtime/Camera/Sprites/SpriteRenderer.h"

#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
struct SpriteShaderProperties
{
    FastPropertyName mainTex;
    FastPropertyName alphaTex;
    FastPropertyName alphaSplitEnabled;
    FastPropertyName mainTexTexelSize;
};

// Requested at static initialisation: the registry resolves them at start-up
// and so needs the static holders themselves.
SpriteShaderProperties& SpriteProperties()
{
    static SpriteShaderProperties properties;
    return properties;
}

const bool gSpritePropertiesRequested = [] {
    SpriteShaderProperties& p = SpriteProperties();
    p.mainTex.Init("_MainTex");
    p.alphaTex.Init("_AlphaTex");
    p.alphaSplitEnabled.Init("_AlphaSplitEnabled");
    p.mainTexTexelSize.Init("_MainTex_TexelSize");
    return true;
}();

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

constexpr int kTextureDimension2D = 2;
// The transform type kept for culling has its low three bits set to this.
constexpr uint32_t kSpriteTransformType = 2;

void RegisterSpriteRendererCallbacks()
{
    RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterObjectClass<SpriteRenderer>, nullptr);
}
} // namespace

SpriteRenderer::SpriteRenderer(MemoryLabel label) : Renderer(label, kRendererSprite)
{
    m_CastShadows = 0;
    m_ReceiveShadows = false;
    m_ReflectionProbeUsage = 0;
    m_LightProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    MarkTransformDirty();
    UpdatePropertyBlock();
}

void SpriteRenderer::ApplyContextDefaults()
{
    Renderer::ApplyContextDefaults();
    // The default sprite material is not loaded yet: material 0 stays empty.
    SetMaterialCount(1);
}

void SpriteRenderer::UpdateTransformInfo()
{
    const bool transformChanged = m_TransformDirty;
    Renderer::UpdateTransformInfo();
    if (transformChanged && GetTransform() != nullptr)
        m_TransformInfo.transformType = (m_TransformInfo.transformType & ~7u) | kSpriteTransformType;
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Sprite;
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(0, 0) : AABB();
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    MarkTransformDirty();
    UpdatePropertyBlock();
}

ColorRGBA32 SpriteRenderer::GetDrawColor(bool linearColorSpace) const
{
    ColorRGBAf color = m_Color;
    if (linearColorSpace)
        color =
            ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    return ColorRGBA32(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
}

void SpriteRenderer::UpdatePropertyBlock()
{
    const Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    const SpriteShaderProperties& names = SpriteProperties();
    ShaderPropertyBlock& block = GetOrCreateCustomProperties();
    const SpriteRenderData& rd = sprite->GetRenderData();
    if (const Texture2D* texture = rd.texture)
    {
        block.SetTexture(names.mainTex, kTextureDimension2D, texture->GetTextureID());
        const float texelSize[4] = {texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                    float(texture->GetDataHeight())};
        block.SetVector(names.mainTexTexelSize, texelSize);
    }
    else
    {
        block.SetTexture(names.mainTex, kTextureDimension2D, 0);
        const float zero[4] = {0, 0, 0, 0};
        block.SetVector(names.mainTexTexelSize, zero);
    }
    if (const Texture2D* alpha = rd.alphaTexture)
    {
        block.SetTexture(names.alphaTex, kTextureDimension2D, alpha->GetTextureID());
        block.SetFloat(names.alphaSplitEnabled, 1.0f);
    }
    else
        block.SetFloat(names.alphaSplitEnabled, 0.0f);
    block.UpdateHash();
}

bool SpriteRenderer::GetGeometryCounts(int& indexCount, int& vertexCount) const
{
    indexCount = vertexCount = 0;
    const Sprite* sprite = m_Sprite;
    if (sprite == nullptr || sprite->GetRenderData().vertices.empty() || sprite->GetRenderData().indices.empty())
        return false;
    indexCount = int(sprite->GetRenderData().indices.size());
    vertexCount = int(sprite->GetRenderData().vertices.size());
    return true;
}

void RegisterSpriteRenderer()
{
    SetClassRegistrar(SpriteRenderer::kClassID, &RegisterSpriteRendererCallbacks);
}

void SpriteRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& /*channels*/) {}
