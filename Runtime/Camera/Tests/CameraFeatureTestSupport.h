#pragma once

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

// The shader test device that also keeps the immediate-mode quads (their
// texture coordinates) and the colour surface of each target binding.
class FeatureTestDevice final : public ShaderTestDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings) override
    {
        if (onImmediateBegin)
            onImmediateBegin();
        quads.emplace_back();
        ShaderTestDevice::ImmediateBegin(topology, bindings);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        if (!quads.empty())
            quads.back().push_back(Vector2f(x, y));
        ShaderTestDevice::ImmediateTexCoordAll(x, y, z);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        boundColors.push_back(setup.color[0]);
        ShaderTestDevice::SetRenderTargets(setup);
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) override
    {
        grabbedRects.push_back(rect);
        ShaderTestDevice::GrabIntoRenderTexture(color, depth, rect);
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        for (int i = 0; i < rangeCount; ++i)
            drawnRanges.push_back({ranges[i].firstVertex, ranges[i].vertexCount});
        drawnStrides.push_back(streams[0].stride);
        drawnProjections.push_back(GetProjectionMatrix());
        drawnWorlds.push_back(GetWorldMatrix());
        drawnViews.push_back(GetViewMatrix());
        if (handsOutChunks)
        {
            const auto* bytes = static_cast<const uint8_t*>(
                BeginVertexBufferWrite(streams[0].buffer, 0, streams[0].buffer->GetBufferSize()));
            const size_t first = size_t(ranges[0].firstVertex) * streams[0].stride;
            drawnVertexBytes.emplace_back(bytes + first, bytes + first + ranges[0].vertexCount * streams[0].stride);
        }
        ShaderTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    // Called as each immediate-mode primitive begins.
    std::function<void()> onImmediateBegin;
    // The texture coordinates of each quad.
    std::vector<std::vector<Vector2f>> quads;
    std::vector<RenderSurfaceBase*> boundColors;
    // The rectangle of each copy into a GrabPass texture.
    std::vector<RectInt> grabbedRects;
    // First vertex and count of each DrawBuffers range; the first stream's stride of each call.
    std::vector<std::pair<uint32_t, uint32_t>> drawnRanges;
    std::vector<uint32_t> drawnStrides;
    std::vector<Matrix4x4f> drawnProjections;
    std::vector<Matrix4x4f> drawnWorlds;
    std::vector<Matrix4x4f> drawnViews;
    // Set before the first draw: the dynamic buffer hands out chunks, and the
    // bytes of the first range of each draw are kept.
    bool handsOutChunks = false;
    std::vector<std::vector<uint8_t>> drawnVertexBytes;
    DynamicVBO* CreateDynamicVBO() override
    {
        return handsOutChunks ? new GenericDynamicVBO(*this, 1, 0, 0) : ShaderTestDevice::CreateDynamicVBO();
    }

    void SetRendererType(GfxRendererType type) { m_RendererType = type; }
};

// Cameras on the feature test device with render textures available, a
// temporary pool, a script mapper, and shaders and materials made from text.
class CameraFeatureTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        caps.npotRT = 2;
        caps.maxTextureSize = 4096;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        device.SetRecording(true);
        // Messages reported once must show in every test that looks for them.
        ClearReportMessageOnceHistory();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object);
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
    }

    void TearDown() override
    {
        CameraTest::TearDown();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        for (Material* material : m_Materials)
            DeleteObject(material);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::ClearPendingLists();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // A shader of the subshader bodies, findable by its name.
    Shader& MakeShader(const std::string& name, const std::string& subShaders)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(Lumacode::ShaderText(name, subShaders));
        m_Mapper->AddShader(PPtr<Shader>(shader), name);
        return *shader;
    }

    // A one-subshader shader of the passes.
    Material& MakeMaterial(const std::string& name, const std::vector<std::string>& passes,
                           const std::string& subShaderHead = "")
    {
        std::string body = "SubShader { " + subShaderHead + " ";
        for (const std::string& pass : passes)
            body += pass + " ";
        Shader& shader = MakeShader(name, body + "}");
        m_Materials.push_back(Material::CreateMaterial(shader, 0));
        return *m_Materials.back();
    }

    static std::string PlainPass(const std::string& head = "") { return Lumacode::ProgramPass(head); }

    // A render texture of the size, created on the device.
    RenderTexture& MakeRenderTexture(int width, int height, int dimension = 2)
    {
        m_Textures.emplace_back();
        RenderTexture& texture = *m_Textures.back().object;
        texture.SetWidth(width);
        texture.SetHeight(height);
        texture.SetDimension(dimension);
        return texture;
    }

    // Textures the pool counts as taken.
    static size_t TakenTextureCount() { return GetRenderBufferManager()->m_TakenTextures.size(); }

    FeatureTestDevice device;

private:
    GraphicsCaps m_SavedCaps;
    ScopedObject<ScriptMapper> m_Mapper;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    std::list<ScopedObject<RenderTexture>> m_Textures;
    bool m_OwnsPool = false;
};
