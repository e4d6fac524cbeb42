#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The test device, remembering each program's text so that a draw can tell
// which pass is bound.
class PassRecordingDevice : public ShaderTestDevice
{
public:
    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override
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
        const size_t at = found->second.find("vp ");
        return at == std::string::npos ? found->second : found->second.substr(at + 3);
    }

    std::map<const GpuProgram*, std::string> sources;
};

// A pass of the light mode whose vertex program is named after it and reads
// vertex positions.
std::string NamedPass(const std::string& lightMode, const std::string& name)
{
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
    int CanBatchWith(const BaseRenderer& /*other*/) const override { return m_Batches ? 1 : 0; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int /*index*/) const override { return 0; }
    void UpdateTransformInfo() override {}
    void Render(int /*subsetIndex*/, const VertexChannelBindings& /*channels*/) override
    {
        m_Log.push_back(m_Name + ":" + m_Device.BoundPassName());
        keywordsAtDraw = Lumacode::GetGlobalShaderState()->keywords;
    }
    void RenderMultiple(const DrawBatchInstances& batch, const VertexChannelBindings& /*channels*/) override
    {
        m_Log.push_back(m_Name + "*" + std::to_string(batch.count) + ":" + m_Device.BoundPassName());
    }
    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndex = staticIndex;
        m_DynamicLightmapIndex = dynamicIndex;
    }

    ShaderKeywordSet keywordsAtDraw;

private:
    std::string m_Name;
    bool m_Batches;
    const PassRecordingDevice& m_Device;
    std::vector<std::string>& m_Log;
};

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

std::vector<int>* gCameraEvents = nullptr;

void RecordCameraEvent(Camera& /*camera*/, CameraRenderEvent cameraEvent)
{
    gCameraEvents->push_back(cameraEvent);
}

// A camera, shaders and materials made from text, and render objects of
// logging renderers, drawn through the forward loop on the test device.
class ForwardRenderLoopTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper.object);
        m_Context = std::make_unique<RenderPathContext>(MakeCamera());
        m_Context->cullResults = &m_CullResults;
        m_Context->worldToCamera.SetIdentity();
        m_SavedCaps = GetGraphicsCaps();
        gCameraEvents = &cameraEvents;
        SetCameraCommandEventObserver(&RecordCameraEvent);
    }
    void TearDown() override
    {
        SetCameraCommandEventObserver(nullptr);
        gCameraEvents = nullptr;
        GetGraphicsCaps() = m_SavedCaps;
        m_Context.reset();
        for (Material* material : m_Materials)
            DeleteObject(material);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::ClearPendingLists();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        CameraTest::TearDown();
    }

    Material& MakeMaterial(const std::string& subShaderBody)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        shader->SetScript(Lumacode::ShaderText("Test/Forward" + std::to_string(m_Shaders.size()),
                                               "SubShader { " + subShaderBody + " }"));
        m_Materials.push_back(Material::CreateMaterial(*shader, 0));
        return *m_Materials.back();
    }

    PassLoggingRenderer& MakeRenderer(const std::string& name, bool batches = false)
    {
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
        item.renderQueue = int16_t(queue);
        item.sortDistance = sortDistance;
        item.lightmapIndices = 0xFFFFFFFFu;
        item.visibleNode = m_Nodes.back().get();
        list.push_back(item);
        return list.back();
    }

    PassLoggingRenderer& RendererOf(const DrawItem& item)
    {
        return *static_cast<PassLoggingRenderer*>(item.visibleNode->renderer);
    }

    void Draw(dynamic_array<DrawItem>& list, bool opaque, bool noBatchingAcrossPasses = false)
    {
        m_Context->firstRenderQueue = opaque ? 0 : 2501;
        m_Context->lastRenderQueue = opaque ? 2501 : 5000;
        RenderForwardObjects(*m_Context, list, opaque, noBatchingAcrossPasses, m_Lights, opaque);
    }

    PassRecordingDevice device;
    std::vector<std::string> log;
    std::vector<int> cameraEvents;

private:
    ScopedObject<ScriptMapper> m_Mapper;
    CameraCullRecord m_CullResults;
    ActiveLights m_Lights;
    std::unique_ptr<RenderPathContext> m_Context;
    GraphicsCaps m_SavedCaps;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    std::vector<std::unique_ptr<PassLoggingRenderer>> m_Renderers;
    std::vector<std::unique_ptr<VisibleEntry>> m_Nodes;
};

TEST_F(ForwardRenderLoopTest, OpaqueDrawsFrontToBackWithFirstPassesFirst)
{
    Material& twoPasses = MakeMaterial(NamedPass("Always", "first") + NamedPass("Always", "second"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    Add(list, "far", twoPasses, 2000, -100.0f);
    Add(list, "near", twoPasses, 2000, -1.0f);
    Draw(list, true);
    EXPECT_EQ(log, (std::vector<std::string>{"near:first", "far:first", "near:second", "far:second"}));
}

TEST_F(ForwardRenderLoopTest, TransparentDrawsBackToFrontKeepingAnObjectsPassesTogether)
{
    Material& twoPasses = MakeMaterial(NamedPass("Always", "first") + NamedPass("Always", "second"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    Add(list, "near", twoPasses, 3000, -1.0f);
    Add(list, "far", twoPasses, 3000, -100.0f);
    Draw(list, false);
    EXPECT_EQ(log, (std::vector<std::string>{"far:first", "far:second", "near:first", "near:second"}));
}

TEST_F(ForwardRenderLoopTest, VertexLitSubShaderDrawsThePassOfTheLightmapKind)
{
    Material& vertexLit = MakeMaterial(NamedPass("Vertex", "VERTEX") + NamedPass("VertexLM", "VERTEXLM") +
                                       NamedPass("VertexLMRGBM", "VERTEXLMRGBM"));
    struct Case
    {
        bool lightmapped;
        bool rgbm;
        const char* expected;
    };
    for (const Case& c : {Case{false, false, "object:VERTEX"}, Case{false, true, "object:VERTEX"},
                          Case{true, false, "object:VERTEXLM"}, Case{true, true, "object:VERTEXLMRGBM"}})
    {
        log.clear();
        GetGraphicsCaps().shaderCaps = 30;
        GetGraphicsCaps().renderLoopFlags[0] = c.rgbm;
        dynamic_array<DrawItem> list(kMemTempAlloc);
        DrawItem& item = Add(list, "object", vertexLit, 2000, -1.0f);
        item.lightmapIndices = c.lightmapped ? 0xFFFF0000u : 0xFFFFFFFFu;
        Draw(list, true);
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.lightmapped << c.rgbm;
    }
}

TEST_F(ForwardRenderLoopTest, AdditivePassWithoutAdditiveLightsLeavesOnePassThatBatches)
{
    // Two like sprites batch only when each draws a single pass: an object of
    // several passes flushes before each of its draws.
    struct Case
    {
        const char* what;
        std::string passes;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"base and additive", NamedPass("ForwardBase", "base") + NamedPass("ForwardAdd", "add"), {"a*2:base"}},
        {"two passes",
         NamedPass("Always", "first") + NamedPass("Always", "second"),
         {"a:first", "b:first", "a:second", "b:second"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        Material& material = MakeMaterial(c.passes);
        dynamic_array<DrawItem> list(kMemTempAlloc);
        Add(list, "a", material, 2000, -1.0f, true);
        Add(list, "b", material, 2000, -2.0f, true);
        Draw(list, true);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(ForwardRenderLoopTest, NoBatchingAcrossPassesFlushesEachObjectUnlessStaticallyBatched)
{
    Material& material = MakeMaterial(NamedPass("ForwardBase", "base"));
    struct Case
    {
        uint32_t staticBatchIndex;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{0, {"a:base", "b:base"}}, Case{1, {"a*2:base"}}})
    {
        log.clear();
        dynamic_array<DrawItem> list(kMemTempAlloc);
        Add(list, "a", material, 2000, -1.0f, true).staticBatchIndex = c.staticBatchIndex;
        Add(list, "b", material, 2000, -2.0f, true).staticBatchIndex = c.staticBatchIndex;
        Draw(list, true, true);
        EXPECT_EQ(log, c.expected) << c.staticBatchIndex;
    }
}

TEST_F(ForwardRenderLoopTest, RenderablesRunBetweenQueuesWithinTheRange)
{
    Material& material = MakeMaterial(NamedPass("Always", "p"));
    LoggingRenderable renderable("renderable", log);
    LoggingRenderable early("early", log);
    Manager().AddRenderable(renderable, 3000);
    Manager().AddRenderable(early, 1000);
    struct Case
    {
        const char* what;
        bool opaque;
        std::vector<int> queues;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"before the first object of its queue",
         false,
         {2900, 3000, 3100},
         {"q2900:p", "renderable", "q3000:p", "q3100:p"}},
        {"before a later queue", false, {2600, 3500}, {"q2600:p", "renderable", "q3500:p"}},
        {"at the end without such an object", false, {2900}, {"q2900:p", "renderable"}},
        {"without objects", false, {}, {"renderable"}},
        {"never in the opaque pass", true, {2000, 2500}, {"early", "q2000:p", "q2500:p"}},
        {"an earlier list's only in its own pass", true, {}, {"early"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        dynamic_array<DrawItem> list(kMemTempAlloc);
        for (int queue : c.queues)
            Add(list, "q" + std::to_string(queue), material, queue, -1.0f);
        Draw(list, c.opaque);
        EXPECT_EQ(log, c.expected) << c.what;
    }
    Manager().RemoveRenderable(renderable);
    Manager().RemoveRenderable(early);
    log.clear();
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    Draw(empty, false);
    EXPECT_TRUE(log.empty()) << "removed";
}

TEST_F(ForwardRenderLoopTest, CameraEventsBracketTheDrawsEvenWithoutObjects)
{
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    Draw(empty, false);
    EXPECT_EQ(cameraEvents, (std::vector<int>{10, 11, 16, 17}));
}

TEST_F(ForwardRenderLoopTest, LightmapKeywordsFollowTheObjectsIndices)
{
    Material& material = MakeMaterial(NamedPass("ForwardBase", "base"));
    struct Case
    {
        uint32_t indices;
        std::vector<const char*> enabled;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF", "SHADOWS_OFF"}},
        {0xFFFF0002u, {"LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_OFF", "SHADOWS_OFF"}},
        {0x0001FFFEu, {"LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "SHADOWS_OFF"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<DrawItem> list(kMemTempAlloc);
        DrawItem& item = Add(list, "object", material, 2000, -1.0f);
        item.lightmapIndices = c.indices;
        Draw(list, true);
        const ShaderKeywordSet& atDraw = RendererOf(item).keywordsAtDraw;
        for (const char* keyword :
             {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE",
              "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "SHADOWS_OFF", "SHADOWS_DEPTH"})
        {
            const bool expected = std::find_if(c.enabled.begin(), c.enabled.end(), [&](const char* name) {
                                      return std::string(name) == keyword;
                                  }) != c.enabled.end();
            EXPECT_EQ(atDraw.IsEnabled(GetShaderKeywordIndex(keyword)), expected) << keyword << std::hex << c.indices;
        }
    }
}

TEST_F(ForwardRenderLoopTest, PublishesTheLightmapDecodeValues)
{
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    FastPropertyName dynamicDecode;
    dynamicDecode.Init("orvex_DynamicLightmap_HDR");
    EXPECT_EQ(Lumacode::GetVectorValue(nullptr, dynamicDecode).x, 5.0f);
}

// Sort keys, queues and distances decide before the state the batches group by.
TEST(ForwardComparators, OrderPassEntriesByTheirTieRules)
{
    struct Case
    {
        const char* what;
        void (*differ)(DrawItem& a, DrawItem& b, ForwardPassEntry& ea, ForwardPassEntry& eb);
        bool opaqueAFirst;
        bool transparentAFirst;
    };
    const Case cases[] = {
        {"sort key wins over queue",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.sortKey = 1;
             a.renderQueue = 3000;
             b.renderQueue = 2000;
         },
         false, false},
        {"lower queue first",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.renderQueue = 1999;
             b.renderQueue = 2000;
         },
         true, true},
        {"nearer object",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.sortDistance = -1.0f;
             b.sortDistance = -2.0f;
         },
         true, false},
        {"first pass before a farther further pass (opaque only)",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry& ea, ForwardPassEntry& eb) {
             a.sortDistance = -1.0f;
             b.sortDistance = -200.0f;
             ea.bits |= ForwardPassEntry::kFirstPassBit;
             eb.bits &= ~ForwardPassEntry::kFirstPassBit;
         },
         true, false},
        {"lower lightmap index",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.lightmapIndices = 1;
             b.lightmapIndices = 2;
         },
         true, true},
        {"higher static batch index",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.staticBatchIndex = 2;
             b.staticBatchIndex = 1;
         },
         true, true},
        {"lower pass index",
         [](DrawItem&, DrawItem&, ForwardPassEntry& ea, ForwardPassEntry& eb) {
             ea.bits = (ea.bits & ~ForwardPassEntry::kPassIndexMask) | 0;
             eb.bits = (eb.bits & ~ForwardPassEntry::kPassIndexMask) | 1;
         },
         true, true},
        {"higher sub-sort order",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.subSortOrder = 2;
             b.subSortOrder = 1;
         },
         true, false},
        {"lower material index (transparent only)",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.materialIndex = 1;
             b.materialIndex = 0;
         },
         true, false},
        {"lower object index at last", [](DrawItem&, DrawItem&, ForwardPassEntry&, ForwardPassEntry&) {}, true, true},
    };
    for (const Case& c : cases)
    {
        DrawItem objects[2];
        ForwardPassEntry a, b;
        a.objectIndex = 0;
        b.objectIndex = 1;
        a.bits = b.bits = ForwardPassEntry::kFirstPassBit;
        c.differ(objects[0], objects[1], a, b);
        for (bool buckets : {false, true})
        {
            const ForwardOpaqueLess opaque{objects, buckets};
            const ForwardTransparentLess transparent{objects, buckets};
            EXPECT_EQ(opaque(a, b), c.opaqueAFirst) << c.what << " buckets " << buckets;
            EXPECT_EQ(opaque(b, a), !c.opaqueAFirst) << c.what << " buckets " << buckets;
            EXPECT_EQ(transparent(a, b), c.transparentAFirst) << c.what << " buckets " << buckets;
            EXPECT_EQ(transparent(b, a), !c.transparentAFirst) << c.what << " buckets " << buckets;
        }
    }
}

TEST(ForwardComparators, DistanceBucketsComeBeforeLightmapsInTheOpaqueOrder)
{
    DrawItem objects[2];
    objects[0].sortDistance = -1000.0f;
    objects[0].lightmapIndices = 1;
    objects[1].sortDistance = -1.0f;
    objects[1].lightmapIndices = 2;
    ForwardPassEntry a, b;
    a.objectIndex = 0;
    b.objectIndex = 1;
    EXPECT_TRUE((ForwardOpaqueLess{objects, false}(a, b))) << "without buckets: lightmap first";
    EXPECT_TRUE((ForwardOpaqueLess{objects, true}(b, a))) << "with buckets: the nearer bucket first";
}
} // namespace
