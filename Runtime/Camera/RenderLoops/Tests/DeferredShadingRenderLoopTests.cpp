#include "Runtime/Camera/Culling/LightCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightPrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/Tests/FakeReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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
        // The caps are a global reference, so these writes take effect at once and must come
        // before anything below creates a texture or asks for a path.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        caps.maxTextureSize = caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.hasRenderPathDeferredShading = caps.hasRenderPathLightPrePass = caps.hasHDRDeferredShading = true;
        // The pool is a global that may already exist. Ownership is remembered so that TearDown
        // destroys the pool only if this fixture created it.
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        if (m_OwnsPool)
            CreateRenderBufferManager();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings.object);
        Manager().SetCurrentCamera(&m_Context->camera);
        // Recording starts last, so the setup above leaves no entries among the calls that Clears
        // reads.
        device.SetRecording(true);
    }
    void TearDown() override
    {
        // Temporary textures go back first, while the pool still exists to take them. The pool is
        // then emptied, and destroyed only if this fixture made it.
        m_Context->ReleaseTemporaryTextures();
        ClearActiveRenderTextures();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
        // The context holds a raw pointer to m_Settings, which dies with the fixture object after
        // TearDown, so the pointer is dropped here.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
        RenderLoopTest::TearDown();
    }

    // The setter is passed as a member pointer so that one helper serves the deferred, reflection
    // and legacy settings. The passes string becomes a shader by way of a throwaway-looking
    // material, of which only the shader goes into the settings.
    void SetPathShader(void (GraphicsSettings::*set)(const BuiltinShaderSettings&), const std::string& passes)
    {
        BuiltinShaderSettings setting;
        setting.m_Shader = MakeMaterial(passes).GetShader();
        (m_Settings.object->*set)(setting);
    }
    void SetDeferredShaders()
    {
        // The order of the passes matters, since they are joined into one shader: "light" is its
        // first pass and "final" its second. The reflection shader likewise has "reflect" before
        // "composite".
        SetPathShader(&GraphicsSettings::SetDeferred, NamedPass("Always", "light") + NamedPass("Always", "final"));
        SetPathShader(&GraphicsSettings::SetDeferredReflections,
                      NamedPass("Always", "reflect") + NamedPass("Always", "composite"));
    }

    // Lists the passes of draws issued straight to the device, such as full-screen quads and probe
    // cubes. Draw items from the object list show up in log instead, as "renderer:pass", so a test
    // can check the two kinds apart.
    std::vector<std::string> ImmediatePasses() const
    {
        std::vector<std::string> passes;
        for (const PassRecordingDevice::RecordedDraw& draw : device.draws)
            passes.push_back(draw.pass);
        return passes;
    }
    // Keeps the clear flags of each recorded "Clear" in call order, so index 0 is the first clear
    // since the records were last emptied.
    std::vector<int64_t> Clears() const
    {
        std::vector<int64_t> clears;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
            if (std::string(call.operation) == "Clear")
                clears.push_back(call.value);
        return clears;
    }

    // The queue range takes in the opaque queue 2000 that the tests give their objects. Objects
    // the path cannot draw are appended to leftovers for the caller, and the textures it made are
    // reported through the outputs member.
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
    // Size and format are set before the camera sees the texture, and HDR and the path before
    // PrepareRenderState, which works from them. The camera keeps a plain pointer to the target,
    // so the caller must reset it to null before the texture is destroyed.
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
    // SetDeferredShaders is deliberately not called here. The object has a usable "Deferred" pass,
    // so the empty log comes from the absent path shader and not from the material.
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
    // This material has no "Deferred" pass, so it is the one item expected in leftovers and it
    // must not appear in log.
    Add(objects, "forward", MakeMaterial(NamedPass("ForwardBase", "base")), 2000, -2.0f);
    RenderShading(objects, leftovers);

    EXPECT_EQ(log, std::vector<std::string>{"deferred:gbuffer"});
    // The three bits add up to 0xE0. The top one, 0x80, is the bit that the reflection draws later
    // test to find deferred geometry.
    EXPECT_EQ(RendererOf(objects[0]).stencilRefAtDraw, 0x80 | 0x40 | 0x20)
        << "deferred geometry, not lightmapped, beyond the shadow distance";
    ASSERT_EQ(leftovers.size(), 1u);
    // The four geometry targets sit in consecutive slots, so the loop can count up from the first
    // one.
    for (int slot = kSlotGBuffer0; slot < kSlotGBuffer0 + 4; ++slot)
        ASSERT_NE(m_Context->GetTemporaryTexture(slot), nullptr) << slot;
    EXPECT_EQ(m_Context->GetTemporaryTexture(kSlotGBuffer0)->GetName(), std::string("Deferred GBuffer"));
    EXPECT_EQ(outputs.depthTexture, m_Context->GetTemporaryTexture(kSlotGBuffer0));
    EXPECT_EQ(ImmediatePasses(), (std::vector<std::string>{"reflect", "composite", "final"}))
        << "without probes the default reflection is one quad; no lights draw";
    // The order of the events is part of the contract. Events 21 and 22 fall between 5 and 6 on
    // this path, while the pre-pass raises neither.
    EXPECT_EQ(cameraEvents, (std::vector<int>{4, 5, 21, 22, 6, 7, 8, 9}));
}

TEST_F(DeferredPathTest, ClearModeNothingClearsOnlyTheGeometryTargetsColour)
{
    SetDeferredShaders();
    for (uint32_t clear : {uint32_t(Camera::kClearSkybox), uint32_t(Camera::kClearNothing)})
    {
        m_Context->camera.SetClearFlags(clear);
        // Both rounds share one device, so the earlier calls are dropped; otherwise clears[0]
        // would still be the skybox round's clear.
        device.ClearRecordedCalls();
        dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
        RenderShading(objects, leftovers);
        m_Context->ReleaseTemporaryTextures();
        const std::vector<int64_t> clears = Clears();
        ASSERT_FALSE(clears.empty());
        // The first clear of a render is the one for the geometry targets. With kClearNothing it
        // must touch colour alone, so that depth and stencil already in place survive.
        EXPECT_EQ(clears[0], clear == Camera::kClearNothing ? kGfxClearColor : kGfxClearAll) << clear;
    }
}

TEST_F(DeferredPathTest, AnHDRCameraLightsItsOwnTargetAndRunsNoFinalPass)
{
    SetDeferredShaders();
    Camera& camera = m_Context->camera;
    ScopedObject<RenderTexture> target;
    // Turning HDR on is not enough by itself; the assertion that follows makes sure the camera
    // really ended up in HDR before the rest is judged.
    MakeHDR(*target, kRenderPathDeferredShading);
    ASSERT_TRUE(camera.GetUsesHDR());

    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    RenderShading(objects, leftovers);
    // Detached as soon as rendering is done, because target is a local that is destroyed at the
    // end of the test.
    camera.SetCurrentTargetTexture(nullptr);

    // Only the first three slots hold temporaries. Lighting accumulates directly in the camera's
    // target, which is why no copy by a "final" pass is needed.
    for (int slot = kSlotGBuffer0; slot < kSlotGBuffer0 + 3; ++slot)
        EXPECT_NE(m_Context->GetTemporaryTexture(slot), nullptr) << slot;
    EXPECT_EQ(m_Context->GetTemporaryTexture(kSlotGBuffer0 + 3), nullptr) << "the fourth target is the camera's own";
    const std::vector<std::string> passes = ImmediatePasses();
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "final"), 0);
    // The events match those of the non-HDR render, so leaving out the final pass does not remove
    // any event.
    EXPECT_EQ(cameraEvents, (std::vector<int>{4, 5, 21, 22, 6, 7, 8, 9}));
}
TEST_F(DeferredPathTest, PrePassDrawsBaseAndFinalPassesAndHandsBackTheRest)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    // One object with both passes is drawn twice in a single render: "base" before the lighting
    // and "final" after it. The second object has neither pass and comes back in leftovers.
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

// The pre-pass writes the render settings' ambient colours as they are set,
// whatever the ambient mode: mode 0 keeps its own equator and ground here.
TEST_F(DeferredPathTest, PrePassWritesTheAmbientColoursBeforeItDraws)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    ScopedObject<RenderSettings> settings;
    // Reset gives the settings their default colours, which are the values the assertions below
    // expect.
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Sky, equator and ground are consecutive.
    const int sky = kShaderVecAmbientSky, equator = sky + 1, ground = sky + 2;
    // The value 7 lies far from every expected colour, so a vector that the pre-pass fails to
    // write is caught instead of passing on an old value.
    for (int index : {int(kShaderVecLightModelAmbient), sky, equator, ground})
        values.SetVectorParam(index, {7, 7, 7, 7});
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    Add(objects, "prepass", MakeMaterial(NamedPass("PrePassBase", "base") + NamedPass("PrePassFinal", "final")), 2000,
        -1.0f);
    RenderPrePass(objects, leftovers);
    EXPECT_EQ(log, (std::vector<std::string>{"prepass:base", "prepass:final"}));
    // Each of the four vectors is checked by one component. The equator and ground values differ
    // from the sky's, which shows that mode 0 does not spread a single colour over all three.
    EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightModelAmbient).x, 0.106f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(sky).z, 0.259f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(equator).x, 0.114f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(ground).y, 0.043f);
    // The context would otherwise keep pointing at settings after the local object is gone.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}

TEST_F(DeferredPathTest, WithoutLightsThePrePassLeavesAFakeLightBufferOfNoLight)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    ScopedObject<RenderTexture> target;
    // The plain round has to come first, since MakeHDR changes the camera and nothing in the loop
    // changes it back.
    for (bool hdr : {false, true})
    {
        if (hdr)
            MakeHDR(*target, kRenderPathLightPrePass);
        // Emptied in each round so that index 1 below counts from this render's own clears.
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
        // The two encodings mean opposite things by "no light": 1 in every channel without HDR, 0
        // in every channel with it. A wrong choice would show unlit objects as fully lit or the
        // reverse.
        const float noLight = hdr ? 0.0f : 1.0f;
        EXPECT_EQ(device.clearColors[1], (std::array<float, 4>{noLight, noLight, noLight, noLight})) << "hdr " << hdr;
        // Without this the next round could find this round's buffer still in the slot.
        m_Context->ReleaseTemporaryTextures();
    }
    m_Context->camera.SetCurrentTargetTexture(nullptr);
}

// Every renderer lit by one probe at a position of its own.
class PerRendererProbes final : public ReflectionProbeService
{
public:
    // Registers itself as the global service for its own lifetime, so a test only has to declare
    // one before it renders.
    PerRendererProbes() { SetReflectionProbeService(this); }
    ~PerRendererProbes() override { SetReflectionProbeService(nullptr); }
    // Copying is barred because the destructor clears the global service: a copy going out of
    // scope would unregister the original while it is still in use.
    PerRendererProbes(const PerRendererProbes&) = delete;
    PerRendererProbes& operator=(const PerRendererProbes&) = delete;

    // Counts every query but fills in a position only for the renderer in lit, so the position
    // reaches the device only if the right renderer was asked about. For others the blend is left
    // as the caller passed it.
    void GetRendererReflectionData(const BaseRenderer& renderer, const AABB&, ReflectionProbeBlend& out) override
    {
        ++asked;
        if (&renderer == lit)
            out.probes[0].position = Vector4f(1, 2, 3, 1);
    }

    const BaseRenderer* lit = nullptr;
    int asked = 0;
};

TEST_F(DeferredPathTest, PrePassNormalsTakeEachObjectsReflectionProbe)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    PerRendererProbes probes;
    dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
    // The address must be stored before rendering, because the service compares it with each
    // renderer it is asked about.
    probes.lit = &RendererOf(Add(objects, "lit", MakeMaterial(NamedPass("PrePassBase", "base")), 2000, -1.0f));
    RenderPrePass(objects, leftovers);

    EXPECT_EQ(probes.asked, 1) << "once, by the normals pass";
    // The slot is looked up by name, and -1 stays in place if no built-in vector has that name,
    // which stops the test before the value is read.
    int slot = -1;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        if (std::strcmp(GetBuiltinVectorName(i), "orvex_SpecCube0_ProbePosition") == 0)
            slot = i;
    ASSERT_GE(slot, 0);
    // Device parameters keep the last value written, so the probe position can still be read after
    // the render. The service supplied (1, 2, 3, 1).
    const BuiltinVector position = device.GetBuiltinParamValues().GetVectorParam(slot);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(position.w, 1.0f);
}

TEST_F(DeferredPathTest, ThePrePassLightMaterialLastsUntilItIsForgotten)
{
    SetPathShader(&GraphicsSettings::SetLegacyDeferred, NamedPass("Always", "ldr") + NamedPass("Always", "hdr"));
    Material* first = PrepareLegacyDeferredMaterial();
    ASSERT_NE(first, nullptr);
    // The id is taken while the material is alive, since first dangles once the material is
    // forgotten. The id can still be looked up safely and then yields null.
    const InstanceID id = first->GetInstanceID();
    EXPECT_EQ(PrepareLegacyDeferredMaterial(), first) << "kept between uses";
    ForgetPrePassLightMaterial();
    EXPECT_EQ(static_cast<Material*>(PPtr<Material>(id)), nullptr) << "deleted, not leaked";
    Material* again = PrepareLegacyDeferredMaterial();
    ASSERT_NE(again, nullptr);
    // Ids are compared and not addresses, because a new material may be allocated where the old
    // one was.
    EXPECT_NE(again->GetInstanceID(), id);
    // Leaves no cached material behind that still uses this fixture's shader.
    ForgetPrePassLightMaterial();
}

TEST_F(DeferredPathTest, OpenGLES2TakesThePrePassDepthFromTheBasePassDepthTexture)
{
    // No legacy shader is installed here. Unlike the deferred shading path, the pre-pass still
    // runs and delivers its depth texture without one.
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
        // The choice of depth texture depends on the renderer type at render time, so it is
        // switched before each run. The same object list serves both runs.
        device.SetRendererType(c.renderer);
        RenderPrePass(objects, leftovers);
        ASSERT_NE(outputs.depthTexture, nullptr) << c.depthName;
        EXPECT_EQ(outputs.depthTexture->GetName(), std::string(c.depthName));
        EXPECT_TRUE(outputs.hasDepthTexture);
        // Frees the depth texture so that the next renderer type gets one of its own.
        m_Context->ReleaseTemporaryTextures();
    }
}

// The deferred shading path with reflection probes: a camera at the origin
// looking along +z with planes at 1 and 100, the built-in cube as a mesh of
// the test's, and the default material drawing a pass named "mark".
class DeferredReflectionsTest : public DeferredPathTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the context, the settings and the recording device
        // it prepares are used right below.
        DeferredPathTest::SetUp();
        SetDeferredShaders();
        Camera& camera = m_Context->camera;
        camera.SetNear(1.0f);
        camera.SetFar(100.0f);
        Vector3f corners[8];
        // The three low bits of i choose the sign on x, y and z. For i = 5, binary 101, the corner
        // is (0.5, -0.5, 0.5). The cube has side 1 around the origin, so the scale in a draw's
        // world matrix equals the full size of its box.
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        m_Cube->SetVertices(corners, 8);
        // Two triangles over corners 0 to 3 cover only one side. That is enough, as the tests look
        // at recorded state and matrices, not at pixels.
        const uint32_t faces[6] = {0, 2, 1, 1, 2, 3};
        m_Cube->SetTriangles(faces, 6, 0);
        gCube = m_Cube.object;
        SetBuiltinObjectFinder(&FindCube);
        // The default material is shared beyond this fixture, so its shader is saved before being
        // replaced and is put back in TearDown.
        m_SavedDefaultShader = Material::GetDefaultMaterial()->GetShader();
        Material::GetDefaultMaterial()->SetShader(MakeMaterial(NamedPass("Always", "mark")).GetShader());
    }
    void TearDown() override
    {
        // The shared material, the finder and the static cube pointer are restored before the base
        // class takes down the context. The mesh itself lives until the fixture object is
        // destroyed.
        Material::GetDefaultMaterial()->SetShader(m_SavedDefaultShader);
        SetBuiltinObjectFinder(nullptr);
        gCube = nullptr;
        DeferredPathTest::TearDown();
    }

    // The draws of the reflections pass after its default quad.
    std::vector<PassRecordingDevice::RecordedDraw> ProbeDraws()
    {
        dynamic_array<DrawItem> objects(kMemTempAlloc), leftovers(kMemTempAlloc);
        RenderShading(objects, leftovers);
        std::vector<PassRecordingDevice::RecordedDraw> result;
        // Starts at 1 to skip the default quad and stops at "composite". Draws of reflect, mark,
        // reflect, composite, final thus give mark, reflect. The records are not cleared here, so
        // a caller that renders again and wants the new draws must empty device.draws first.
        for (size_t i = 1; i < device.draws.size() && device.draws[i].pass != "composite"; ++i)
            result.push_back(device.draws[i]);
        return result;
    }

    // Reads what the device holds after the render. With several probes that is the value written
    // last, so it is used with a single probe.
    Vector4f DeviceVector(const char* name) const
    {
        FastPropertyName property;
        property.Init(name);
        const BuiltinVector& v = device.GetBuiltinParamValues().GetVectorParam(
            BuiltinSlotOf(property, FastPropertyName::kBuiltinVectorFlag));
        return Vector4f(v.x, v.y, v.z, v.w);
    }

    FakeReflectionProbes probes;

private:
    // Static, so that it can be registered as a plain function, and for the same reason the cube
    // it returns is kept in a static pointer. Any other class or name gives null.
    static Object* FindCube(int classID, const char* name)
    {
        return classID == Mesh::kClassID && std::string(name) == "Cube.fbx" ? gCube : nullptr;
    }
    static inline Mesh* gCube = nullptr;
    ScopedObject<Mesh> m_Cube;
    Shader* m_SavedDefaultShader = nullptr;
};

TEST_F(DeferredReflectionsTest, AProbeIsDrawnByHowItsBlendedBoxMeetsTheClipPlanes)
{
    // A stencilRef of 0 means the stencil test must be off, and then neither mask is checked. A
    // cull or depthFunc of -1 means the value is not checked.
    struct Expected
    {
        std::string pass;
        bool mesh;
        int stencilRef;
        int readMask;
        int writeMask;
        int cull;
        int depthFunc;
    };
    struct Case
    {
        const char* what;
        Vector3f center;
        Vector3f extents;
        std::vector<Expected> draws;
    };
    // Bit 0x80 is set on deferred geometry, so testing it keeps reflections off pixels where none
    // was drawn.
    const Expected reflectGeometry{"reflect", true, 0x80, 0x80, 0xFF, kCullBack, -1};
    // The near plane is at 1 and the far plane at 100. Before any blend distance the boxes cover z
    // from -150 to 250, 49 to 51, 0 to 2, and 98.5 to 100.5, which gives one case for each way of
    // meeting the planes.
    const Case cases[] = {
        {"spanning both planes: a quad without stencil",
         Vector3f(0, 0, 50),
         Vector3f(200, 200, 200),
         {{"reflect", false, 0, 0xFF, 0xFF, -1, -1}}},
        {"between the planes: marked, then the marked pixels",
         Vector3f(0, 0, 50),
         Vector3f(1, 1, 1),
         {{"mark", true, 0x80, 0xFF, 0x10, kCullOff, kFuncLEqual}, {"reflect", true, 0x90, 0x90, 0x10, kCullBack, -1}}},
        {"reaching the near plane only: from inside",
         Vector3f(0, 0, 1),
         Vector3f(1, 1, 1),
         {{"reflect", true, 0x80, 0x80, 0xFF, kCullFront, kFuncGreater}}},
        {"reaching the far plane only: the front faces", Vector3f(0, 0, 99.5f), Vector3f(1, 1, 1), {reflectGeometry}},
    };
    for (const Case& c : cases)
    {
        // Each case needs exactly its own probe and its own draws; leftovers from the previous
        // case would change the count compared below.
        probes.probes.clear();
        probes.Add(c.center, c.extents);
        device.draws.clear();
        const std::vector<PassRecordingDevice::RecordedDraw> draws = ProbeDraws();
        m_Context->ReleaseTemporaryTextures();
        ASSERT_EQ(draws.size(), c.draws.size()) << c.what;
        for (size_t i = 0; i < draws.size(); ++i)
        {
            const PassRecordingDevice::RecordedDraw& draw = draws[i];
            const Expected& expected = c.draws[i];
            EXPECT_EQ(draw.pass, expected.pass) << c.what << ", draw " << i;
            EXPECT_EQ(draw.mesh, expected.mesh) << c.what << ", draw " << i;
            // The marking draw may change only the stencil, so colour writes must be off for it
            // and on for the rest.
            EXPECT_EQ(draw.writesColor, expected.pass != "mark") << c.what << ", draw " << i;
            EXPECT_EQ(bool(draw.stencil.stencilEnable), expected.stencilRef != 0) << c.what << ", draw " << i;
            if (expected.stencilRef != 0)
            {
                EXPECT_EQ(draw.stencilRef, expected.stencilRef) << c.what << ", draw " << i;
                EXPECT_EQ(draw.stencil.readMask, expected.readMask) << c.what << ", draw " << i;
                EXPECT_EQ(draw.stencil.writeMask, expected.writeMask) << c.what << ", draw " << i;
            }
            if (expected.cull >= 0)
            {
                EXPECT_EQ(draw.raster.cullMode, expected.cull) << c.what << ", draw " << i;
            }
            if (expected.depthFunc >= 0)
            {
                EXPECT_EQ(draw.depth.depthFunc, expected.depthFunc) << c.what << ", draw " << i;
            }
        }
        // Only the case between the planes has two draws. With culling off, geometry inside the
        // box fails the depth test against the back face alone and is flipped once, from 0x80 to
        // 0x90. Geometry in front of the box fails both faces and is flipped back to 0x80.
        if (c.draws.size() == 2)
        {
            EXPECT_EQ(draws[0].stencil.stencilZFailOpFront, kStencilOpInvert) << "the mark flips behind the geometry";
            EXPECT_EQ(draws[1].stencil.stencilFuncFront, kFuncEqual);
            // The second draw accepts only 0x90 and zeroes the bits under write mask 0x10, so the
            // pixel returns to 0x80 and the next probe starts without a mark.
            EXPECT_EQ(draws[1].stencil.stencilPassOpFront, kStencilOpZero) << "the draw clears the mark";
        }
    }
}

TEST_F(DeferredReflectionsTest, ProbesDrawLessImportantFirstAndOfEqualImportanceTheLargerBoxFirst)
{
    // The z position identifies each probe later on. The probes are added out of the expected
    // order, so the result cannot come from insertion order.
    probes.Add(Vector3f(0, 0, 30), Vector3f(1, 1, 1)).importance = 2;
    probes.Add(Vector3f(0, 0, 40), Vector3f(1, 1, 1));
    probes.Add(Vector3f(0, 0, 50), Vector3f(2, 1, 1));
    probes.Add(Vector3f(0, 0, 60), Vector3f(1, 1, 1)).importance = 0;
    std::vector<float> order;
    // Each of these boxes lies between the planes and draws twice, so the marking draws are
    // filtered out to leave one entry per probe.
    for (const PassRecordingDevice::RecordedDraw& draw : ProbeDraws())
        if (draw.pass == "reflect")
            order.push_back(draw.world.GetPosition().z);
    // Importance 0 at z 60 comes first and importance 2 at z 30 last. Between them are the two of
    // equal importance, where the wider box at 50 precedes the one at 40. Later draws land on top,
    // so the more important probe has the last word.
    EXPECT_EQ(order, (std::vector<float>{60, 50, 40, 30}));
}

TEST_F(DeferredReflectionsTest, AProbeCarriesItsBoxAndItsCubeCoversTheBlendedBox)
{
    ReflectionProbeVolume& probe = probes.Add(Vector3f(1, 2, 50), Vector3f(1, 2, 3), 0.5f);
    probe.position = Vector3f(4, 5, 6);
    probe.boxProjection = true;
    const std::vector<PassRecordingDevice::RecordedDraw> draws = ProbeDraws();
    // The box lies between the clip planes even with its blend distance, so there is a mark and
    // then a reflection; draws[1] is the reflection.
    ASSERT_EQ(draws.size(), 2u);
    const Matrix4x4f& world = draws[1].world;
    EXPECT_EQ(world.GetPosition(), Vector3f(1, 2, 50));
    // Per axis the scale is 2 * extent + 2 * blend distance: 2 + 1 = 3, 4 + 1 = 5 and 6 + 1 = 7.
    EXPECT_EQ(Vector3f(world.Get(0, 0), world.Get(1, 1), world.Get(2, 2)), Vector3f(3, 5, 7))
        << "twice the half-size and the blend distance";
    // The shader gets the box without the blend distance: centre minus extents is (0, 0, 47) and
    // centre plus extents is (2, 4, 53). The distance travels separately, in w of the second
    // probe's position.
    EXPECT_EQ(DeviceVector("orvex_SpecCube0_BoxMin"), Vector4f(0, 0, 47, 1));
    EXPECT_EQ(DeviceVector("orvex_SpecCube0_BoxMax"), Vector4f(2, 4, 53, 1));
    EXPECT_EQ(DeviceVector("orvex_SpecCube0_ProbePosition"), Vector4f(4, 5, 6, 1));
    EXPECT_EQ(DeviceVector("orvex_SpecCube1_ProbePosition"), Vector4f(0, 0, 0, 0.5f));

    probe.blendDistance = 0.0f;
    m_Context->ReleaseTemporaryTextures();
    ProbeDraws();
    // A blend distance of 0 reaches the device as 0.001, so the value the shader receives is not
    // zero.
    EXPECT_EQ(DeviceVector("orvex_SpecCube1_ProbePosition").w, 0.001f) << "a hard edge still blends over a little";
}
} // namespace

// In the deferred paths only renderers drawn forward get light lists: a
// transparent material or a shader without the path's subshader needs
// lights, an opaque deferred material does not (its run is empty). The
// forward path lists the light for all of them.
TEST_F(DeferredPathTest, OnlyRenderersDrawnForwardGetLightListsInTheDeferredPaths)
{
    Light sun;
    sun.type = kLightDirectional;
    // The list refers to the local light by pointer, and the directional group count has to agree
    // with the one entry added.
    ActiveLight& active = m_Lights.lights.emplace_back();
    active.light = &sun;
    active.cullingMask = 0xFFFFFFFFu;
    active.lightVisible = true;
    m_Lights.groupCounts[kLightGroupDirectional] = 1;

    // Passes of both deferred paths.
    const std::string deferredPasses =
        NamedPass("Deferred", "gbuffer") + NamedPass("PrePassBase", "base") + NamedPass("PrePassFinal", "final");
    Material& deferred = MakeMaterial(deferredPasses);
    Material& transparent = MakeMaterial(deferredPasses);
    // The passes are the same as for the opaque material, so the queue alone is what makes this
    // one need a light list.
    transparent.SetCustomRenderQueue(3000);
    Material& forwardOnly = MakeMaterial(NamedPass("ForwardBase", "base"));
    dynamic_array<VisibleEntry> visible(kMemTempJobAlloc);
    for (Material* material : {&deferred, &transparent, &forwardOnly})
    {
        PassLoggingRenderer& renderer = MakeRenderer("object");
        renderer.materialID = material->GetInstanceID();
        visible.emplace_back().renderer = &renderer;
    }
    struct Case
    {
        int renderPath;
        std::vector<int> runLengths;
    };
    for (const Case& c : {Case{kRenderPathDeferredShading, {0, 1, 1}}, Case{kRenderPathLightPrePass, {0, 1, 1}},
                          Case{kRenderPathForward, {1, 1, 1}}})
    {
        dynamic_array<ObjectLightRef> lights(kMemTempJobAlloc);
        dynamic_array<int32_t> offsets(kMemTempJobAlloc);
        JobFence fence;
        BuildObjectLightLists(fence, c.renderPath, visible, m_Lights, lights, offsets);
        // The lists may be filled by jobs, so neither lights nor offsets may be read before the
        // fence has been waited for.
        SyncJobFence(fence);
        // Three renderers give four offsets. The run of renderer i goes from offsets[i] up to
        // offsets[i + 1], so offsets 0, 0, 1, 2 would mean run lengths 0, 1, 1.
        ASSERT_EQ(offsets.size(), 4u) << c.renderPath;
        std::vector<int> runLengths;
        for (size_t i = 0; i < 3; ++i)
            runLengths.push_back(offsets[i + 1] - offsets[i]);
        EXPECT_EQ(runLengths, c.runLengths) << c.renderPath;
    }
    // Comes after the loop, when every fence has been synced and no job can still be using the
    // lists.
    DestroyJobScheduler();
}
