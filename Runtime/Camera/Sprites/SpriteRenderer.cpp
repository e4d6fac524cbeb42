/*
 * Draws sprites, either one at a time through Render or many at once through RenderMultiple, which
 * cuts its entries into runs and sends each run as one dynamic batch. Both paths take the vertex
 * layout from the sprite batching functions and the textures from a property block that
 * UpdatePropertyBlock refills when the renderer is loaded or given another sprite. The default
 * material is shared by the whole class: it is loaded once graphics start-up is done, given to new
 * renderers, and dropped at class clean-up.
 */
#include "Runtime/Camera/Sprites/SpriteRenderer.h"

#include "Runtime/Camera/Sprites/SpriteBatching.h"
#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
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

// The variable exists only so that its initialiser runs the four Init calls during static
// initialisation. The names sit in a function-local static, so they are constructed before the
// first Init whatever the order between source files.
const bool gSpritePropertiesRequested = [] {
    SpriteShaderProperties& p = SpriteProperties();
    p.mainTex.Init("_MainTex");
    p.alphaTex.Init("_AlphaTex");
    p.alphaSplitEnabled.Init("_AlphaSplitEnabled");
    p.mainTexTexelSize.Init("_MainTex_TexelSize");
    return true;
}();

// Clamps first, so values outside 0 to 1 cannot wrap around in the byte, then rounds to nearest:
// 0.5 gives 127.5 and becomes 128.
uint8_t ToByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

constexpr int kTextureDimension2D = 2;
// The transform type kept for culling has its low three bits set to this.
constexpr uint32_t kSpriteTransformType = 2;

// Null until LoadDefaultSpriteMaterial has run, and again after CleanupClass.
PPtr<Material> gDefaultSpriteMaterial;

void RegisterSpriteRendererCallbacks()
{
    RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterObjectClass<SpriteRenderer>,
                           &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass);
}

// The vertex format of each channel mask GetSpriteChannelMask gives: without
// normals, with normals, with normals and tangents.
VertexDeclaration* GetSpriteVertexDeclaration(uint32_t mask, const VertexChannelBindings& channels)
{
    static LazyVertexFormat formats[] = {
        {GetSpriteChannelMask(0)},
        {GetSpriteChannelMask(1u << kShaderChannelNormal)},
        {GetSpriteChannelMask(1u << kShaderChannelNormal | 1u << kShaderChannelTangent)},
    };
    // The index must match the order of the formats above. A tangent bit without the normal bit
    // gives 0, in line with GetSpriteChannelMask.
    const int variant = (mask & 1u << kShaderChannelNormal) == 0 ? 0 : (mask & 1u << kShaderChannelTangent) ? 2 : 1;
    return formats[variant].Get()->GetVertexDeclaration(channels.channelMask);
}

void WarnAboutExtraMaterial(const SpriteRenderer& renderer)
{
    const EngineString message = Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug "
                                        "Inspector to reset the SpriteRenderer's material list.",
                                        renderer.GetName());
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeScriptingWarning, renderer.GetInstanceID());
}

// Draws one run of sprite entries as one dynamic batch.
void DrawSpriteBatch(const DrawBatchEntry* entries, int count, int indexCount, int vertexCount,
                     const VertexChannelBindings& channels)
{
    if (indexCount == 0 || vertexCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first entry's properties stand for the whole run.
    if (const ShaderPropertyBlock* properties = entries[0].renderer->GetCustomProperties())
        device.SetShaderProperties(*properties);
    const uint32_t mask = GetSpriteChannelMask(channels.channelMask);
    const uint32_t stride = GetSpriteVertexStride(mask);
    // Each sprite below is marked with this fence before its arrays go to the device, and
    // InsertCPUFence at the end inserts it behind the batch. Taking the number later would leave
    // the sprites marked with the wrong fence.
    const uint32_t fence = device.GetNextCPUFence();
    const bool linear = IsLinearColorSpaceActive();
    device.BeginDynamicBatching(channels, mask, stride, GetSpriteVertexDeclaration(mask, channels),
                                uint32_t(vertexCount), uint32_t(indexCount), kPrimitiveTriangles);
    for (int i = 0; i < count; ++i)
    {
        int entryIndices, entryVertices;
        // The same test that ForEachSpriteBatch counted with, so what is added here matches the
        // totals given to BeginDynamicBatching.
        if (!GetSpriteEntryGeometry(entries[i], entryIndices, entryVertices))
            continue;
        const auto& renderer = *static_cast<const SpriteRenderer*>(entries[i].renderer);
        Sprite* sprite = renderer.GetSprite();
        sprite->SetFence(fence);
        const SpriteRenderData& rd = sprite->GetRenderData();
        // The sprite's vertices are handed over without conversion. Only the sizes are compared,
        // so a change in the order of the fields has to be made in both structs by hand.
        static_assert(sizeof(SpriteVertex) == sizeof(DynamicBatchSpriteVertex));
        device.DynamicBatchIndices(entries[i].worldMatrix, rd.vertices.data(), uint32_t(rd.vertices.size()),
                                   rd.indices.data(), uint32_t(rd.indices.size()), renderer.GetDrawColor(linear));
    }
    // The vertices are in world space already.
    device.EndDynamicBatching(0);
    device.InsertCPUFence();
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

// The loaded sprite did not pass through SetSprite, so the same two steps are done here: the
// transform data is marked stale and the property block is filled.
void SpriteRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    MarkTransformDirty();
    UpdatePropertyBlock();
}

// The count is set first so that slot 0 exists when the material is put into it.
void SpriteRenderer::ApplyContextDefaults()
{
    Renderer::ApplyContextDefaults();
    SetMaterialCount(1);
    SetMaterial(gDefaultSpriteMaterial.GetInstanceID(), 0);
}

void SpriteRenderer::UpdateTransformInfo()
{
    // Read before the base class runs, since its update may clear the flag.
    const bool transformChanged = m_TransformDirty;
    Renderer::UpdateTransformInfo();
    // Replaces the low three bits and keeps the rest: a type of 13 becomes 8 | 2 = 10.
    if (transformChanged && GetTransform() != nullptr)
        m_TransformInfo.transformType = (m_TransformInfo.transformType & ~7u) | kSpriteTransformType;
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Sprite;
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(0, 0) : AABB();
}

// Setting the same sprite again does nothing. Another one changes both the bounds and the
// textures, hence the two updates.
void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    MarkTransformDirty();
    UpdatePropertyBlock();
}

// The colour is converted while still in floats, because rounding to bytes first would lose dark
// shades. Alpha is a coverage value and is not converted.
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
    // Without a sprite the block is left as it is, and a renderer that has none yet does not get
    // one.
    if (sprite == nullptr)
        return;
    const SpriteShaderProperties& names = SpriteProperties();
    ShaderPropertyBlock& block = GetOrCreateCustomProperties();
    const SpriteRenderData& rd = sprite->GetRenderData();
    if (const Texture2D* texture = rd.texture)
    {
        block.SetTexture(names.mainTex, kTextureDimension2D, texture->GetNativeSizeTextureID());
        const float texelSize[4] = {texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                    float(texture->GetDataHeight())};
        block.SetVector(names.mainTexTexelSize, texelSize);
    }
    else
    {
        // Set explicitly, because the block is reused and would otherwise keep the previous
        // sprite's texture and size.
        block.SetTexture(names.mainTex, kTextureDimension2D, 0);
        const float zero[4] = {0, 0, 0, 0};
        block.SetVector(names.mainTexTexelSize, zero);
    }
    // The flag is written in both cases, so a sprite without an alpha texture switches off what an
    // earlier one switched on.
    if (const Texture2D* alpha = rd.alphaTexture)
    {
        block.SetTexture(names.alphaTex, kTextureDimension2D, alpha->GetTextureID());
        block.SetFloat(names.alphaSplitEnabled, 1.0f);
    }
    else
        block.SetFloat(names.alphaSplitEnabled, 0.0f);
    // Has to stay last, after all values are in the block.
    block.UpdateHash();
}

// The counts are cleared first, so a false result always comes with 0 and 0. The vertices and the
// indices must both be present for a mesh to count as drawable.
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
    // Only stores the registrar; the class itself is registered when that function is called,
    // which also hands over InitializeClass and CleanupClass.
    SetClassRegistrar(SpriteRenderer::kClassID, &RegisterSpriteRendererCallbacks);
}

void SpriteRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    const Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    // A sprite has one set of geometry, drawn for slot 0. Drawing it for further slots would
    // repeat it, so they only produce a warning.
    if (subsetIndex > 0)
    {
        WarnAboutExtraMaterial(*this);
        return;
    }
    int indexCount, vertexCount;
    if (!GetGeometryCounts(indexCount, vertexCount))
        return;
    const uint32_t mask = GetSpriteChannelMask(channels.channelMask);
    const uint32_t stride = GetSpriteVertexStride(mask);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, uint32_t(vertexCount), uint32_t(indexCount), kPrimitiveTriangles, chunk))
        return;
    const SpriteRenderData& rd = sprite->GetRenderData();
    // The vertices stay in the sprite's own space, so this path relies on the world matrix already
    // being on the device. A batch instead passes each entry's matrix along with its vertices.
    Matrix4x4f identity;
    identity.SetIdentity();
    TransformSpriteVertices(static_cast<uint8_t*>(chunk.vertices), chunk.indices, mask, identity, rd.vertices.data(),
                            vertexCount, rd.indices.data(), indexCount, GetDrawColor(IsLinearColorSpaceActive()), 0);
    // The chunk must be filled before it is released, and released before it is drawn; its
    // pointers are not to be written after this.
    vbo.ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));
    if (const ShaderPropertyBlock* properties = GetCustomProperties())
        device.SetShaderProperties(*properties);
    vbo.DrawChunk(chunk, channels, GetSpriteVertexDeclaration(mask, channels));
}

void SpriteRenderer::RenderMultiple(const DrawBatchInstances& batch, const VertexChannelBindings& channels)
{
    // Warnings get a pass of their own because entries of extra slots count as empty in the split
    // below and never reach a draw.
    for (int i = 0; i < batch.count; ++i)
    {
        const DrawBatchEntry& entry = batch.instances[i];
        const auto& renderer = *static_cast<const SpriteRenderer*>(entry.renderer);
        if (entry.subsetIndex > 0 && static_cast<const Sprite*>(renderer.GetSprite()) != nullptr)
            WarnAboutExtraMaterial(renderer);
    }
    // Sprites of 900, 900 and 600 indices make two runs: the first two reach 1800, and the third
    // would bring that to 2400, above 2048.
    ForEachSpriteBatch(batch.instances, batch.count, [&](int first, int count, int indexCount, int vertexCount) {
        DrawSpriteBatch(batch.instances + first, count, indexCount, vertexCount, channels);
    });
}

void SpriteRenderer::LoadDefaultSpriteMaterial()
{
    Object* material = FindBuiltinObject(Material::kClassID, "Sprites-Default.mat");
    // The class is checked before the cast; a missing object or one of another class leaves the
    // default material null.
    const bool isMaterial = material != nullptr && IsDerivedFrom(material->GetClassID(), Material::kClassID);
    gDefaultSpriteMaterial = isMaterial ? static_cast<Material*>(material) : nullptr;
}

PPtr<Material> SpriteRenderer::GetDefaultSpriteMaterial()
{
    return gDefaultSpriteMaterial;
}

// The material is loaded from a callback rather than here, because class set-up may run before
// graphics are ready.
void SpriteRenderer::InitializeClass()
{
    GetGlobalCallbacks().graphicsStartupDone.Register(&SpriteRenderer::LoadDefaultSpriteMaterial);
    InstallSpriteRendererAnimationBinding();
}

// Undoes InitializeClass. The callback goes first, so that it cannot set the material again after
// it is cleared.
void SpriteRenderer::CleanupClass()
{
    GetGlobalCallbacks().graphicsStartupDone.Unregister(&SpriteRenderer::LoadDefaultSpriteMaterial);
    gDefaultSpriteMaterial = PPtr<Material>();
    RemoveSpriteRendererAnimationBinding();
}
