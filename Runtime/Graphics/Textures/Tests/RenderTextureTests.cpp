/*
 * Exercises render textures end to end on a recording null device: creation, storage, binding,
 * grabbing, clearing and pooling. The fixture raises the device capabilities, a test sets up
 * textures, and the assertions read back the surfaces, target setups and calls that the device
 * logged. Capabilities, the current device, the active target, the camera source and the quad
 * clear callback are shared state, so tests that replace a device or a callback put it back before
 * they end. Call logs build up over a test, which makes most expected counts running totals. Two
 * small devices override single calls to keep arguments that the null device's own log is not
 * asked for.
 */
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
// A device with render textures in every format, 4-sample masks and a
// separate resolve.
class RenderTextureTest : public testing::Test
{
protected:
    // The capabilities are raised before a test body runs, so a test only switches what it wants
    // to differ. Cube and volume support are not raised here, and the creation failure test
    // depends on both being refused.
    RenderTextureTest()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        caps.hasMultiSample = true;
        caps.hasRenderTextureMipMaps = true;
        caps.hasNativeDepthTexture = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
        // Bit n of a mask stands for n samples: 0x16 has bits 2, 4 and 16 in value, which are bit
        // positions 1, 2 and 4. A request for 8 finds its bit clear and has to fall to 4.
        for (auto& masks : caps.msaaSampleMasks)
            std::fill(std::begin(masks), std::end(masks), 0x16);
        std::fill(std::begin(caps.msaaDepthSampleMasks), std::end(caps.msaaDepthSampleMasks), 0x16);
    }
    // The body runs before m_Device is destroyed, so unbinding still has a device to talk to.
    // Textures local to the test are already gone by then.
    ~RenderTextureTest() override { SetActiveRenderTarget(nullptr, 0, -1, 0); }

    // Picks a colour surface by creation order. Depth surfaces are skipped and do not use up an
    // index, because the counter only advances once the colour test has passed.
    const NullGfxDevice::RecordedSurfaceCreation& ColorCreation(int index = 0)
    {
        int seen = 0;
        for (const auto& creation : m_Device.Device().GetRecordedSurfaceCreations())
            if (creation.color && seen++ == index)
                return creation;
        // Static, because the function returns a reference and this fallback must outlive the
        // call. A wrong index is recorded as a failure while the caller goes on comparing against
        // zeroed fields.
        static NullGfxDevice::RecordedSurfaceCreation none{};
        ADD_FAILURE() << "no colour surface " << index;
        return none;
    }

    RecordingDeviceScope m_Device;
};

TEST_F(RenderTextureTest, CreationSettlesSizeSamplesAndMips)
{
    {
        ScopedObject<RenderTexture> texture;
        // Samples and mips are requested together on purpose, since creation has to drop one of
        // them: the multisampled surface wins and the mip flag must be absent.
        texture->SetAntiAliasing(8);
        texture->SetMipMap(true);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(ColorCreation().samples, 4) << "8 samples fall to the 4 the masks allow";
        EXPECT_EQ(ColorCreation().flags & 2u, 0u) << "multisampled textures get no mip chain";
        EXPECT_EQ(ColorCreation().flags & 128u, 128u);
        ASSERT_NE(texture->GetResolvedSurface(), nullptr);
        // The multisampled surface is created first and the resolve surface second. The second one
        // carries the texture's ID, so sampling the texture reads resolved pixels.
        EXPECT_EQ(uint32_t(ColorCreation(1).texture), texture->GetTextureID());
        EXPECT_EQ(ColorCreation(1).flags & 512u, 512u);
    }
    m_Device.Device().ClearRecordedCalls();
    {
        // An oversized request can end in two ways. 4096x4096 is brought down to the 2048 limit
        // and still succeeds without a message, while 3000x200 is refused with an error and stays
        // uncreated.
        GetGraphicsCaps().maxRenderTextureSize = 2048;
        ScopedObject<RenderTexture> large;
        large->SetWidth(4096);
        large->SetHeight(4096);
        LogCapture log;
        ASSERT_TRUE(large->Create());
        EXPECT_EQ(large->GetWidth(), 2048);
        // Checked before the second texture is created, so the error found later in the same
        // capture can only come from that one.
        EXPECT_EQ(log.Text(), "");
        ScopedObject<RenderTexture> odd;
        odd->SetWidth(3000);
        odd->SetHeight(200);
        EXPECT_FALSE(odd->Create());
        EXPECT_TRUE(log.Contains("RenderTexture.Create failed: requested size is too large."));
        EXPECT_FALSE(odd->IsCreated());
    }
}

TEST_F(RenderTextureTest, KeepsTheTextureDefaultsForItsDeviceSizeAndID)
{
    ScopedObject<RenderTexture> texture;
    // Neither side is a power of two. Padding would show up as 512x32, so equal GL and logical
    // sizes prove that the surface is made exactly as asked.
    texture->SetWidth(300);
    texture->SetHeight(17);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetGLWidth(), texture->GetWidth());
    EXPECT_EQ(texture->GetGLHeight(), 17);
    EXPECT_EQ(texture->GetNativeSizeTextureID(), texture->GetTextureID());
    EXPECT_FALSE(texture->CanUseNonPowerOfTwoSize());
}

TEST_F(RenderTextureTest, CreationFailuresAreReportedInOrder)
{
    struct Case
    {
        int width, height, dimension;
        const char* message;
    };
    // Each row shows which check comes first. A 0x256 cube also breaks the square rule but is
    // reported for its size; 256x128 is reported for its shape although this device has no cube
    // maps at all. Support is only questioned once size and shape are valid.
    const Case cases[] = {
        {0, 256, 4, "width & height must be larger than 0"},
        {256, 128, 4, "cube maps must be power of two and width must match height"},
        {64, 64, 4, "cubemap not supported."},
        {64, 64, 3, "volume texture not supported."},
    };
    for (const Case& c : cases)
    {
        ScopedObject<RenderTexture> texture;
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        LogCapture log;
        EXPECT_FALSE(texture->Create()) << c.message;
        EXPECT_TRUE(log.Contains(std::string("RenderTexture.Create failed: ") + c.message)) << log.Text();
        // Memory is counted for successful creation only. A failed attempt that added its size
        // would leave the counter too high, as there is nothing to release later.
        EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, 0);
    }
}

TEST_F(RenderTextureTest, SettersFreezeOnceCreatedAndMemoryIsCounted)
{
    ScopedObject<RenderTexture> texture;
    // The size is computed from the settings before any surface exists: 256 * 256 * 4 = 262144
    // bytes for colour and the same again for depth.
    EXPECT_EQ(texture->GetMemorySize(), 524288u) << "256x256 colour format 0 with depth format 2";
    texture->SetMipMap(true);
    // The mip chain adds a third of the base level: 262144 / 3 rounds down to 87381, one byte more
    // than the levels from 128x128 to 1x1 really add up to. Depth has no mips and stays at 262144.
    EXPECT_EQ(texture->GetMemorySize(), 262144u + 87381u + 262144u);
    LogCapture log;
    // The default depth buffer is still set, so switching to manual mips is refused and the old
    // value stays, rather than the depth buffer being dropped.
    texture->SetGenerateMips(false);
    EXPECT_TRUE(log.Contains("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    EXPECT_TRUE(texture->GetGenerateMips());
    texture->SetSRGB(true);
    EXPECT_FALSE(texture->GetSRGB()) << "gamma colour space stores false";

    ASSERT_TRUE(texture->Create());
    // What creation adds to the frame statistics is the same figure GetMemorySize reports, and the
    // release further down brings the counter back to exactly 0.
    EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, int64_t(texture->GetMemorySize()));
    log.Clear();
    texture->SetWidth(64);
    texture->SetAntiAliasing(3);
    texture->SetDepthFormat(5);
    EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    EXPECT_TRUE(log.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    // The value is validated before the created state is looked at: 3 is rejected as invalid, so
    // the message about an existing texture never appears.
    EXPECT_FALSE(log.Contains("Setting anti-aliasing of already created"));
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(texture->GetWidth(), 256);
    texture->Release();
    EXPECT_EQ(m_Device.Device().GetFrameStats().renderTextureBytes, 0);
    // The freeze lasts only while the surfaces exist, so the setter that was refused above is
    // accepted after Release.
    texture->SetWidth(64);
    EXPECT_EQ(texture->GetWidth(), 64);
}

// The stored form: the name, five ints with the depth format before the
// colour format, three bools padded to 4 bytes, then the sampler settings.
TEST_F(RenderTextureTest, StoredFormIsFiveIntsThreeBoolsAndTheSettings)
{
    // The values are little-endian and add up to 44 bytes. Depth format 1 and colour format 2
    // differ so that swapping the two fields would be noticed, and 0x3F000000 is the float 0.5.
    const std::vector<uint8_t> bytes = {
        0,  0, 0, 0,                                         // m_Name ""
        64, 0, 0, 0, 32, 0, 0, 0, 2, 0, 0, 0,                // width, height, anti-aliasing
        1,  0, 0, 0, 2,  0, 0, 0,                            // depth format, colour format
        1,  0, 1, 0,                                         // mip map, generate mips, sRGB, padding
        1,  0, 0, 0, 3,  0, 0, 0, 0, 0, 0, 0x3F, 1, 0, 0, 0, // filter, aniso, mip bias 0.5, wrap
    };
    ScopedObject<RenderTexture> texture;
    // The count returned must equal the input length. A missing field or missing padding would
    // leave bytes unread or shift the sampler settings.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *texture), bytes.size());
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 32);
    EXPECT_EQ(texture->GetAntiAliasing(), 2);
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_EQ(texture->GetColorFormat(), 2);
    EXPECT_TRUE(texture->GetMipMap());
    // Loading does not apply the setters' rules. Manual mips next to a depth buffer, and sRGB in
    // gamma space, are both refused by the setters but kept when read.
    EXPECT_FALSE(texture->GetGenerateMips());
    EXPECT_TRUE(texture->GetSRGB());
    EXPECT_EQ(texture->GetSettings().m_Aniso, 3);
    EXPECT_EQ(texture->GetSettings().m_MipBias, 0.5f);
    // Writing the loaded object must give back the same bytes, which ties the write order and the
    // padding to the read order.
    EXPECT_EQ(WriteObjectToBytes(*texture), bytes);
}

TEST_F(RenderTextureTest, TheTextureRegistryAnswersTheColorFormatOfRenderTexturesOnly)
{
    // Creation registers the texture's ID; the device reads the format of a
    // texture bound for random writes through the registry's base class.
    ScopedObject<RenderTexture> renderTexture;
    renderTexture->SetColorFormat(2);
    ASSERT_TRUE(renderTexture->Create());
    ScopedObject<Texture2D> picture;
    const Texture* registered = Texture::FindTextureByID(renderTexture->GetTextureID());
    ASSERT_EQ(registered, renderTexture.object);
    EXPECT_EQ(registered->GetRenderTextureColorFormat(), 2);
    // The call goes through the base class, as the device would make it. An ordinary texture
    // answers -1, which tells it apart from a render texture whose format is 0.
    EXPECT_EQ(static_cast<const Texture&>(*picture).GetRenderTextureColorFormat(), -1);
}

TEST_F(RenderTextureTest, DepthTexturesGetADepthBufferAndACarryingDepthSurface)
{
    ScopedObject<RenderTexture> texture;
    // Colour format 1 makes this a depth texture, which cannot do without a depth buffer, so depth
    // format 0 is raised to 1 during creation.
    texture->SetColorFormat(1);
    texture->SetDepthFormat(0);
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Contains("requested without a depth buffer. Changing to a 16 bit depth buffer."));
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_EQ(ColorCreation().flags & 64u, 64u) << "the colour surface is a placeholder";
    // For a depth texture the roles are swapped: the main texture ID sits on the depth surface, so
    // sampling the texture reads depth.
    EXPECT_EQ(uint32_t(texture->GetDepthSurface()->textureID), texture->GetTextureID());

    // A colour texture's depth buffer is sampled under the second ID only
    // where the device samples depth-stencil buffers.
    for (const bool sampled : {false, true})
    {
        // The capability is read at creation, so each round needs a new texture. When it is off,
        // the depth surface has texture ID 0 and the secondary ID is not registered.
        GetGraphicsCaps().hasStencilInDepthTexture = sampled;
        ScopedObject<RenderTexture> color;
        ASSERT_TRUE(color->Create());
        EXPECT_EQ(color->IsDepthTexture(), sampled);
        EXPECT_EQ(uint32_t(color->GetDepthSurface()->textureID), sampled ? color->GetSecondaryTextureID() : 0u);
        EXPECT_EQ(Texture::FindTextureByID(color->GetSecondaryTextureID()), sampled ? color.object : nullptr);
    }
}

TEST_F(RenderTextureTest, ActiveTargetsResolveWhatStopsBeingRendered)
{
    ScopedObject<RenderTexture> multisampled;
    multisampled->SetAntiAliasing(4);
    // The texture was never created explicitly; binding creates it on demand.
    ASSERT_TRUE(SetActiveRenderTarget(multisampled.object, 0, -1, 0));
    EXPECT_EQ(GetActiveRenderTexture(), multisampled.object);
    // Counts every resolve since the device log began, so the expected values 0, 1 and 2 are
    // running totals.
    auto resolves = [&] {
        const auto& calls = m_Device.Device().GetRecordedCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const auto& call) { return std::string(call.operation) == "ResolveColorSurface"; });
    };
    SetActiveRenderTarget(multisampled.object, 0, -1, 0);
    EXPECT_EQ(resolves(), 0) << "staying bound without flag 8 resolves nothing";
    // Binding the same texture again while giving up its contents counts as the end of the
    // previous rendering, so that rendering is resolved even though the target does not change.
    SetActiveRenderTarget(multisampled.object, 0, -1, kRTDontLoadColor | kRTDontLoadDepth);
    EXPECT_EQ(resolves(), 1);
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    EXPECT_EQ(resolves(), 2);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);

    ScopedObject<RenderTexture> mipmapped;
    mipmapped->SetMipMap(true);
    // A 256x256 texture has levels 0 to 8, and 256 >> 8 = 1, so any higher level is lowered to the
    // last one instead of failing.
    ASSERT_TRUE(SetActiveRenderTarget(mipmapped.object, 20, -1, 0));
    EXPECT_EQ(m_Device.Device().GetViewport().width, 1) << "level 20 is lowered to 8, which is 1x1";

    LogCapture log;
    // Releasing the active texture is reported but still carried out. The binding is dropped with
    // it, so the active target never refers to released surfaces.
    mipmapped->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}

TEST_F(RenderTextureTest, TexturesThatCannotBeBoundLeaveTheBackBufferBound)
{
    NullGfxDevice& device = m_Device.Device();
    ScopedObject<RenderTexture> bound;
    ScopedObject<RenderTexture> impossible;
    impossible->SetWidth(0);
    // Two reasons lead to the same fallback. In the first round creation fails on the zero width;
    // in the second a valid texture is turned down because the device cannot render to textures.
    for (const bool enabled : {true, false})
    {
        // A texture is bound again in each round, so finding the back buffer afterwards proves a
        // real change. Render to texture must be on at this point, which is why the loop ends by
        // switching it back on.
        ASSERT_TRUE(SetActiveRenderTarget(bound.object, 0, -1, 0));
        GetGraphicsCaps().hasRenderToTexture = enabled;
        LogCapture log;
        // The fallback still returns true, because a usable target, the back buffer, is bound.
        // Compare the volume below, which returns false and changes nothing.
        EXPECT_TRUE(SetActiveRenderTarget(enabled ? impossible.object : bound.object, 0, -1, 0));
        EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "enabled " << enabled;
        EXPECT_EQ(device.GetLastRenderTargetSetup().color[0], device.GetBackBufferColorSurface());
        EXPECT_EQ(device.GetLastRenderTargetSetup().depth, device.GetBackBufferDepthSurface());
        EXPECT_EQ(log.Contains("width & height must be larger than 0"), enabled) << "creation says why";
        GetGraphicsCaps().hasRenderToTexture = true;
    }

    ScopedObject<RenderTexture> volume;
    volume->SetDimension(3);
    // Volume support is switched on so that the refusal comes from binding a volume and not from a
    // missing capability.
    GetGraphicsCaps().has3DTexture = GetGraphicsCaps().hasRenderTo3DTexture = true;
    ASSERT_TRUE(SetActiveRenderTarget(bound.object, 0, -1, 0));
    LogCapture log;
    EXPECT_FALSE(SetActiveRenderTarget(volume.object, 0, -1, 0));
    EXPECT_FALSE(SetActiveRenderTarget(volume.object, 0, -1, 0));
    EXPECT_EQ(GetActiveRenderTexture(), bound.object) << "a refused volume keeps the previous target";
    // Two refused attempts give one message, so a caller that tries again each frame does not
    // flood the log.
    EXPECT_EQ(log.Count("3D RenderTexture cannot be set as active render target"), 1);
}

TEST_F(RenderTextureTest, BindingHandsOverPendingActionsForOneBindingOnly)
{
    ScopedObject<RenderTexture> first;
    ScopedObject<RenderTexture> second;
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    NullGfxDevice& device = m_Device.Device();
    RenderSurfaceBase* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderSurfaceBase* depth = first->GetDepthSurface();
    // The flags stand for colour and depth, in that order. Discarding only marks the surface; the
    // mark takes effect when the surface is next bound.
    DiscardContents(second.object, true, false);
    // The store action is set on the surface directly, so this binding carries one pending load
    // and one pending store on different surfaces.
    depth->pendingStoreAction = kStoreActionDontCare;

    SetRenderTargets(device, 2, colors, depth, 0, -1, 0);
    const RenderTargetSetup& setup = device.GetLastRenderTargetSetup();
    EXPECT_EQ(setup.colorCount, 2);
    EXPECT_EQ(setup.color[0], colors[0]);
    EXPECT_EQ(setup.color[1], colors[1]);
    EXPECT_EQ(setup.depth, depth);
    EXPECT_EQ(device.GetActiveRenderColorSurface(1), colors[1]);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(setup.colorLoadAction[0], kLoadActionLoad);
    EXPECT_EQ(setup.colorLoadAction[1], kLoadActionDontCare);
    EXPECT_EQ(setup.depthStoreAction, kStoreActionDontCare);
    // Binding takes the pending actions and resets them to 0. If one were left behind, the next
    // binding would throw away contents it is meant to keep.
    for (const RenderSurfaceBase* surface : {colors[0], colors[1], depth})
    {
        EXPECT_EQ(surface->pendingLoadAction, 0);
        EXPECT_EQ(surface->pendingStoreAction, 0);
    }
    // The same binding again now gets the defaults, load and store, which shows that the actions
    // were used up the first time.
    SetRenderTargets(device, 2, colors, depth, 0, -1, 0);
    EXPECT_EQ(device.GetLastRenderTargetSetup().colorLoadAction[1], kLoadActionLoad);
    EXPECT_EQ(device.GetLastRenderTargetSetup().depthStoreAction, kStoreActionStore);

    // Target changes take the pending actions the same way; flag 4 overrides
    // the colour load action.
    DiscardContents(first.object, false, true);
    ASSERT_TRUE(SetActiveRenderTarget(first.object, 0, -1, 0));
    EXPECT_EQ(device.GetLastRenderTargetSetup().depthLoadAction, kLoadActionDontCare);
    // The flag covers colour only and this one call. Depth returns to loading because its pending
    // discard was used by the binding before.
    ASSERT_TRUE(SetActiveRenderTarget(first.object, 0, -1, kRTDontLoadColor));
    EXPECT_EQ(device.GetLastRenderTargetSetup().depthLoadAction, kLoadActionLoad);
    EXPECT_EQ(device.GetLastRenderTargetSetup().colorLoadAction[0], kLoadActionDontCare);
}

// Keeps the surfaces and rectangle of each grab.
class GrabRecordingDevice final : public NullGfxDevice
{
public:
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) override
    {
        grabs.push_back({color, depth, rect});
        // The base call is kept so that the null device's own handling of a grab still takes
        // place.
        NullGfxDevice::GrabIntoRenderTexture(color, depth, rect);
    }

    struct Grab
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        RectInt rect;
    };
    std::vector<Grab> grabs;
};

// A grab creates the texture, drops the part left of and below the origin,
// keeps within the texture, copies into the resolved surface of a
// multisampled texture and counts as a change of render target.
TEST_F(RenderTextureTest, GrabPixelsClipsToTheOriginAndTheTexture)
{
    GrabRecordingDevice device;
    // The inner block makes the textures go away while the device that created their surfaces is
    // still current. Only then is the fixture's device put back.
    SetGfxDevice(&device);
    {
        ScopedObject<RenderTexture> texture;
        texture->SetWidth(64);
        texture->SetHeight(64);
        const int switches = device.GetFrameStats().counters.renderTargetSwitches;
        // Starting at -10 cuts 10 columns off: x becomes 0 and the width 90, which is then limited
        // to 64. The height of 100 is limited to 64 and not to 59, because the limit is the
        // texture's size whatever y is.
        GrabPixels(*texture, -10, 5, 100, 100);
        ASSERT_EQ(device.grabs.size(), 1u);
        EXPECT_TRUE(texture->IsCreated());
        EXPECT_EQ(device.grabs[0].color, texture->GetColorSurface());
        EXPECT_EQ(device.grabs[0].depth, texture->GetDepthSurface());
        const RectInt& rect = device.grabs[0].rect;
        EXPECT_EQ((std::vector<int>{rect.x, rect.y, rect.width, rect.height}), (std::vector<int>{0, 5, 64, 64}));
        EXPECT_EQ(device.GetFrameStats().counters.renderTargetSwitches, switches + 1);

        ScopedObject<RenderTexture> multisampled;
        multisampled->SetAntiAliasing(4);
        GrabPixels(*multisampled, 0, 0, 8, 8);
        ASSERT_EQ(device.grabs.size(), 2u);
        ASSERT_NE(multisampled->GetResolvedSurface(), nullptr);
        EXPECT_EQ(device.grabs[1].color, multisampled->GetResolvedSurface());
    }
    SetGfxDevice(&m_Device.Device());
}

TEST_F(RenderTextureTest, TexelHeightSignFollowsWhetherTheTextureWasRenderedOrCopied)
{
    ScopedObject<RenderTexture> texture;
    texture->SetHeight(64);
    const float texelHeight = 1.0f / 64.0f;
    SetTexelSizeYSign(*texture, false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -texelHeight) << "a copy of a flipped target";
    // The sign is set, not toggled. A second copy in a row must not turn the value positive again.
    SetTexelSizeYSign(*texture, false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -texelHeight) << "the magnitude stays";
    SetTexelSizeYSign(*texture, true);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), texelHeight);

    // With OpenGL coordinates the second argument no longer matters, so even a copy gets a
    // positive texel height.
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    SetTexelSizeYSign(*texture, false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), texelHeight) << "render textures are never flipped";
}

// A camera that renders 100.4 x 50.6 pixels, at most one grab at a time.
class GrabTestCamera final : public GrabPassCameraSource
{
public:
    // The description is filled in even when there is no camera, and only the return value says
    // whether it counts. The grab rectangle is fixed, so emptying pixelRect alone is enough to
    // make a grab fail.
    bool GetRenderingCamera(GrabPassCamera& camera) override
    {
        camera.pixelRect = pixelRect;
        camera.hdr = hdr;
        camera.grabRect = RectInt{0, 0, 100, 51};
        return rendering;
    }
    Rectf pixelRect = Rectf(0, 0, 100.4f, 50.6f);
    bool rendering = true;
    bool hdr = false;
};

TEST_F(RenderTextureTest, GrabsCopyTheCameraOncePerNameUntilReleased)
{
    // Remembers whether a pool was already there, so that the end of the test destroys only one it
    // made itself.
    const bool hadPool = GetRenderBufferManager() != nullptr;
    CreateRenderBufferManager();
    RenderBufferManager& pool = *GetRenderBufferManager();
    GrabTestCamera camera;
    // The source is a pointer to a local object and must be reset to null before the test returns.
    SetGrabPassCameraSource(&camera);
    NullGfxDevice& device = m_Device.Device();
    auto grabbedWidths = [&] {
        std::vector<int64_t> widths;
        for (const auto& call : device.GetRecordedCalls())
            if (std::string(call.operation) == "GrabIntoRenderTexture")
                widths.push_back(call.value);
        return widths;
    };

    // An ID of -1 means the grab has no name. The texture size is the camera's 100.4 x 50.6
    // rounded to the nearest pixel, 100 x 51.
    RenderTexture* unnamed = GrabIntoPassTexture(-1);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetName(), "GrabPass Temp");
    EXPECT_EQ(unnamed->GetWidth(), 100);
    EXPECT_EQ(unnamed->GetHeight(), 51);
    EXPECT_EQ(unnamed->GetColorFormat(), device.GetDefaultRenderTextureFormat());
    EXPECT_EQ(unnamed->GetSettings().m_FilterMode, 1);
    EXPECT_LT(unnamed->GetTexelSizeY(), 0.0f) << "a copy of a flipped target";
    GrabIntoPassTexture(-1);
    EXPECT_EQ(grabbedWidths().size(), 2u) << "unnamed grabs copy every time";
    EXPECT_EQ(pool.m_TakenTextures.size(), 1u) << "the previous unnamed texture went back to the pool";

    const int32_t name = 42;
    RenderTexture* named = GrabIntoPassTexture(name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(GrabIntoPassTexture(name), named);
    EXPECT_EQ(grabbedWidths().size(), 3u) << "a name is grabbed once";

    // Rendering into a texture, the grab takes the texture's size.
    ScopedObject<RenderTexture> target;
    target->SetWidth(512);
    target->SetHeight(256);
    // With a texture bound, its 512x256 replaces the camera's size, while the HDR choice still
    // comes from the camera.
    ASSERT_TRUE(SetActiveRenderTarget(target.object, 0, -1, 0));
    camera.hdr = true;
    RenderTexture* sized = GrabIntoPassTexture(7);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->GetWidth(), 512);
    EXPECT_EQ(sized->GetHeight(), 256);
    EXPECT_EQ(sized->GetColorFormat(), device.GetDefaultHDRRenderTextureFormat());
    SetActiveRenderTarget(nullptr, 0, -1, 0);

    ReleaseGrabTextures();
    EXPECT_TRUE(pool.m_TakenTextures.empty());
    GrabIntoPassTexture(name);
    // The five grabs are two unnamed ones, one for name 42, one for name 7, and this repeat of 42
    // after the release.
    EXPECT_EQ(grabbedWidths().size(), 5u) << "after the release a name grabs again";
    ReleaseGrabTextures();

    // A name whose texture could not be made (an empty camera) gets one at
    // its next grab, grabbed into it, and keeps it: the shaders never read a
    // texture that holds no grab, and the name takes one texture only.
    camera.pixelRect = Rectf(0, 0, 0, 0);
    // A failed grab must not mark the name as done. Otherwise the next call would find the name
    // taken and never copy anything.
    EXPECT_EQ(GrabIntoPassTexture(name), nullptr);
    camera.pixelRect = Rectf(0, 0, 100.4f, 50.6f);
    RenderTexture* late = GrabIntoPassTexture(name);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(grabbedWidths().size(), 6u);
    EXPECT_EQ(GrabIntoPassTexture(name), late);
    EXPECT_EQ(grabbedWidths().size(), 6u);
    // Only one texture is taken although the name was asked for three times, so the failed attempt
    // left nothing behind in the pool.
    EXPECT_EQ(pool.m_TakenTextures.size(), 1u);
    ReleaseGrabTextures();

    camera.rendering = false;
    EXPECT_EQ(GrabIntoPassTexture(-1), nullptr) << "no camera, no grab";
    SetGrabPassCameraSource(nullptr);
    pool.Cleanup();
    if (!hadPool)
        DestroyRenderBufferManager();
}

// Keeps the texture coordinate given with each immediate vertex.
class ImmediateRecordingDevice final : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings*) override { began = topology; }
    // The coordinate is current state, as in immediate mode: it stays in force until changed, and
    // each vertex takes a copy of it.
    void ImmediateTexCoordAll(float x, float y, float) override { texCoord = {x, y}; }
    void ImmediateVertex(float x, float y, float z) override
    {
        vertices.push_back({x, y, z, texCoord[0], texCoord[1]});
    }
    void ImmediateEnd() override { ++ended; }

    // Starts as triangles so that a missing begin call shows up when the test expects quads.
    GfxPrimitiveType began = kPrimitiveTriangles;
    std::array<float, 2> texCoord = {};
    std::vector<std::array<float, 5>> vertices;
    int ended = 0;
};

TEST(DrawQuadWithTexCoordsTest, CoversTheUnitSquareWithVFlippedOnRequest)
{
    using Vertex = std::array<float, 5>;
    for (const bool flip : {false, true})
    {
        ImmediateRecordingDevice device;
        DrawQuadWithTexCoords(device, nullptr, flip, 0.5f, 0.75f);
        // Flipping swaps the v values of the two edges and leaves positions and u alone. With a v
        // extent of 0.75, the top edge goes from 0.75 to 0 and the bottom edge from 0 to 0.75.
        const float top = flip ? 0.0f : 0.75f;
        const float bottom = flip ? 0.75f : 0.0f;
        // The corners run from bottom left to top left, top right and bottom right, so the order
        // is checked along with the values.
        const std::vector<Vertex> expected = {
            {0, 0, 0.1f, 0, bottom}, {0, 1, 0.1f, 0, top}, {1, 1, 0.1f, 0.5f, top}, {1, 0, 0.1f, 0.5f, bottom}};
        EXPECT_EQ(device.began, kPrimitiveQuads);
        EXPECT_EQ(device.vertices, expected) << flip;
        EXPECT_EQ(device.ended, 1);
    }
}

// The flags each quad clear was asked for; whether the clear shader exists.
std::vector<uint32_t> gQuadClears;
// These are globals because the clear callback is a plain function pointer and cannot carry state
// of its own.
bool gQuadClearShaderPresent = true;

// Returning false tells the caller that no quad was drawn, which sends the clear to the scissored
// device path. Nothing is recorded in that case.
bool RecordQuadClear(uint32_t clearFlags, const float*)
{
    if (!gQuadClearShaderPresent)
        return false;
    gQuadClears.push_back(clearFlags);
    return true;
}

TEST_F(RenderTextureTest, PartialViewportsAreClearedWithAQuadOrWithoutTheShaderThroughAScissor)
{
    // Stands for a device whose clear ignores the viewport. On such a device a direct clear of a
    // partial viewport would wipe the whole target.
    GetGraphicsCaps().clearUsesViewport = false;
    SetClearWithQuadFunction(&RecordQuadClear);
    gQuadClears.clear();
    ScopedObject<RenderTexture> texture;
    texture->SetWidth(64);
    texture->SetHeight(64);
    ASSERT_TRUE(SetActiveRenderTarget(texture.object, 0, -1, 0));
    NullGfxDevice& device = m_Device.Device();
    const auto clears = [&device] {
        const auto& calls = device.GetRecordedCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const auto& call) { return std::string(call.operation) == "Clear"; });
    };
    const float color[4] = {};
    // An unusual scissor is set first, so its width of 3 afterwards shows that the direct path did
    // not touch it.
    device.SetScissorRect(RectInt{1, 2, 3, 4});
    GraphicsClear(7, color, 1.0f, 0);
    EXPECT_EQ(clears(), 1) << "a full-target viewport clears on the device";
    EXPECT_TRUE(gQuadClears.empty());
    EXPECT_EQ(device.GetScissorRect().width, 3) << "and leaves the scissor alone";

    device.DisableScissor();
    // 32 of the 64 columns are covered, so the viewport is no longer the full target and the quad
    // path is chosen.
    device.SetViewport(RectInt{0, 0, 32, 64});
    GraphicsClear(1, color, 1.0f, 0);
    EXPECT_EQ(gQuadClears, std::vector<uint32_t>{1}) << "half the target is cleared by one quad";
    EXPECT_EQ(clears(), 1);
    EXPECT_FALSE(device.IsScissorEnabled());

    gQuadClearShaderPresent = false;
    GraphicsClear(1, color, 1.0f, 0);
    EXPECT_EQ(clears(), 2) << "without the clear shader, a scissored device clear";
    EXPECT_FALSE(device.IsScissorEnabled()) << "the scissor is put back";
    // The shader is made available again before the next case, so an unchanged quad count there
    // means the quad path was not tried, not that it failed.
    gQuadClearShaderPresent = true;

    GetGraphicsCaps().clearUsesViewport = true;
    GraphicsClear(1, color, 1.0f, 0);
    EXPECT_EQ(clears(), 3) << "a device whose clears keep to the viewport always clears directly";
    EXPECT_EQ(gQuadClears.size(), 1u);
    SetClearWithQuadFunction(nullptr);

    // A clear is timed into the frame's render time.
    GfxDeviceStats& stats = device.GetFrameStats();
    // A negative start time marks that nothing has been timed yet. One clear must both set it and
    // close its own timing.
    stats.frameStartTime = -1.0;
    GraphicsClear(1, color, 1.0f, 0);
    EXPECT_GE(stats.frameStartTime, 0.0);
    EXPECT_FALSE(stats.isTiming);
}

TEST_F(RenderTextureTest, ThePoolReusesNamesAndCollectsOldTextures)
{
    RenderBufferManager pool;
    // The last two arguments are the viewport size, used only when a requested size is relative.
    // Here the size is given outright, so they can be 0.
    RenderTexture* first = pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 1, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    EXPECT_TRUE(first->IsCreated());
    RenderTexture* second = pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 1, 0, 0);
    // The first buffer is still taken, so an identical request has to create another, with the
    // next number in its name.
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->GetName(), "TempBuffer 2 256x256");
    // A sample count of 3 is not valid, and the cube request after it is not square. Both give
    // null rather than a corrected texture.
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 0, 0, 0, 0, 3, 0, 0), nullptr);
    EXPECT_EQ(pool.GetTempBuffer(128, 64, 0, 0, RenderBufferManager::kCube, 0, 1, 0, 0), nullptr);
    // A negative size divides the viewport: 1024 / 2 = 512 and 768 / 2 = 384.
    RenderTexture* relative = pool.GetTempBuffer(-2, -2, 0, 0, 0, 0, 1, 1024, 768);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->GetWidth(), 512);
    EXPECT_EQ(relative->GetHeight(), 384);
    // In the second pair the valid width of 256 is given up as well, because a single zero side is
    // enough to switch both to the viewport.
    for (const auto& [width, height] : {std::pair{0, 0}, {256, 0}})
    {
        RenderTexture* full = pool.GetTempBuffer(width, height, 0, 0, 0, 0, 1, 1024, 768);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->GetWidth(), 1024) << "a size below 1 takes both from the viewport";
        EXPECT_EQ(full->GetHeight(), 768);
    }
    EXPECT_EQ(pool.GetTempBuffer(0, 64, 0, 0, 0, 0, 1, 0, 0), nullptr) << "no camera, no size";

    // Collections act as the frame clock. Running ten of them first makes the release happen at a
    // frame other than 0, so its age has to be measured from the release.
    for (int frame = 0; frame < 10; ++frame)
        pool.GarbageCollect(15);
    pool.ReleaseTempBuffer(first);
    LogCapture log;
    pool.ReleaseTempBuffer(first);
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    // Released in frame 10 (after ten collections): it survives up to the
    // collection that ends frame 25.
    const InstanceID firstID = first->GetInstanceID();
    for (int frame = 10; frame < 25; ++frame)
        pool.GarbageCollect(15);
    // The texture is looked up by instance ID because the raw pointer must not be used once the
    // pool has destroyed the object. An age of exactly 15 is still kept; the next collection
    // removes it.
    EXPECT_NE(PPtr<RenderTexture>(firstID).operator RenderTexture*(), nullptr);
    pool.GarbageCollect(15);
    EXPECT_EQ(PPtr<RenderTexture>(firstID).operator RenderTexture*(), nullptr);
    EXPECT_TRUE(pool.m_FreeTextures.empty());

    pool.ReleaseTempBuffer(second);
    // The request differs from the original only in its read/write mode, and the very same object
    // comes back, so that mode is left out of the match in gamma space.
    EXPECT_EQ(pool.GetTempBuffer(256, 256, 0, 0, 0, 1, 1, 0, 0), second) << "read/write mode does not matter in gamma";
    pool.ReleaseTempBuffer(second);
    pool.GarbageCollect(0);
    EXPECT_TRUE(pool.m_FreeTextures.empty()) << "a collection with 0 destroys every free texture";
    // The relative and viewport-sized buffers were never released, so this shows that cleanup also
    // empties the list of taken textures.
    pool.Cleanup();
    EXPECT_TRUE(pool.m_TakenTextures.empty());
}
} // namespace
