/*
 * Lets a test state which shader passes a render loop draws, in what order and with what states.
 * Pass names travel inside the program text: NamedPass writes the name, the device stores the text
 * of each program it creates and reads the name back from the bound vertex program at a draw. The
 * logging renderers and renderables append to the fixture's one log, so its order is the order of
 * drawing, while the device lists immediate and mesh draws by itself. The fixture owns what its
 * helpers make and undoes its global settings in TearDown.
 */
#pragma once

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the render-loop tests share: a device that tells which pass is bound,
// renderers and render-queue callbacks that log their draws, and a fixture.

// The test device, remembering each program's text so that a draw can tell
// which pass is bound.
class PassRecordingDevice : public ShaderTestDevice
{
public:
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output) override
    {
        GpuProgram* program = ShaderTestDevice::CreateGpuProgram(source, output);
        sources[program] = source;
        return program;
    }
    // The name given to the bound pass's vertex program (the text after "vp ").
    std::string BoundPassName() const
    {
        const auto found = sources.find(boundVertex);
        if (found == sources.end())
            return "?";
        // In "!!GLES vp Base" the match is at 7 and the name starts at 10, which gives "Base".
        // Text without the marker comes back whole, and a program missing from the map reads as
        // "?".
        const size_t at = found->second.find("vp ");
        return at == std::string::npos ? found->second : found->second.substr(at + 3);
    }

    // One immediate-mode or mesh draw with the pass and the states bound for
    // it; a mesh draw keeps the world matrix instead of vertices.
    struct RecordedDraw
    {
        std::string pass;
        GfxStencilState stencil;
        int stencilRef = 0;
        GfxDepthState depth;
        GfxRasterState raster;
        std::vector<Vector3f> vertices;
        bool mesh = false;
        Matrix4x4f world;
        // Colour writes were on.
        bool writesColor = true;
    };
    // A null stencil state goes back to the default one, while a null depth, raster or blend state
    // in the setters below keeps the last recorded value.
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        m_Stencil = state != nullptr ? state->sourceState : GfxStencilState();
        m_StencilRef = reference;
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        if (state != nullptr)
            m_Depth = state->sourceState;
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        if (state != nullptr)
            m_Raster = state->sourceState;
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        // One colour channel left in the mask is enough to count as writing colour.
        if (state != nullptr)
            m_WritesColor = state->sourceState.renderTargetWriteMask != 0;
        ShaderTestDevice::SetBlendState(state);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        m_Vertices.emplace_back(x, y, z);
        ShaderTestDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        // Recorded before the callback runs, so the callback finds this draw at draws.back().
        draws.push_back({BoundPassName(), m_Stencil, m_StencilRef, m_Depth, m_Raster, m_Vertices, false, Matrix4x4f(),
                         m_WritesColor});
        if (onImmediateEnd)
            onImmediateEnd();
        m_Vertices.clear();
        // The immediate draw reaches DrawBuffers too.
        m_InImmediateDraw = true;
        ShaderTestDevice::ImmediateEnd();
        m_InImmediateDraw = false;
    }

    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // Without this check an immediate draw would be listed twice, the second time as a mesh
        // draw without vertices.
        if (!m_InImmediateDraw)
            draws.push_back({BoundPassName(),
                             m_Stencil,
                             m_StencilRef,
                             m_Depth,
                             m_Raster,
                             {},
                             true,
                             GetWorldMatrix(),
                             m_WritesColor});
        ShaderTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    int GetStencilRef() const { return m_StencilRef; }
    void SetRendererType(GfxRendererType type) { m_RendererType = type; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // The colour is logged whatever the flags are, so an entry alone does not prove that
        // colour was cleared.
        clearColors.push_back({color[0], color[1], color[2], color[3]});
        ShaderTestDevice::Clear(clearFlags, color, depth, stencil);
    }

    std::map<const GpuProgram*, std::string> sources;
    // The device never empties its lists, so a test that looks at one step has to clear them first
    // or remember their size.
    std::vector<RecordedDraw> draws;
    std::vector<std::array<float, 4>> clearColors;
    std::function<void()> onImmediateEnd;

private:
    // The setters keep the current states here, and each recorded draw takes a copy, so later
    // changes do not alter earlier draws.
    GfxStencilState m_Stencil;
    int m_StencilRef = 0;
    GfxDepthState m_Depth;
    GfxRasterState m_Raster;
    bool m_WritesColor = true;
    bool m_InImmediateDraw = false;
    std::vector<Vector3f> m_Vertices;
};

// A pass of the light mode whose vertex program is named after it and reads
// vertex positions.
inline std::string NamedPass(const std::string& lightMode, const std::string& name)
{
    // The "vp " in front of the name has to match the marker that BoundPassName searches for.
    return Lumacode::ProgramPass("Tags { \"LightMode\"=\"" + lightMode + "\" }", "!!GLES vp " + name);
}

// Logs each draw as "<renderer>:<pass>", or "<renderer>*<count>:<pass>" for a batch.
class PassLoggingRenderer : public BaseRenderer
{
public:
    PassLoggingRenderer(std::string name, bool batches, const PassRecordingDevice& device,
                        std::vector<std::string>& log)
        : BaseRenderer(kRendererSprite), m_Name(std::move(name)), m_Batches(batches), m_Device(device), m_Log(log)
    {
    }
    // The answer depends on this renderer's own flag and not on the other renderer.
    int CanBatchWith(const BaseRenderer& /*other*/) const override { return m_Batches ? 1 : 0; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int /*index*/) const override { return materialID; }
    void UpdateTransformInfo() override {}
    void Render(int /*subsetIndex*/, const VertexChannelBindings& /*channels*/) override
    {
        m_Log.push_back(m_Name + ":" + m_Device.BoundPassName());
        // Copied at the draw, because the global state may change afterwards. The next Render
        // overwrites both values, and RenderMultiple leaves them as they were.
        keywordsAtDraw = Lumacode::GetGlobalShaderState()->keywords;
        stencilRefAtDraw = m_Device.GetStencilRef();
    }
    void RenderMultiple(const DrawBatchInstances& batch, const VertexChannelBindings& /*channels*/) override
    {
        // A batch of three drawn through renderer "a" in pass "P" logs "a*3:P"; the names of the
        // other renderers in it do not appear.
        m_Log.push_back(m_Name + "*" + std::to_string(batch.count) + ":" + m_Device.BoundPassName());
    }
    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndex = staticIndex;
        m_DynamicLightmapIndex = dynamicIndex;
    }

    ShaderKeywordSet keywordsAtDraw;
    int stencilRefAtDraw = 0;
    // The material that ExecuteRenderPath finds; 0 for the default one.
    InstanceID materialID = 0;

private:
    std::string m_Name;
    bool m_Batches;
    const PassRecordingDevice& m_Device;
    std::vector<std::string>& m_Log;
};

// Adds its name to the log and draws nothing, so its place among the renderers' entries shows when
// the loop called it.
class LoggingRenderable : public Renderable
{
public:
    LoggingRenderable(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    void Render(const CameraCullRecord& /*cullResults*/, Lumacode::GlobalShaderState& /*passContext*/) override
    {
        m_Log.push_back(m_Name);
    }

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

// Global because the observer is a plain function that gets no pointer to the fixture. It points
// at the running test's list from SetUp to TearDown and is null otherwise.
inline std::vector<int>* gCameraEvents = nullptr;

// Uses gCameraEvents without a null check, so it may be installed only while that pointer is set.
inline void RecordCameraEvent(Camera& /*camera*/, CameraRenderEvent cameraEvent)
{
    gCameraEvents->push_back(cameraEvent);
}

// A camera, shaders and materials made from text, and render objects of
// logging renderers, for the render loops to draw on the test device.
class RenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object);
        m_Context = std::make_unique<RenderPathContext>(MakeCamera());
        m_Context->cullResults = &m_CullResults;
        // With an identity view matrix, world positions are also view positions.
        m_Context->worldToCamera.SetIdentity();
        // Saved whole, so a test may change any capability and TearDown puts it back.
        m_SavedCaps = GetGraphicsCaps();
        gCameraEvents = &cameraEvents;
        SetCameraCommandEventObserver(&RecordCameraEvent);
    }
    void TearDown() override
    {
        // The observer goes before the pointer is cleared; an event between the two would
        // otherwise write through null.
        SetCameraCommandEventObserver(nullptr);
        gCameraEvents = nullptr;
        GetGraphicsCaps() = m_SavedCaps;
        m_Context.reset();
        // Materials go before the shaders they were created from.
        for (Material* material : m_Materials)
            DeleteObject(material);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::ClearPendingLists();
        // The mapper is a member and outlives TearDown only until the fixture is destroyed, so the
        // manager slot must not keep pointing at it.
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        CameraTest::TearDown();
    }

    // Each call makes a new shader too, named by the running count, so the first is "Test/Loop1".
    // TearDown deletes both through raw pointers, so a test must not delete them itself.
    Material& MakeMaterial(const std::string& subShaderBody)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(Lumacode::ShaderText("Test/Loop" + std::to_string(m_Shaders.size()),
                                               "SubShader { " + subShaderBody + " }"));
        m_Materials.push_back(Material::CreateMaterial(*shader, 0));
        return *m_Materials.back();
    }

    PassLoggingRenderer& MakeRenderer(const std::string& name, bool batches = false)
    {
        // Renderers and nodes are held by unique_ptr so that they keep their addresses when the
        // vectors grow; nodes, draw items and returned references point at them.
        m_Renderers.push_back(std::make_unique<PassLoggingRenderer>(name, batches, device, log));
        m_Nodes.push_back(std::make_unique<VisibleEntry>());
        m_Nodes.back()->renderer = m_Renderers.back().get();
        return *m_Renderers.back();
    }

    // A render object of a new renderer; nearer objects have larger distances.
    DrawItem& Add(dynamic_array<DrawItem>& list, const std::string& name, Material& material, int queue,
                  float sortDistance, bool batches = false)
    {
        MakeRenderer(name, batches);
        DrawItem item;
        item.material = &material;
        item.shader = material.GetShader();
        // Queue and distance are taken as given, not read from the material or a position, so a
        // test picks the sort order freely. The queue has to fit in 16 bits.
        item.renderQueue = int16_t(queue);
        item.sortDistance = sortDistance;
        item.lightmapIndices = 0xFFFFFFFFu;
        item.visibleNode = m_Nodes.back().get();
        list.push_back(item);
        // The reference points into the list, so use it before the list grows again.
        return list.back();
    }

    PassLoggingRenderer& RendererOf(const DrawItem& item)
    {
        // The cast holds for items made by Add, whose node points at a PassLoggingRenderer.
        return *static_cast<PassLoggingRenderer*>(item.visibleNode->renderer);
    }

    // The device and the log are declared before the renderers and so destroyed after them, as the
    // renderers keep references to both.
    PassRecordingDevice device;
    std::vector<std::string> log;
    std::vector<int> cameraEvents;

    CameraCullRecord m_CullResults;
    ActiveLights m_Lights;
    std::unique_ptr<RenderPathContext> m_Context;

private:
    ScopedObject<ScriptMapper> m_Mapper;
    GraphicsCaps m_SavedCaps;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    std::vector<std::unique_ptr<PassLoggingRenderer>> m_Renderers;
    std::vector<std::unique_ptr<VisibleEntry>> m_Nodes;
};
