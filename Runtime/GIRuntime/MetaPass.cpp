/*
 * Draws the meta passes of mesh renderers' materials into a temporary target spanned by the
 * lightmap UVs, reads the target back and hands the image to PostProcessMetaImage. RenderAlbedo
 * and RenderEmission both go through RenderAndPostProcess to RenderMetaPass, which sets up target
 * and matrices and has DrawMetaPassRenderers run twice, filled and as wireframe. Shaders get their
 * settings through shared device state: SetMetaGlobals once per run, SetLightmapScaleOffset once
 * per record, both before the draws that depend on them. When rendering fails, the caller's
 * destination is left unwritten.
 */
#include "Runtime/GIRuntime/MetaPass.h"

#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/MetaImage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Mesh/MeshDrawNow.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <utility>
#include <vector>

namespace
{
constexpr float kMaxMetaOutputValue = 0.97f;
constexpr int kMeshRendererClassID = MeshRenderer::kClassID;

struct MetaPassNames
{
    FastPropertyName vertexControl, fragmentControl, oneOverOutputBoost, maxOutputValue, useLinearSpace;
    MetaPassNames()
    {
        vertexControl.Init("orvex_MetaVertexControl");
        fragmentControl.Init("orvex_MetaFragmentControl");
        oneOverOutputBoost.Init("orvex_OneOverOutputBoost");
        maxOutputValue.Init("orvex_MaxOutputValue");
        useLinearSpace.Init("orvex_UseLinearSpace");
    }
};

const MetaPassNames& MetaNames()
{
    // Built on the first call, so the names are initialised when first needed and not during
    // static initialisation.
    static const MetaPassNames names;
    return names;
}

float GetAlbedoBoost()
{
    // Without a scene's settings the boost is the settings' default.
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : GISettings().m_AlbedoBoost;
}

// Writes the switches that the meta shaders read from the global property sheet. They hold for all
// records of a run, so they are set before the first draw.
void SetMetaGlobals(uint32_t metaFlags, MetaPassKind kind)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (state == nullptr || state->sheet == nullptr)
        return;
    const MetaPassNames& names = MetaNames();
    const bool vertexX = (metaFlags & kMetaVertexControlX) != 0;
    // Exactly one of x and y is 1: x with kMetaVertexControlX set, y without it.
    state->sheet->SetVector(names.vertexControl, Vector4f(vertexX ? 1.0f : 0.0f, vertexX ? 0.0f : 1.0f, 0, 0));
    // The two switches are independent. An emission pass with kMetaAlbedoAlways and
    // kMetaBakedEmission gets (1, 1, 0, 0), and an albedo pass without emission flags (1, 0, 0,
    // 0).
    const bool albedo = kind == kMetaPassAlbedo || (metaFlags & kMetaAlbedoAlways) != 0;
    const bool emission = (metaFlags & (kMetaRealtimeEmission | kMetaBakedEmission)) != 0;
    state->sheet->SetVector(names.fragmentControl, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
    // Stored as the reciprocal: a boost of 4 becomes 0.25.
    state->sheet->SetFloat(names.oneOverOutputBoost, 1.0f / GetAlbedoBoost());
    state->sheet->SetFloat(names.maxOutputValue, kMaxMetaOutputValue);
    state->sheet->SetFloat(names.useLinearSpace, IsLinearColorSpaceActive() ? 1.0f : 0.0f);
}

// What one record draws: its mesh, the extra vertex streams and a
// (material, sub-mesh) pair per material slot.
struct MetaDrawList
{
    Mesh* mesh = nullptr;
    Mesh* extraStreams = nullptr;
    std::vector<std::pair<Material*, int>> pairs;
};

// Terrains have no component in this engine: only mesh renderers are drawn.
MetaDrawList CollectMetaDraws(const MetaRendererRecord& record)
{
    // An identifier that finds no mesh renderer gives a list with a null mesh, which
    // DrawMetaPassRenderers skips.
    MetaDrawList list;
    MeshRenderer* renderer = FindMeshRendererByInstanceID(record.instanceID);
    if (renderer == nullptr)
        return list;
    // Comes before GetCachedMesh, so that the list holds the mesh as it is after the update.
    renderer->UpdateCachedMesh();
    list.mesh = renderer->GetCachedMesh();
    list.extraStreams = renderer->GetSecondMesh();
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
        list.pairs.emplace_back(PPtr<Material>(renderer->GetMaterialID(slot)), renderer->GetSubsetIndex(slot));
    return list;
}

// The meta material of a pair: its own when it has a meta pass, else the
// default material when that has one; null with neither.
Material* ChooseMetaMaterial(Material* material, int& passIndex, Material* defaultMaterial, int defaultPassIndex)
{
    // With a meta pass at index 3 the material itself is returned with 3. Without one, a default
    // whose meta pass is 2 is returned with 2. With neither, passIndex ends at -1 beside the null.
    passIndex = material != nullptr ? GetMetaPassIndex(*material) : -1;
    if (passIndex >= 0)
        return material;
    passIndex = defaultPassIndex;
    return defaultPassIndex >= 0 ? defaultMaterial : nullptr;
}

// Needs the material and index from ChooseMetaMaterial: an index of 0 or more means FindMetaPass
// found a shader and an instance, so GetShader is used here without a test. The index counts
// within the active sub-shader, the same one SetPass is given.
void DrawWithMetaPass(Material& material, int passIndex, const MetaDrawList& list, int subMesh)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    const Lumacode::ShaderInstance* instance = material.GetShader()->GetShaderInstance();
    if (state == nullptr || instance == nullptr)
        return;
    // SetPass has to run before the draw, which needs the channel bindings it returns; without
    // bindings nothing is drawn.
    const VertexChannelBindings* channels = material.SetPass(passIndex, *state, instance->GetActiveSubShader());
    if (channels != nullptr)
        DrawMeshSubMeshNow(*channels, *list.mesh, subMesh, list.extraStreams);
}

// The device's matrices and projection inversion, back as they were when it goes.
class SavedDeviceMatrices
{
public:
    explicit SavedDeviceMatrices(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
          m_Projection(device.GetProjectionMatrix()), m_Inverted(device.GetInvertProjectionMatrix())
    {
    }
    ~SavedDeviceMatrices()
    {
        m_Device.SetInvertProjectionMatrix(m_Inverted);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    // A copy would put the matrices back a second time, at the end of its own life.
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
    bool m_Inverted;
};

// The unit square of the lightmap UVs filling the target.
void SetMetaMatrices(GfxDevice& device)
{
    Matrix4x4f projection;
    // Maps 0 to 1 onto the clip range -1 to 1 on both axes, so a UV of 0.25 lands at -0.5. View
    // and world stay identity, leaving the placement to the UVs and their scale and offset.
    projection.SetOrtho(0, 1, 0, 1, -1, 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetInvertProjectionMatrix(false);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

void DrawMetaTwice(GfxDevice& device, uint32_t metaFlags, const MetaRendererRecord* records, size_t recordCount,
                   MetaPassKind kind)
{
    DrawMetaPassRenderers(metaFlags, records, recordCount, kind);
    // Wireframe lines make thin triangles cover every texel they touch.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawMetaPassRenderers(metaFlags, records, recordCount, kind);
    // The device may have been in wireframe mode before, so the saved mode is restored instead of
    // plain false.
    device.SetWireframe(wireframe);
}

bool RenderAndPostProcess(MetaPassKind kind, int width, int height, const MetaRendererRecord* records,
                          size_t recordCount, uint8_t* destination, int downsamplePasses, int dilationPasses,
                          uint32_t metaFlags, bool postProcess, const ChartMap* chartMap)
{
    // Holds the full-size image. PostProcessMetaImage reduces a copy of it, so the destination may
    // be smaller when downsampling is asked for.
    Image image;
    if (!RenderMetaPass(kind, width, height, records, recordCount, metaFlags, image))
        return false;
    PostProcessMetaImage(image.GetImageData(), width, height, destination, downsamplePasses, dilationPasses,
                         postProcess, chartMap);
    return true;
}
} // namespace

// Material and pass must agree on the same kind of emission: a material flagged only as real-time
// emissive is left out when metaFlags asks only for baked emission. The black flag overrides both.
bool IsMetaEmissionDrawn(const Material& material, uint32_t metaFlags)
{
    const uint32_t flags = material.GetLightmapFlags();
    if ((flags & kMaterialEmissiveIsBlack) != 0)
        return false;
    return ((metaFlags & kMetaRealtimeEmission) != 0 && (flags & kMaterialRealtimeEmissive) != 0) ||
           ((metaFlags & kMetaBakedEmission) != 0 && (flags & kMaterialBakedEmissive) != 0);
}

bool RenderAlbedo(int width, int height, const MetaRendererRecord* records, size_t recordCount, uint8_t* destination,
                  int downsamplePasses, int dilationPasses, uint32_t metaFlags, bool postProcess,
                  const ChartMap* chartMap)
{
    // The creation test comes first, as GetGfxDevice is asked for its renderer type only once a
    // device exists.
    if (!IsGfxDeviceCreated() || GetGfxDevice().GetRendererType() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderAndPostProcess(kMetaPassAlbedo, width, height, records, recordCount, destination, downsamplePasses,
                                dilationPasses, metaFlags, postProcess, chartMap);
}

// Expects a graphics device to exist already, because RenderMetaPass uses it straight away.
bool RenderEmission(int width, int height, const MetaRendererRecord* records, size_t recordCount, uint8_t* destination,
                    int downsamplePasses, int dilationPasses, uint32_t metaFlags, bool postProcess,
                    const ChartMap* chartMap)
{
    return RenderAndPostProcess(kMetaPassEmission, width, height, records, recordCount, destination, downsamplePasses,
                                dilationPasses, metaFlags, postProcess, chartMap);
}

bool RenderMetaPass(MetaPassKind kind, int width, int height, const MetaRendererRecord* records, size_t recordCount,
                    uint32_t metaFlags, Image& image)
{
    // Read straight as R, G, B, A bytes, the order the GI kit takes.
    image.SetDimensions(width, height, kTexFormatRGBA32, false);
    GfxDevice& device = GetGfxDevice();
    // Only a frame begun here is ended here; when the caller is already inside a frame, that frame
    // stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    RenderBufferManager* pool = GetRenderBufferManager();
    // Emission is written as it is; albedo goes through the sRGB conversion
    // of a linear-space project.
    const int readWrite =
        kind == kMetaPassEmission ? RenderBufferManager::kReadWriteLinear : RenderBufferManager::kReadWriteDefault;
    // A missing pool and a refused buffer both end as a null target, which skips the drawing but
    // still lets the frame end below.
    RenderTexture* target =
        pool != nullptr ? pool->GetTempBuffer(width, height, 0, 0, 0, readWrite, 1, width, height) : nullptr;
    bool readBack = false;
    if (target != nullptr)
    {
        SetActiveRenderTarget(target, 0, -1, 0);
        // Alpha 0 marks a texel as undrawn for DilateMetaImage, so whatever no triangle covers can
        // be filled later.
        const float clearColor[4] = {0, 0, 0, 0};
        device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
        {
            // Taken before SetMetaMatrices changes the device. The inner block ends its life, and
            // so restores the matrices, before the buffer is released.
            const SavedDeviceMatrices saved(device);
            SetMetaMatrices(device);
            DrawMetaTwice(device, metaFlags, records, recordCount, kind);
            // Must run while the target is still active and not yet given back to the pool.
            readBack = device.ReadbackImage(image, 0, 0, width, height, 0, 0);
        }
        pool->ReleaseTempBuffer(target);
    }
    if (beganFrame)
        device.EndFrame();
    // Without a target the active one was never changed, so there is nothing to reset.
    if (target == nullptr)
        return false;
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    return readBack;
}

void DrawMetaPassRenderers(uint32_t metaFlags, const MetaRendererRecord* records, size_t recordCount, MetaPassKind kind)
{
    // Looked up once per run and shared by all material slots that lack a meta pass of their own.
    Material* defaultMaterial = Material::GetStandardMaterial();
    const int defaultPassIndex = defaultMaterial != nullptr ? GetMetaPassIndex(*defaultMaterial) : -1;
    SetMetaGlobals(metaFlags, kind);
    for (size_t r = 0; r < recordCount; ++r)
    {
        const MetaDrawList list = CollectMetaDraws(records[r]);
        if (list.mesh == nullptr || list.pairs.empty())
            continue;
        // Set once before the slot loop, since all sub-meshes of a record share one place in the
        // lightmap.
        SetLightmapScaleOffset(records[r].lightmapST);
        for (const auto& [ownMaterial, subMesh] : list.pairs)
        {
            int passIndex = -1;
            Material* material = ChooseMetaMaterial(ownMaterial, passIndex, defaultMaterial, defaultPassIndex);
            if (material == nullptr)
            {
                PrintConsole("GI: material does not have Meta pass, and could not find default material. Object "
                             "will not be affecting GI.\n");
                // Leaves out this slot only; the renderer's other materials are still drawn.
                continue;
            }
            // Judged by the material that will be drawn, which may be the default one: a slot
            // without its own meta pass then follows the default material's emission flags. Albedo
            // passes skip this test.
            if (kind == kMetaPassEmission && !IsMetaEmissionDrawn(*material, metaFlags))
                continue;
            DrawWithMetaPass(*material, passIndex, list, subMesh);
        }
    }
}

Lumacode::Pass* FindMetaPass(const Material& material, int& passIndex)
{
    // Set first, so that each early return reports no pass.
    passIndex = -1;
    const Shader* shader = material.GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    // An instance without sub-shaders has none to index, so this test has to precede GetSubShader.
    if (instance == nullptr || instance->GetSubShaderCount() == 0)
        return nullptr;
    const Lumacode::SubShader& subShader = instance->GetSubShader(instance->GetActiveSubShader());
    // Runs from the last pass to the first, so the last meta pass wins: with meta passes at 1 and
    // 4 the answer is 4.
    for (int i = subShader.GetPassCount() - 1; i >= 0; --i)
    {
        if (subShader.GetPass(i).GetLightMode() == Lumacode::kLightModeMeta)
        {
            passIndex = i;
            return &subShader.GetPass(i);
        }
    }
    return nullptr;
}

int GetMetaPassIndex(const Material& material)
{
    // Needs no initial value, as FindMetaPass writes it before anything else.
    int index;
    FindMetaPass(material, index);
    return index;
}

// Gives both lightmap vectors the same value, so a shader reading either one places the mesh
// alike. Each name is looked up by itself, and one that is not a built-in vector is passed over.
void SetLightmapScaleOffset(const Vector4f& scaleOffset)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const BuiltinVector value{scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    int index;
    if (IsBuiltinVector("orvex_LightmapST", &index))
        values.SetVectorParam(index, value);
    if (IsBuiltinVector("orvex_DynamicLightmapST", &index))
        values.SetVectorParam(index, value);
}

Object* FindObjectByInstanceIDNoLoad(InstanceID instanceID)
{
    return FindLiveObject(instanceID);
}

Object* FindObjectOfExactClass(InstanceID instanceID, int classID)
{
    Object* object = FindObjectByInstanceIDNoLoad(instanceID);
    // Compares for equality, so an object of a derived class with its own class ID counts as not
    // found.
    return object != nullptr && object->GetClassID() == classID ? object : nullptr;
}

MeshRenderer* FindMeshRendererByInstanceID(InstanceID instanceID)
{
    // The cast relies on the exact class test; a null result passes through it unchanged.
    return static_cast<MeshRenderer*>(FindObjectOfExactClass(instanceID, kMeshRendererClassID));
}
