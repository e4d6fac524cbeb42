/*
 * Draws into cubemap mip levels, one quad per face, to blur a reflection cubemap down its chain or
 * to blend two cubemaps. The blur alternates between two render textures, so that a level is read
 * from one while the next is written to the other, and a closing step brings the result together
 * in the first. Each operation makes a context that remembers the bound material and carries the
 * next face's shader properties; the quad pass empties those, so they are filled again for each
 * face. The materials are created on first use, shared by later calls and kept until they are
 * released.
 */
#include "Runtime/Lights/CubemapConvolution.h"

#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kEngineHideFlags = 61;
// Depth distance between two successive quads of one convolution.
constexpr float kDepthStep = 1.0f / 65536.0f;
constexpr float kFirstDepth = 1.0f - kDepthStep;
constexpr int kTrilinearFilter = 2;
constexpr int kPointFilter = 0;
// Face 5, the last one drawn. A convolution call whose mask lacks it never reports completion.
constexpr uint32_t kLastFaceBit = 1u << 5;

struct CubePassNames
{
    FastPropertyName mainTex, texel, level, scale, radius, texA, texB, value;
    CubePassNames()
    {
        mainTex.Init("_MainTex");
        texel.Init("_Texel");
        level.Init("_Level");
        scale.Init("_Scale");
        radius.Init("_Radius");
        texA.Init("_TexA");
        texB.Init("_TexB");
        value.Init("_value");
    }
};

const CubePassNames& CubeNames()
{
    static const CubePassNames names;
    return names;
}

struct CubeMaterials
{
    Material* blur = nullptr;
    Material* copy = nullptr;
    Material* blend = nullptr;
};
CubeMaterials gCubeMaterials;

Material* MaterialFor(const char* shaderName)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    return shader != nullptr ? Material::CreateMaterial(*shader, kEngineHideFlags) : nullptr;
}

// The blur and copy materials come together or not at all.
bool AcquireConvolutionMaterials()
{
    // Testing blur alone is enough, because both shaders are looked up before either material is
    // created. When a shader is missing nothing is stored, and the next call tries again.
    if (gCubeMaterials.blur != nullptr)
        return true;
    ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr || mapper->FindShader("Hidden/CubeBlur") == nullptr ||
        mapper->FindShader("Hidden/CubeCopy") == nullptr)
        return false;
    gCubeMaterials.blur = MaterialFor("Hidden/CubeBlur");
    gCubeMaterials.copy = MaterialFor("Hidden/CubeCopy");
    return true;
}

// The corner directions of each face (+X, -X, +Y, -Y, +Z, -Z).
constexpr float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

// One cube operation's current material and the properties of its next face.
struct CubePassContext
{
    explicit CubePassContext(GfxDevice& inDevice) : device(inDevice) {}

    // Applies the pass only when the material changes, so the faces and levels that share a
    // material cost one SetPass. Properties set on the material itself must be in place before
    // this call, because a repeated call with the same material returns early.
    void SetMaterial(Material* newMaterial)
    {
        if (newMaterial == material)
            return;
        material = newMaterial;
        Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
        channels = state != nullptr ? material->SetPass(0, *state, 0) : nullptr;
    }

    GfxDevice& device;
    Material* material = nullptr;
    // Stays null while no material is set or when there is no global shader state.
    const VertexChannelBindings* channels = nullptr;
    // Filled and emptied face by face within one operation.
    ShaderPropertyBlock properties{kMemTempAlloc};
};

// Draws one quad over the whole face, with a cube direction as the texture coordinate of each
// corner. The caller fills the context's properties first, and they are gone afterwards.
void RenderCubeFaceQuad(CubePassContext& context, RenderTexture* target, int mip, int face, float depth)
{
    GfxDevice& device = context.device;
    SetActiveRenderTarget(target, mip, face, 0);
    // Tile-based devices that load or invalidate targets want them cleared
    // before anything is drawn into them.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.clearOnLoad || caps.gles.invalidateBeforeClear)
    {
        const float red[4] = {1, 0, 0, 0};
        device.Clear(kGfxClearColor, red, 1.0f, 0);
    }
    LoadPixelOrthoMatrix(0, device, -1.0f, 100.0f);
    device.SetShaderProperties(context.properties);
    // Emptied for each face, so values of one face cannot pile up on top of those of the next.
    context.properties.Clear();
    const auto& c = kFaceCorners[face];
    device.ImmediateBegin(kPrimitiveQuads, context.channels);
    // The corners are taken as 0, 3, 2, 1 to match vertices that go from (0,0) along y first. For
    // +X, (0,0) gets direction (1,1,1), (0,1) gets (1,-1,1), (1,1) gets (1,-1,-1) and (1,0) gets
    // (1,1,-1).
    device.ImmediateTexCoordAll(c[0][0], c[0][1], c[0][2]);
    device.ImmediateVertex(0, 0, depth);
    device.ImmediateTexCoordAll(c[3][0], c[3][1], c[3][2]);
    device.ImmediateVertex(0, 1, depth);
    device.ImmediateTexCoordAll(c[2][0], c[2][1], c[2][2]);
    device.ImmediateVertex(1, 1, depth);
    device.ImmediateTexCoordAll(c[1][0], c[1][1], c[1][2]);
    device.ImmediateVertex(1, 0, depth);
    device.ImmediateEnd();
}

// The faces of the mask, each a step nearer than the one before.
class FaceDrawer
{
public:
    FaceDrawer(CubePassContext& context, uint32_t faceMask) : m_Context(context), m_FaceMask(faceMask) {}

    // The properties apply to every face: the quad pass empties them.
    template<class SetProperties>
    void Draw(Material* material, RenderTexture* target, int mip, SetProperties setProperties)
    {
        m_Context.SetMaterial(material);
        for (int face = 0; face < 6; ++face)
        {
            // Bit n of the mask stands for face n, so a mask of 5 draws faces 0 and 2, +X and +Y.
            if ((m_FaceMask & (1u << face)) == 0)
                continue;
            setProperties(m_Context.properties);
            RenderCubeFaceQuad(m_Context, target, mip, face, m_Depth);
            m_Depth -= kDepthStep;
        }
    }

private:
    CubePassContext& m_Context;
    uint32_t m_FaceMask;
    // Carried on from one Draw call to the next, so quads keep stepping nearer across all levels
    // and materials of an operation. Skipped faces use up no step.
    float m_Depth = kFirstDepth;
};

void AddTexture(ShaderPropertyBlock& block, FastPropertyName name, const Texture& texture)
{
    block.AddTexture(name, texture.GetDimension(), texture.GetTextureID());
}

// The copy pass's level of detail for level t of a chain of `levels`
// below the top, reading the gathered chain of size `size`.
float RebuildLevelOfDetail(int t, int levels, int size)
{
    const double r = double(t) / double(levels);
    double w = std::pow(r, 1.5);
    // The one-texel level takes a fixed level whatever the size. For size 128 the formula would
    // give the same: w = 256, k = 8, answer 7.
    if ((size >> t) <= 1)
        return 7.0f;
    w *= 2.0 * double(size);
    int k = 8;
    // Finds the largest power of two not above w, with k held between 0 and 8.
    while (k > 0 && std::ldexp(1.0, k) > w)
        --k;
    const double low = std::ldexp(1.0, k);
    return float((k - 1) + (w - low) / (2.0 * low - low));
}
} // namespace

// Returns -1 when a texture or the materials are missing, 1 when this call completes the chain in
// a and includes the last face, and 0 otherwise. With size 128 and mips 1 to 7, level 1 is blurred
// from a into b, level 2 from b into a, and so on down to level 7 in b. Level 0 of a is the source
// and is not written.
int ConvolveReflectionCubemap(RenderTexture* a, RenderTexture* b, uint32_t flags, uint32_t faceMask, int firstMip,
                              int lastMip, bool finalize)
{
    if (a == nullptr || b == nullptr || !AcquireConvolutionMaterials())
        return -1;
    const CubePassNames& names = CubeNames();
    GfxDevice& device = GetGfxDevice();
    // Point filtering keeps each pass reading exactly the level it names, without mixing in
    // neighbouring mips.
    a->SetFilterMode(kPointFilter);
    b->SetFilterMode(kPointFilter);
    int result = 0;
    {
        DeviceMatricesScope matrices(device);
        // The passes draw whatever the device's state says: a frame begun
        // here is ended once, at the end.
        const bool beganFrame = !device.IsInsideFrame();
        // Only a frame begun here is ended here; a caller already inside a frame keeps its own
        // open.
        if (beganFrame)
        {
            device.BeginFrame();
            (void)device.IsValidState();
        }
        CubePassContext context(device);
        FaceDrawer faces(context, faceMask);
        const int size = a->GetWidth();
        // As unsigned numbers, a negative last mip becomes huge and sets no lower end to the
        // chain, while a negative first mip puts every level below the start, so nothing is
        // blurred.
        const uint32_t first = uint32_t(firstMip), last = uint32_t(lastMip);
        int levels = 0;
        // Counts the levels below the top: size 128 gives 7, since 128 >> 7 is 1 and 128 >> 8 is
        // 0.
        while ((size >> (levels + 1)) >= 1)
            ++levels;

        bool reachedSmallest = false;
        for (int i = 1; (size >> i) >= 1; ++i)
        {
            const int c = size >> i;
            if (uint32_t(i) > last)
                continue;
            if (uint32_t(i) < first)
            {
                const int seed = firstMip - 1;
                // A start on an even level reads the odd level above it from b, which may not hold
                // it yet. With firstMip 4, level 3 is copied from a to b before level 4 is
                // blurred. An odd start reads from a and needs no copy.
                if (a != b && i == seed && (i & 1) == 1 && (flags & kConvolveNoSeedCopy) == 0)
                    faces.Draw(gCubeMaterials.copy, b, seed, [&](ShaderPropertyBlock& block) {
                        AddTexture(block, names.mainTex, *a);
                        block.AddFloat(names.level, float(seed));
                    });
            }
            else
            {
                // Odd levels live in b, even ones in a, each from the level below.
                RenderTexture* source = (i & 1) ? a : b;
                RenderTexture* target = (i & 1) ? b : a;
                faces.Draw(gCubeMaterials.blur, target, i, [&](ShaderPropertyBlock& block) {
                    // Texel size of the level being written, not of the one read: for size 128 and
                    // level 3 it is 1/16, while the source is level 2.
                    block.AddFloat(names.texel, 1.0f / float(c));
                    block.AddFloat(names.scale, 1.0f);
                    block.AddFloat(names.radius, 3.0f);
                    block.AddFloat(names.level, float(i - 1));
                    AddTexture(block, names.mainTex, *source);
                });
            }
            // Levels beyond the last mip skip this line, so it ends up true only when the range
            // reaches the one-texel level. For size 128 that takes a last mip of at least 7.
            reachedSmallest = c == 1;
        }

        if (reachedSmallest && finalize)
        {
            // Gathers the whole chain in b. The odd levels from the first mip on were blurred
            // there already, so only the even ones and those before the start come from a.
            for (int j = 0; j <= levels; ++j)
                if (uint32_t(j) < first || (j & 1) == 0)
                    faces.Draw(gCubeMaterials.copy, b, j, [&](ShaderPropertyBlock& block) {
                        AddTexture(block, names.mainTex, *a);
                        block.AddFloat(names.level, float(j));
                    });
            // The rebuild below asks for fractional levels, which need blending between mips;
            // point filtering would round them to whole ones.
            b->SetFilterMode(kTrilinearFilter);
            for (int t = 1; t <= levels; ++t)
            {
                const float lod = RebuildLevelOfDetail(t, levels, size);
                faces.Draw(gCubeMaterials.copy, a, t, [&](ShaderPropertyBlock& block) {
                    AddTexture(block, names.mainTex, *b);
                    block.AddFloat(names.level, lod);
                });
            }
            result = (faceMask & kLastFaceBit) != 0 ? 1 : 0;
        }
        else if (a != b)
        {
            // Without the final rebuild, the odd levels this call blurred in b are copied back, so
            // that a holds the full range again.
            for (int i = 1; (size >> i) >= 1; i += 2)
            {
                if (uint32_t(i) < first || uint32_t(i) > last)
                    continue;
                faces.Draw(gCubeMaterials.copy, a, i, [&](ShaderPropertyBlock& block) {
                    block.AddFloat(names.level, float(i));
                    AddTexture(block, names.mainTex, *b);
                });
                // Overwritten by each copied level, so the last one decides. For size 128 that is
                // level 7, one texel wide, and the result is 1 if the last face was in the mask.
                result = (size >> i) == 1 && (faceMask & kLastFaceBit) != 0 ? 1 : 0;
            }
        }
        SetActiveRenderTarget(nullptr, 0, -1, 0);
        // A finished a is switched to trilinear for use as a mipmapped reflection; an unfinished
        // one stays on point filtering.
        if (result == 1)
            a->SetFilterMode(kTrilinearFilter);
        if (beganFrame)
            device.EndFrame();
    }
    return result;
}

// Blends a and b into each face and mip of the target and returns 1, or returns 0 when there is no
// material or no target. The weight is clamped, so 1.5 counts as 1.
int BlendCubemap(Texture* a, Texture* b, RenderTexture* target, float t)
{
    if (gCubeMaterials.blend == nullptr)
        gCubeMaterials.blend = MaterialFor("Hidden/CubeBlend");
    Material* material = gCubeMaterials.blend;
    if (material == nullptr || target == nullptr)
        return 0;
    const CubePassNames& names = CubeNames();
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::clamp(t, 0.0f, 1.0f));
    CubePassContext context(GetGfxDevice());
    // Comes after the textures and the weight are set, because it applies the material's pass, and
    // that happens once for all the quads.
    context.SetMaterial(material);
    const int size = target->GetWidth();
    for (int i = 0; (size >> i) >= 1; ++i)
        for (int face = 0; face < 6; ++face)
        {
            // The level changes from mip to mip and so goes into the block, which has to be
            // refilled for each face.
            context.properties.AddFloat(names.level, float(i));
            RenderCubeFaceQuad(context, target, i, face, kFirstDepth);
        }
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    return 1;
}

void ReleaseCubemapMaterials()
{
    for (Material* material : {gCubeMaterials.blur, gCubeMaterials.copy, gCubeMaterials.blend})
        if (material != nullptr)
            DeleteObject(material);
    // Forgetting the deleted pointers lets the next convolution or blend create its materials
    // again.
    gCubeMaterials = CubeMaterials();
}
