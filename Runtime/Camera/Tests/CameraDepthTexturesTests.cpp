/*
 * Checks which draws reach a camera's depth textures, and which faces are rendered when a camera
 * draws into a cubemap. The depth tests build materials from passes with chosen LightMode tags,
 * hand them to a renderer that logs its draws, and compare the log with the draws expected. The
 * cubemap tests instead count finished renders through the camera command event observer, which is
 * global and has to be unhooked before whatever it writes to goes away. Tests that take pooled
 * textures end by checking that none is still taken.
 */
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A renderer of the given materials that logs the material of each draw.
class MaterialLoggingRenderer final : public BaseRenderer
{
public:
    // The log is kept by reference, so several renderers can share one and the test can read it
    // after the draws. The vector has to outlive the renderer.
    MaterialLoggingRenderer(std::vector<InstanceID> materials, std::vector<int>& log)
        : BaseRenderer(RendererType(0)), m_Materials(std::move(materials)), m_Log(log)
    {
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    InstanceID GetMaterialID(int index) const override { return m_Materials[size_t(index)]; }
    void UpdateTransformInfo() override {}
    // Reads the target and the depth bias at the moment of the draw, which lets a test see state
    // that a pass sets and puts back before it returns.
    void Render(int subsetIndex, const VertexChannelBindings&) override
    {
        m_Log.push_back(subsetIndex);
        targets.push_back(GetActiveRenderTexture());
        depthBiases.push_back(GetGfxDevice().GetGlobalDepthBias());
    }
    // Lets a test take a renderer out of the shadow receivers through the base class flag.
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }

    // The colour target and the global depth bias of each draw.
    std::vector<RenderTexture*> targets;
    // Filled in step with targets, so entry i of both describes the same draw of this renderer,
    // even when the log is shared with others.
    std::vector<float> depthBiases;

private:
    std::vector<InstanceID> m_Materials;
    std::vector<int>& m_Log;
};

// Builds draw items by hand, so the depth passes can be tested without culling a scene. Items hold
// raw pointers to nodes and nodes to renderers, so a renderer has to live as long as its items are
// in use.
class DepthPassTest : public CameraFeatureTest
{
protected:
    // The depth passes pick this pass by its LightMode tag. A material without it, such as
    // Test/NoCaster below, is left out of them.
    std::string ShadowCasterPass() const { return PlainPass("Tags { \"LightMode\" = \"ShadowCaster\" }"); }

    // One visible node of the renderer and a draw item for each of its materials.
    void AddItems(MaterialLoggingRenderer& renderer)
    {
        // Calls add up: a second renderer's items join those already in the list.
        nodes.emplace_back();
        nodes.back().renderer = &renderer;
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            DrawItem item;
            // The cast is unchecked and the next line dereferences the result, so the ID must
            // belong to a live material.
            item.material = static_cast<Material*>(PPtrToObject(renderer.GetMaterialID(i)));
            item.shader = item.material->GetShader();
            item.materialIndex = uint16_t(i);
            // Using the material index as the subset makes the logged number name the material:
            // four materials log as 0 to 3.
            item.subsetIndex = uint16_t(i);
            item.visibleNode = &nodes.back();
            items.push_back(item);
        }
    }

    // Items point into it: a deque keeps them in place.
    std::deque<VisibleEntry> nodes;
    dynamic_array<DrawItem> items = dynamic_array<DrawItem>(kMemTempAlloc);
};

// Only the opaque material of the renderer is drawn, even though the
// transparent one has a shadow-caster pass as well.
TEST_F(DepthPassTest, ATransparentMaterialNeverReachesTheDepthPass)
{
    Material& opaque = MakeMaterial("Test/OpaqueCaster", {PlainPass(), ShadowCasterPass()});
    Material& transparent = MakeMaterial("Test/TransparentCaster", {PlainPass(), ShadowCasterPass()},
                                         "Tags { \"Queue\" = \"Transparent\" }");
    // Confirms that the Queue tag took effect. Otherwise the material would count as opaque and
    // the test would fail for an unrelated reason.
    ASSERT_EQ(transparent.GetActualRenderQueue(), 3000);
    std::vector<int> drawn;
    // The transparent material comes first, so a pass that simply took material 0 would log 0
    // instead of the expected 1.
    MaterialLoggingRenderer renderer({transparent.GetInstanceID(), opaque.GetInstanceID()}, drawn);
    // Hides the fixture's deque of the same name, because this form of the function takes visible
    // nodes and finds the materials through the renderer.
    dynamic_array<VisibleEntry> nodes(kMemTempAlloc);
    nodes.emplace_back();
    nodes.back().renderer = &renderer;

    DrawSceneDepthOnly(nodes, nullptr, -1, false, *Lumacode::GetGlobalShaderState());
    EXPECT_EQ(drawn, std::vector<int>{1});
}

// The draw-item form draws each item's own material: the transparent item
// and the one without a shadow-caster pass stay out.
TEST_F(DepthPassTest, DrawItemsReachTheDepthPassWithTheirOwnMaterial)
{
    Material& opaque = MakeMaterial("Test/OpaqueCaster", {PlainPass(), ShadowCasterPass()});
    Material& transparent = MakeMaterial("Test/TransparentCaster", {PlainPass(), ShadowCasterPass()},
                                         "Tags { \"Queue\" = \"Transparent\" }");
    Material& noCaster = MakeMaterial("Test/NoCaster", {PlainPass()});
    std::vector<int> drawn;
    // Index 0 is transparent, 1 and 3 are the same opaque material and 2 has no caster pass.
    // Expecting both 1 and 3 shows that items sharing a material are each drawn.
    MaterialLoggingRenderer renderer(
        {transparent.GetInstanceID(), opaque.GetInstanceID(), noCaster.GetInstanceID(), opaque.GetInstanceID()}, drawn);
    AddItems(renderer);

    DrawSceneDepthOnly(items, nullptr, -1, false, *Lumacode::GetGlobalShaderState());
    // The order of the draws is not under test, so sorting keeps the comparison independent of it.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, std::vector<int>({1, 3}));
}

// Which of the two textures the forward items are drawn into, by the
// camera's depth-texture mode, and that the camera's target comes back.
TEST_F(DepthPassTest, ForwardItemsAreDrawnIntoTheTexturesTheCameraAsksFor)
{
    // The depth-normals texture is skipped when no shader has this name. The subshader's
    // RenderType matches the tag on the opaque material below.
    MakeShader("Hidden/Camera-DepthNormalTexture",
               "SubShader { Tags { \"RenderType\" = \"Opaque\" } " + PlainPass() + " }");
    Material& opaque =
        MakeMaterial("Test/OpaqueCaster", {PlainPass(), ShadowCasterPass()}, "Tags { \"RenderType\" = \"Opaque\" }");
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    RenderTexture& target = MakeRenderTexture(32, 32);
    // A target different from both textures makes it recognisable when it comes back after the
    // draws.
    camera.SetTargetBuffers(&target);
    RenderTexture& depth = MakeRenderTexture(32, 32);
    RenderTexture& depthNormals = MakeRenderTexture(32, 32);
    ASSERT_TRUE(depth.Create() && depthNormals.Create());
    struct Case
    {
        uint32_t mode;
        bool withDepth;
        bool skipDepth;
        std::vector<RenderTexture*> drawnInto;
    };
    // The mode is a bit mask: 1 asks for depth, 2 for depth with normals, 3 for both, with depth
    // drawn first. Skipping depth drops just that texture, while passing no depth texture at all
    // leaves both undrawn, even in mode 3.
    const Case cases[] = {
        {0, true, false, {}},
        {1, true, false, {&depth}},
        {2, true, false, {&depthNormals}},
        {3, true, false, {&depth, &depthNormals}},
        {3, true, true, {&depthNormals}},
        {3, false, false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int> drawn;
        MaterialLoggingRenderer renderer({opaque.GetInstanceID()}, drawn);
        // The previous case's renderer is already destroyed, so its items must go before new ones
        // are added. Its node stays in the deque with no item pointing at it.
        items.clear();
        AddItems(renderer);
        camera.SetDepthTextureMode(c.mode);
        // Starts with no active target, so finding the camera's target afterwards proves that the
        // call set it.
        SetActiveRenderTarget(nullptr, 0, -1, 0);
        DrawForwardItemsIntoDepthTextures(camera, c.withDepth ? &depth : nullptr, &depthNormals, items, nullptr, -1,
                                          true, c.skipDepth, true, *Lumacode::GetGlobalShaderState());
        EXPECT_EQ(renderer.targets, c.drawnInto) << c.mode << " " << c.withDepth << " " << c.skipDepth;
        if (!c.drawnInto.empty())
        {
            EXPECT_EQ(GetActiveRenderTexture(), &target) << c.mode;
        }
    }
}

// Calls the pass three times on growing input: with no receiver, with a receiver beside a
// non-receiver, and with the last argument set, which lets non-receivers in as well.
TEST_F(DepthPassTest, ShadowReceiverDepthDrawsTheReceiversWithADepthBias)
{
    Material& opaque = MakeMaterial("Test/OpaqueCaster", {PlainPass(), ShadowCasterPass()});
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    RenderPathContext& context = camera.GetRenderPathContext();
    RenderTexture& colorTarget = MakeRenderTexture(32, 32);
    ASSERT_TRUE(colorTarget.Create());
    std::vector<int> drawn;
    MaterialLoggingRenderer receiver({opaque.GetInstanceID()}, drawn);
    MaterialLoggingRenderer other({opaque.GetInstanceID()}, drawn);
    other.SetReceiveShadows(false);

    // Without a receiver nothing is drawn and the target stays.
    AddItems(other);
    // A null target serves as a marker: it is still null after the call if the pass never bound
    // its own.
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    RenderShadowReceiverDepth(context, &colorTarget, items, colorTarget.GetColorSurface(),
                              colorTarget.GetDepthSurface(), false);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);

    // The non-receiver's item is still in the list, so the next call has to choose between the two
    // renderers.
    AddItems(receiver);
    RenderShadowReceiverDepth(context, &colorTarget, items, colorTarget.GetColorSurface(),
                              colorTarget.GetDepthSurface(), false);
    EXPECT_TRUE(other.targets.empty());
    EXPECT_EQ(receiver.targets, std::vector<RenderTexture*>{&colorTarget});
    // The bias is 1 during the draw and 0 again after the call, so later draws are not shifted.
    EXPECT_EQ(receiver.depthBiases, std::vector<float>{1.0f});
    EXPECT_EQ(device.GetGlobalDepthBias(), 0.0f);

    RenderShadowReceiverDepth(context, &colorTarget, items, colorTarget.GetColorSurface(),
                              colorTarget.GetDepthSurface(), true);
    // The lists add up over the calls: the non-receiver goes from 0 draws to 1 and the receiver
    // from 1 to 2.
    EXPECT_EQ(other.targets.size(), 1u);
    EXPECT_EQ(receiver.targets.size(), 2u);
}

// Only the light pre-pass base passes of the listed items reach the
// texture, which waits in its slot until the render's textures go back.
TEST_F(DepthPassTest, PrePassBaseDepthDrawsTheBasePassesOfListedItems)
{
    // Carries both pre-pass stages, so drawing the final pass too would show up as extra entries
    // in the log.
    Material& prePass = MakeMaterial("Test/PrePass", {PlainPass("Tags { \"LightMode\" = \"PrePassBase\" }"),
                                                      PlainPass("Tags { \"LightMode\" = \"PrePassFinal\" }")});
    Material& forward = MakeMaterial("Test/Forward", {PlainPass("Tags { \"LightMode\" = \"ForwardBase\" }")});
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    RenderPathContext& context = camera.GetRenderPathContext();
    std::vector<int> drawn;
    MaterialLoggingRenderer renderer(
        {prePass.GetInstanceID(), forward.GetInstanceID(), prePass.GetInstanceID(), prePass.GetInstanceID()}, drawn);
    AddItems(renderer);
    dynamic_array<int> indices(kMemTempAlloc);
    // Item 1 is listed but has no base pass, and item 2 has one but is not listed. That leaves 0
    // and 3, compared without sorting, so their order counts too.
    for (const int index : {0, 1, 3})
        indices.push_back(index);

    RenderTexture* texture = RenderPrePassBaseDepth(context, items, indices, *Lumacode::GetGlobalShaderState());
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Deferred BasePassDepth");
    EXPECT_EQ(context.GetTemporaryTexture(kSlotDeferredBasePassDepth), texture);
    EXPECT_EQ(drawn, std::vector<int>({0, 3}));
    EXPECT_EQ(renderer.targets, std::vector<RenderTexture*>({texture, texture}));
    context.ReleaseTemporaryTextures();
    EXPECT_EQ(TakenTextureCount(), 0u);
}

// On the refused renderers the call returns null and leaves the slot empty. Otherwise the copy
// sits in the slot, and releasing the context's temporary textures gives it back.
TEST_F(DepthPassTest, DepthIsCopiedOnlyOnOpenGLES3Devices)
{
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    RenderPathContext& context = camera.GetRenderPathContext();
    for (const GfxRendererType renderer : {kGfxRendererMetal, kGfxRendererOpenGLES20})
    {
        device.SetRendererType(renderer);
        EXPECT_EQ(CopyDepthToTexture(device, context, 2), nullptr) << renderer;
        EXPECT_EQ(context.GetTemporaryTexture(kSlotDeferredDepth), nullptr);
    }
    device.SetRendererType(kGfxRendererOpenGLES3x);
    RenderTexture* copy = CopyDepthToTexture(device, context, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Deferred Depth");
    EXPECT_EQ(context.GetTemporaryTexture(kSlotDeferredDepth), copy);
    context.ReleaseTemporaryTextures();
    EXPECT_EQ(TakenTextureCount(), 0u);
}

TEST_F(DepthPassTest, ADepthTextureModeRendersThePublishedDepthTexture)
{
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    camera.SetDepthTextureMode(1);
    std::vector<int> events;
    // The observer lambda captures nothing, so it reaches the local vector through this static.
    // The initialiser runs once per process, hence the separate assignment, which keeps a repeated
    // run from using a dead vector.
    static std::vector<int>* gEvents = nullptr;
    gEvents = &events;
    SetCameraCommandEventObserver([](Camera&, CameraRenderEvent event) { gEvents->push_back(event); });
    CameraCullRecord results;
    // Culling fills the record that the depth textures are then drawn from, and the same record
    // goes to the release below.
    camera.Cull(results);
    camera.PrepareDepthTextures(results);
    // Unhooked before the vector goes out of scope, which also keeps the deferred part below out
    // of the log.
    SetCameraCommandEventObserver(nullptr);

    RenderTexture* depth = camera.GetDepthTexture();
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName(), "Camera DepthTexture");
    EXPECT_EQ(events, std::vector<int>({kCameraEventBeforeDepthTexture, kCameraEventAfterDepthTexture}));
    // No depth-normals shader exists here: that texture is skipped.
    EXPECT_EQ(camera.GetDepthNormalsTexture(), nullptr);
    camera.ReleaseRenderResources(&results);
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    EXPECT_EQ(TakenTextureCount(), 0u);

    // A deferred camera has both from its own passes.
    GetGraphicsCaps().hasRenderPathDeferredShading = true;
    camera.SetRenderingPath(kRenderPathDeferredShading);
    camera.SetDepthTextureMode(3);
    // The requested path need not be the one in effect, so this checks that the capability set
    // above was enough.
    ASSERT_EQ(camera.GetEffectiveRenderingPath(), kRenderPathDeferredShading);
    camera.PrepareDepthTextures(results);
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    EXPECT_EQ(TakenTextureCount(), 0u);
}

// Quality settings whose soft particles are on.
class SoftParticleSettings final : public RenderLoopSettings
{
public:
    bool GetSoftParticles() override { return true; }
};

// Soft particles read the depth texture: the keyword is set when it is
// drawn, never for an orthographic camera, and cleared again when a later
// render draws none.
TEST_F(DepthPassTest, SoftParticlesFollowTheDepthTextureOfAPerspectiveCamera)
{
    SoftParticleSettings settings;
    // The global settings now point at a local object, so they are set back to null at the end of
    // the test.
    SetRenderLoopSettings(&settings);
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    const ShaderKeyword soft = GetShaderKeywordIndex("SOFTPARTICLES_ON");
    // A reference to the live keyword set, so the check in each round sees the current state.
    const ShaderKeywordSet& keywords = Lumacode::GetGlobalShaderState()->keywords;
    struct Case
    {
        bool orthographic;
        uint32_t depthTextureMode;
        bool expected;
    };
    // Texture and keyword are separate results: the orthographic case uses mode 1 and still gets
    // its depth texture, yet the keyword must be off.
    for (const Case& c : {Case{false, 1, true}, Case{true, 1, false}, Case{false, 0, false}})
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetDepthTextureMode(c.depthTextureMode);
        CameraCullRecord results;
        camera.Cull(results);
        camera.PrepareDepthTextures(results);
        EXPECT_EQ(camera.GetDepthTexture() != nullptr, c.depthTextureMode != 0) << c.orthographic;
        EXPECT_EQ(keywords.IsEnabled(soft), c.expected)
            << "orthographic " << c.orthographic << ", mode " << c.depthTextureMode;
        // Releasing in each round keeps one case's texture from satisfying the next case's check.
        camera.ReleaseRenderResources(&results);
    }
    SetRenderLoopSettings(nullptr);
}

// Counts renders by their AfterEverything event, which comes once for each face rendered, and owns
// the cubemaps it makes.
class CubeFacesTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        // Set before the observer is installed, because the lambda dereferences the pointer
        // without a null check.
        gRenders = &renders;
        SetCameraCommandEventObserver([](Camera&, CameraRenderEvent event) {
            if (event == kCameraEventAfterEverything)
                ++*gRenders;
        });
    }
    void TearDown() override
    {
        // The observer goes first, so no event can arrive once the pointer is null.
        SetCameraCommandEventObserver(nullptr);
        gRenders = nullptr;
        CameraFeatureTest::TearDown();
    }

    Cubemap& MakeCubemap(TextureFormat format = kTexFormatARGB32)
    {
        // Holding each cubemap through its own pointer keeps returned references valid when the
        // vector grows.
        m_Cubemaps.push_back(std::make_unique<ScopedObject<Cubemap>>());
        Cubemap& cubemap = *m_Cubemaps.back()->object;
        // An ASSERT returns without a value and so cannot be used in a function that returns a
        // reference.
        EXPECT_TRUE(cubemap.InitTexture(16, 16, format, 0, 6, 1));
        return cubemap;
    }

    static inline int* gRenders = nullptr;
    int renders = 0;

private:
    std::vector<std::unique_ptr<ScopedObject<Cubemap>>> m_Cubemaps;
};

// Each set bit of the mask stands for one face: 0x01 gives one render, and 0x3F, binary 111111,
// gives six.
TEST_F(CubeFacesTest, TheFaceMaskPicksTheFacesRendered)
{
    Camera& camera = MakeCamera();
    Cubemap& cubemap = MakeCubemap();
    ASSERT_TRUE(camera.RenderCubeFaces(&cubemap, 0x01, nullptr, nullptr));
    EXPECT_EQ(renders, 1);
    // The counter runs on through the test. Without the reset the second check would see 7.
    renders = 0;
    ASSERT_TRUE(camera.RenderCubeFaces(&cubemap, 0x3F, nullptr, nullptr));
    EXPECT_EQ(renders, 6);
    EXPECT_EQ(TakenTextureCount(), 0u);
}

// A refusal means a false result, a logged message and no render. The full mask is the one
// accepted above, so the texture itself is what gets refused.
TEST_F(CubeFacesTest, TexturesThatCannotTakeTheFacesAreRefused)
{
    Camera& camera = MakeCamera();
    Cubemap& unreadable = MakeCubemap();
    unreadable.SetIsReadable(false);
    Cubemap& halfFloat = MakeCubemap(kTexFormatRGBAHalf);
    RenderTexture& flat = MakeRenderTexture(16, 16);
    const std::pair<Texture*, const char*> cases[] = {
        {&unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&halfFloat, "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {&flat, "Render texture must be a cubemap"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const auto& [texture, message] : cases)
    {
        // A new capture for each case, so a message has to come from its own call.
        LogCapture log;
        EXPECT_FALSE(camera.RenderCubeFaces(texture, 0x3F, nullptr, nullptr)) << message;
        EXPECT_TRUE(log.Contains(message)) << log.Text();
    }
    EXPECT_EQ(renders, 0);
}

// A cube face needs a square 90 degree view, so the camera's own settings have to give way during
// the render. The values chosen here, 50 degrees and 1.5, differ from that and would reveal a
// setting left behind.
TEST_F(CubeFacesTest, TheCamerasSettingsComeBack)
{
    Camera& camera = MakeCamera();
    camera.SetFov(50.0f);
    camera.SetAspect(1.5f);
    camera.SetRenderingPath(kRenderPathDeferredShading);
    RenderTexture& target = MakeRenderTexture(32, 32);
    camera.SetTargetBuffers(&target);
    // Copied before the render, to be compared byte for byte afterwards.
    const Matrix4x4f view = camera.GetViewTransform();
    RenderTexture& cube = MakeRenderTexture(16, 16, 4);

    ASSERT_TRUE(camera.RenderCubeFaces(&cube, 0x3F, nullptr, nullptr));
    EXPECT_EQ(renders, 6);
    EXPECT_EQ(camera.GetFov(), 50.0f);
    EXPECT_EQ(camera.GetAspect(), 1.5f);
    // The value alone is not enough: an aspect set by hand must also still count as explicit.
    EXPECT_FALSE(camera.IsAspectImplicit());
    EXPECT_EQ(camera.GetRenderingPath(), kRenderPathDeferredShading);
    EXPECT_EQ(camera.GetTargetTexture().GetInstanceID(), target.GetInstanceID());
    EXPECT_EQ(std::memcmp(camera.GetViewTransform().m_Data, view.m_Data, sizeof(view.m_Data)), 0);
    EXPECT_EQ(TakenTextureCount(), 0u);
}
} // namespace
