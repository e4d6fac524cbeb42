#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightPrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The deferred paths over the recording device, with render textures, a
// temporary pool and the path shaders in the graphics settings.
class DeferredPathTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        caps.maxTextureSize = caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasRenderPathDeferredShading = caps.hasRenderPathLightPrePass = caps.hasHDRDeferredShading = true;
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings.object);
        Manager().SetCurrentCamera(&m_Context->camera);
        device.SetRecording(true);
    }
    void TearDown() override
    {
        m_Context->ReleaseTemporaryTextures();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
        RenderLoopTest::TearDown();
    }

    void SetPathShader(void (GraphicsSettings::*set)(const BuiltinShaderSettings&), const std::string& passes)
    {
        BuiltinShaderSettings setting;
        setting.m_Shader = MakeMaterial(passes).GetShader();
        (m_Settings.object->*set)(setting);
    }
    void SetDeferredShaders()
    {
        SetPathShader(&GraphicsSettings::SetDeferred, NamedPass("Always", "light") + NamedPass("Always", "final"));
        SetPathShader(&GraphicsSettings::SetDeferredReflections,
                      NamedPass("Always", "reflect") + NamedPass("Always", "composite"));
    }

    std::vector<std::string> ImmediatePasses() const
    {
        std::vector<std::string> passes;
        for (const PassRecordingDevice::ImmediateDraw& draw : device.immediateDraws)
            passes.push_back(draw.pass);
        return passes;
    }
    std::vector<int64_t> Clears() const
    {
        std::vector<int64_t> clears;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
            if (std::string(call.operation) == "Clear")
                clears.push_back(call.value);
        return clears;
    }

    void RenderShading(dynamic_array<DrawItem>& objects, dynamic_array<DrawItem>& leftovers)
    {
        m_Context->firstRenderQueue = 0;
        m_Context->lastRenderQueue = 2501;
        RenderDeferredShading(*m_Context, objects, leftovers, outputs);
    }

    void RenderPrePass(dynamic_array<DrawItem>& objects, dynamic_array<DrawItem>& leftovers)
    {
        m_Context->firstRenderQueue = 0;
        m_Context->lastRenderQueue = 2501;
        RenderLightPrePass(*m_Context, objects, leftovers, outputs);
    }
    void MakeHDR(RenderTexture& target, int path)
    {
        Camera& camera = m_Context->camera;
        target.SetWidth(64);
        target.SetHeight(32);
        target.SetColorFormat(2);
        camera.SetHDR(true);
        camera.SetRenderingPath(path);
        camera.PrepareRenderState(camera.GetViewParams(), 0);
        camera.SetCurrentTargetTexture(&target);
    }

    DeferredPathOutputs outputs;

private:
    ScopedObject<GraphicsSettings> m_Settings;
    bool m_OwnsPool = false;
};

TEST_F(DeferredPathTest, WithoutTheDeferredShaderNothingIsDrawnOrHandedBack)
{
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    Add(objects, "object", MakeMaterial(NamedPass("Deferred", "gbuffer")), 2000, -1.0f);
    RenderShading(objects, leftovers);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(leftovers.empty());
    EXPECT_TRUE(cameraEvents.empty());
}

TEST_F(DeferredPathTest, GeometryGoesToFourTargetsAndObjectsWithoutADeferredPassComeBack)
{
    SetDeferredShaders();
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    Add(objects, "deferred", MakeMaterial(NamedPass("Deferred", "gbuffer")), 2000, -1.0f).negativeViewDepth = 5.0f;
    Add(objects, "forward", MakeMaterial(NamedPass("ForwardBase", "base")), 2000, -2.0f);
    RenderShading(objects, leftovers);

    EXPECT_EQ(log, std::vector<std::string>{"deferred:gbuffer"});
    EXPECT_EQ(RendererOf(objects[0]).stencilRefAtDraw, 0x80 | 0x40 | 0x20)
        << "deferred geometry, not lightmapped, beyond the shadow distance";
    ASSERT_EQ(leftovers.size(), 1u);
    for (int slot = kSlotGBuffer0; slot < kSlotGBuffer0 + 4; ++slot)
        ASSERT_NE(m_Context->GetTemporaryTexture(slot), nullptr) << slot;
    EXPECT_EQ(m_Context->GetTemporaryTexture(kSlotGBuffer0)->GetName(), std::string("Deferred GBuffer"));
    EXPECT_EQ(outputs.depthTexture, m_Context->GetTemporaryTexture(kSlotGBuffer0));
    EXPECT_EQ(ImmediatePasses(), (std::vector<std::string>{"reflect", "composite", "final"}))
        << "without probes the default reflection is one quad; no lights draw";
    EXPECT_EQ(cameraEvents, (std::vector<int>{4, 5, 21, 22, 6, 7, 8, 9}));
}

TEST_F(DeferredPathTest, ClearModeNothingClearsOnlyTheGeometryTargetsColour)
{
    SetDeferredShaders();
    for (uint32_t clear : {uint32_t(Camera::kClearSkybox), uint32_t(Camera::kClearNothing)})
    {
        m_Context->camera.SetClearFlags(clear);
        device.ClearRecordedCalls();
        dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
        RenderShading(objects, leftovers);
        m_Context->ReleaseTemporaryTextures();
        const std::vector<int64_t> clears = Clears();
        ASSERT_FALSE(clears.empty());
        EXPECT_EQ(clears[0], clear == Camera::kClearNothing ? kGfxClearColor : kGfxClearAll) << clear;
    }
}

TEST_F(DeferredPathTest, AnHDRCameraLightsItsOwnTargetAndRunsNoFinalPass)
{
    SetDeferredShaders();
    Camera& camera = m_Context->camera;
    ScopedObject<RenderTexture> target;
    MakeHDR(*target, kRenderPathDeferredShading);
    ASSERT_TRUE(camera.GetUsesHDR());

    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    RenderShading(objects, leftovers);
    camera.SetCurrentTargetTexture(nullptr);

    for (int slot = kSlotGBuffer0; slot < kSlotGBuffer0 + 3; ++slot)
        EXPECT_NE(m_Context->GetTemporaryTexture(slot), nullptr) << slot;
    EXPECT_EQ(m_Context->GetTemporaryTexture(kSlotGBuffer0 + 3), nullptr) << "the fourth target is the camera's own";
    const std::vector<std::string> passes = ImmediatePasses();
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "final"), 0);
    EXPECT_EQ(cameraEvents, (std::vector<int>{4, 5, 21, 22, 6, 7, 8, 9}));
}
TEST_F(DeferredPathTest, PrePassDrawsBaseAndFinalPassesAndHandsBackTheRest)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    Add(objects, "prepass", MakeMaterial(NamedPass("PrePassBase", "base") + NamedPass("PrePassFinal", "final")), 2000,
        -1.0f);
    Add(objects, "forward", MakeMaterial(NamedPass("ForwardBase", "forward")), 2000, -2.0f);
    RenderPrePass(objects, leftovers);

    EXPECT_EQ(log, (std::vector<std::string>{"prepass:base", "prepass:final"}));
    ASSERT_EQ(leftovers.size(), 1u);
    RenderTexture* normals = m_Context->GetTemporaryTexture(kSlotPrePassNormals);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetName(), std::string("Deferred NormalsSpec"));
    EXPECT_EQ(cameraEvents, (std::vector<int>{4, 5, 6, 7, 8, 9}));
}

TEST_F(DeferredPathTest, WithoutLightsThePrePassLeavesAFakeLightBufferOfNoLight)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    ScopedObject<RenderTexture> target;
    for (bool hdr : {false, true})
    {
        if (hdr)
            MakeHDR(*target, kRenderPathLightPrePass);
        device.clearColors.clear();
        dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
        RenderPrePass(objects, leftovers);
        RenderTexture* buffer = m_Context->GetTemporaryTexture(kSlotLightBuffer);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetName(), std::string("Fake Light Buffer"));
        EXPECT_EQ(buffer->GetWidth(), 16);
        EXPECT_EQ(buffer->GetHeight(), 16);
        // The clears: the normals target, the fake buffer, the camera target.
        ASSERT_GE(device.clearColors.size(), 2u);
        const float noLight = hdr ? 0.0f : 1.0f;
        EXPECT_EQ(device.clearColors[1], (std::array<float, 4>{noLight, noLight, noLight, noLight})) << "hdr " << hdr;
        m_Context->ReleaseTemporaryTextures();
    }
    m_Context->camera.SetCurrentTargetTexture(nullptr);
}

TEST_F(DeferredPathTest, OpenGLES2TakesThePrePassDepthFromTheBasePassDepthTexture)
{
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    Add(objects, "prepass", MakeMaterial(NamedPass("PrePassBase", "base")), 2000, -1.0f);
    struct Case
    {
        GfxRendererType renderer;
        const char* depthName;
    };
    for (const Case& c :
         {Case{kGfxRendererOpenGLES20, "Deferred BasePassDepth"}, Case{kGfxRendererOpenGLES3x, "Deferred Depth"}})
    {
        device.SetRendererType(c.renderer);
        RenderPrePass(objects, leftovers);
        ASSERT_NE(outputs.depthTexture, nullptr) << c.depthName;
        EXPECT_EQ(outputs.depthTexture->GetName(), std::string(c.depthName));
        EXPECT_TRUE(outputs.hasDepthTexture);
        m_Context->ReleaseTemporaryTextures();
    }
}
} // namespace
