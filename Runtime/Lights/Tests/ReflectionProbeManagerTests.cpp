// The probe manager's tables, default record, scheduling and time-sliced
// updates, rendered on the null device.
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Lights/ReflectionProbeRegistration.h"
#include "Runtime/Lights/Tests/ReflectionProbeTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using ReflectionProbeManagerTest = ReflectionProbeTest;

// A unit cube around the origin, spanning -0.5 to 0.5 on each axis, so a probe placed at the
// origin reaches it.
const AABB kRendererBounds(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
} // namespace

// Checks the fallback record twice, first as the manager starts out and then after a default
// reflection has been set.
TEST_F(ReflectionProbeManagerTest, WithoutCubeProbesEveryRendererGetsTheDefaultRecord)
{
    ReflectionProbeBlend out;
    Probes().SelectReflectionProbes(kRendererBounds, nullptr, kReflectionProbesBlend, out);
    for (const ReflectionProbeSample& slot : out.probes)
    {
        EXPECT_EQ(slot.texture, GetBlackCubeTexture());
        // Infinite extents make the default's box hold any renderer, and a position.w of 0 leaves
        // box projection off.
        EXPECT_TRUE(std::isinf(slot.boxExtents.x) && std::isinf(slot.boxExtents.y) && std::isinf(slot.boxExtents.z));
        EXPECT_EQ(slot.position.w, 0.0f);
    }
    EXPECT_EQ(out.blendFactor, 0.0f);

    // The render settings' reflection and intensity reach both slots.
    ScopedObject<Cubemap> sky;
    // The intensity comes back as hdrDecode.x, which is where the shader-side decode values carry
    // it.
    Probes().SetDefaultReflection(sky.object, 0.5f);
    Probes().SelectReflectionProbes(kRendererBounds, nullptr, kReflectionProbesBlend, out);
    EXPECT_EQ(out.probes[0].texture, sky.object);
    EXPECT_EQ(out.probes[1].texture, sky.object);
    EXPECT_EQ(out.probes[0].hdrDecode.x, 0.5f);
}

// Mixes four probes, of two types and three modes, and checks which table each lands in and what
// its entry holds. MakeProbe lists a probe before the test sets these fields, so the tables must
// be rebuilt before they are read.
TEST_F(ReflectionProbeManagerTest, TablesHoldEachProbeByTypeWithItsBoxAndTexture)
{
    ReflectionProbe& cube = MakeProbe(Vector3f(1, 2, 3));
    // The negative width must not give a negative extent: |-4| / 2 = 2, 2 / 2 = 1 and 6 / 2 = 3.
    cube.boxSize = Vector3f(-4, 2, 6);
    cube.boxOffset = Vector3f(0, 1, 0);
    cube.boxProjection = true;
    cube.importance = 3;
    ReflectionProbe& card = MakeProbe(Vector3f(0, 0, 0));
    card.type = kReflectionProbeCard;
    ReflectionProbe& baked = MakeProbe(Vector3f(0, 0, 0));
    baked.mode = kReflectionProbeBaked;
    ScopedObject<Cubemap> bakedCube;
    baked.bakedTexture = bakedCube.object;
    baked.intensity = 2.0f;
    ReflectionProbe& unknown = MakeProbe(Vector3f(0, 0, 0));
    // A value the manager does not know. The probe must still keep its place in the cube table.
    unknown.mode = ReflectionProbeMode(7);

    // The capture has to exist before the rebuild, which is what logs the message.
    LogCapture log;
    Probes().RebuildProbeData();
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));

    const std::vector<CubeProbeEntry>& cubes = Probes().GetCubeProbes();
    ASSERT_EQ(cubes.size(), 3u);
    EXPECT_EQ(Probes().GetCardProbes().size(), 1u);
    // An index counts within the probe's own table, so the first cube and the only card are both
    // 0, and the card does not use up a number among the cubes.
    EXPECT_EQ(cube.index, 0);
    EXPECT_EQ(card.index, 0);
    EXPECT_EQ(baked.index, 1);
    EXPECT_EQ(unknown.index, 2);
    // Offset in world axes, half the size's magnitude.
    EXPECT_EQ(cubes[0].box.m_Center, Vector3f(1, 3, 3));
    // The box centre is position plus offset, (1, 2, 3) + (0, 1, 0) = (1, 3, 3).
    EXPECT_EQ(cubes[0].box.m_Extent, Vector3f(2, 1, 3));
    // The sample keeps the probe's own position without the offset; w is 1 because box projection
    // is on.
    EXPECT_EQ(cubes[0].sample.position, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(cubes[0].importance, 3);
    // A real-time probe shows black until its first update; so does an unknown mode.
    EXPECT_EQ(cubes[0].sample.texture, GetBlackCubeTexture());
    EXPECT_EQ(cubes[2].sample.texture, GetBlackCubeTexture());
    EXPECT_EQ(cubes[1].sample.texture, bakedCube.object);
    // A probe's intensity reaches hdrDecode.x just as the default reflection's does.
    EXPECT_EQ(cubes[1].sample.hdrDecode.x, 2.0f);
    // A card is sampled as a flat texture, so its placeholder is the 2D black texture and not the
    // black cube.
    EXPECT_EQ(Probes().GetCardProbes()[0].texture, GetBlackTexture());
}

// Sets the anchor against the ordinary choice: the probe at the origin overlaps the bounds and has
// the higher importance, so it would win if the anchor were ignored.
TEST_F(ReflectionProbeManagerTest, AnAnchorHoldingACubeProbeUsesItAloneWithBlendOne)
{
    ReflectionProbe& near = MakeProbe(Vector3f(0, 0, 0));
    ReflectionProbe& anchored = MakeProbe(Vector3f(50, 0, 0));
    near.importance = 5;
    // Carries the importance set above into the table that selection reads.
    Probes().RebuildProbeData();
    ReflectionProbeBlend out;
    Probes().SelectReflectionProbes(kRendererBounds, anchored.transform, kReflectionProbesBlend, out);
    EXPECT_EQ(out.blendFactor, 1.0f);
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(50, 0, 0));

    // An anchor without a probe moves the bounds to its place.
    GameObject* elsewhere = CreateGameObject("Anchor", "Transform", nullptr);
    elsewhere->GetTransform()->SetPosition(Vector3f(0, 0, 0));
    // The bounds passed in lie at x = 50, inside the other probe. Getting the probe at the origin
    // shows that the anchor's position replaced their centre.
    Probes().SelectReflectionProbes(AABB(Vector3f(50, 0, 0), kRendererBounds.m_Extent), elsewhere->GetTransform(),
                                    kReflectionProbesBlend, out);
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(0, 0, 0));
    // This object was created without MakeProbe, so the fixture does not know it and will not
    // destroy it.
    DestroyGameObjectHierarchy(*elsewhere);
}

// One probe goes through each slicing mode and then through the cases that must not add requests:
// already pending, already immediate, and not listed.
TEST_F(ReflectionProbeManagerTest, SchedulingQueuesRequestsByTimeSlicing)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0));
    // One face per frame queues six captures and two finishing steps, 8 in all. All faces at once
    // needs one capture and the same two steps, 3 in all. Without slicing there is a single
    // immediate request and nothing in the queue.
    struct Case
    {
        ReflectionProbeTimeSlicing slicing;
        size_t queued, immediate;
    } cases[] = {
        {kProbeIndividualFaces, 8, 0},
        {kProbeAllFacesAtOnce, 3, 0},
        {kProbeNoTimeSlicing, 0, 1},
    };
    for (const Case& c : cases)
    {
        // Removing the probe and listing it again drops the last case's requests and its pending
        // state. Otherwise the unforced call below would be ignored.
        Probes().RemoveProbe(probe);
        Probes().AddProbe(probe);
        Probes().ScheduleProbeUpdate(probe, c.slicing, nullptr, false);
        EXPECT_EQ(Probes().GetQueuedRequestCount(), c.queued) << c.slicing;
        EXPECT_EQ(Probes().GetImmediateRequestCount(), c.immediate) << c.slicing;
        EXPECT_TRUE(probe.updatePending) << c.slicing;
    }

    // A pending probe scheduled without force keeps everything and the earlier frame.
    probe.lastScheduledFrame = 41;
    // The 41 set by hand is returned unchanged, which shows that no new frame was recorded. The
    // queue is still empty from the last case, whose request was immediate.
    EXPECT_EQ(Probes().ScheduleProbeUpdate(probe, kProbeIndividualFaces, nullptr, false), 41u);
    EXPECT_EQ(Probes().GetQueuedRequestCount(), 0u);
    // Forced, an immediate request is never doubled.
    Probes().ScheduleProbeUpdate(probe, kProbeNoTimeSlicing, nullptr, true);
    EXPECT_EQ(Probes().GetImmediateRequestCount(), 1u);

    // Only listed probes get requests.
    ReflectionProbe unlisted;
    unlisted.mode = kReflectionProbeRealtime;
    Probes().ScheduleProbeUpdate(unlisted, kProbeAllFacesAtOnce, nullptr, false);
    EXPECT_FALSE(unlisted.updatePending);
    EXPECT_EQ(Probes().GetQueuedRequestCount(), 0u);

    // A removed probe leaves no request behind.
    Probes().RemoveProbe(probe);
    // Removal takes away the one immediate request left from above, so nothing still refers to the
    // probe.
    EXPECT_EQ(Probes().GetImmediateRequestCount(), 0u);
}

// Follows a sliced update frame by frame. The texture counts as valid only with the last step, so
// nothing half drawn is ever shown.
TEST_F(ReflectionProbeManagerTest, OneFacePerFrameTakesEightFramesAndPairsArePooled)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0));
    // With this mode UpdateRealtimeProbes schedules the probe itself; the test makes no scheduling
    // call for it.
    probe.refreshMode = kReflectionProbeRefreshEveryFrame;
    probe.timeSlicingMode = kProbeIndividualFaces;
    for (int frame = 1; frame <= 7; ++frame)
    {
        EXPECT_FALSE(Probes().UpdateRealtimeProbes()) << "frame " << frame;
        EXPECT_FALSE(probe.realtimeTextureValid) << "frame " << frame;
    }
    EXPECT_TRUE(Probes().UpdateRealtimeProbes());
    EXPECT_TRUE(probe.realtimeTextureValid);
    EXPECT_FALSE(probe.updatePending);
    // The finished texture replaces the black placeholder in the table without the test asking for
    // a rebuild.
    EXPECT_EQ(Probes().GetCubeProbes()[0].sample.texture, probe.realtimeTexture);
    EXPECT_EQ(Probes().GetRenderTexturePairCount(), 1u);

    // All faces at once: three frames, and the next update reuses the freed pair.
    probe.timeSlicingMode = kProbeAllFacesAtOnce;
    // The first update is finished, so this call schedules a new one and picks up the changed
    // slicing: a capture frame and two more.
    EXPECT_FALSE(Probes().UpdateRealtimeProbes());
    EXPECT_FALSE(Probes().UpdateRealtimeProbes());
    EXPECT_TRUE(Probes().UpdateRealtimeProbes());
    EXPECT_EQ(Probes().GetRenderTexturePairCount(), 1u);
    // Another resolution needs a pair of its own.
    ReflectionProbe& other = MakeProbe(Vector3f(0, 0, 0), 16);
    Probes().ScheduleProbeUpdate(other, kProbeNoTimeSlicing, nullptr, false);
    Probes().ProcessProbeUpdates();
    EXPECT_TRUE(other.realtimeTextureValid);
    // The count goes from 1 to 2 because the pooled pair was made for a resolution of 8 and this
    // probe asks for 16.
    EXPECT_EQ(Probes().GetRenderTexturePairCount(), 2u);
}

// Switching real-time probes off holds requests back but does not discard them.
TEST_F(ReflectionProbeManagerTest, QualityWithoutRealtimeProbesKeepsRequestsWaiting)
{
    quality->realtimeProbes = false;
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0));
    // The level stays at -1 until the first processing call reads the setting; after that, 0
    // stands for off.
    EXPECT_EQ(Probes().GetRealtimeProbesQuality(), -1);
    Probes().ScheduleProbeUpdate(probe, kProbeAllFacesAtOnce, nullptr, false);
    EXPECT_FALSE(Probes().ProcessProbeUpdates());
    EXPECT_EQ(Probes().GetRealtimeProbesQuality(), 0);
    // All three requests are still queued, and no pair was created because no capture began.
    EXPECT_EQ(Probes().GetQueuedRequestCount(), 3u);
    EXPECT_EQ(Probes().GetRenderTexturePairCount(), 0u);
}

// Renders into a texture supplied by the caller. The probe must not take that texture as its own,
// nor stay pending.
TEST_F(ReflectionProbeManagerTest, AnUpdateIntoATargetLeavesTheProbeFreeToScheduleAgain)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0));
    ScopedObject<RenderTexture> target;
    // A cube with the same size as the probe's default resolution of 8.
    target->SetWidth(8);
    target->SetHeight(8);
    target->SetDimension(kTexDimensionCube);
    ASSERT_TRUE(target->Create());
    Probes().ScheduleProbeUpdate(probe, kProbeNoTimeSlicing, target.object, false);
    Probes().ProcessProbeUpdates();
    // The result went to the target, so the probe has no real-time texture of its own.
    EXPECT_EQ(probe.realtimeTexture, nullptr);
    EXPECT_FALSE(probe.updatePending);
    EXPECT_EQ(Probes().ScheduleProbeUpdate(probe, kProbeAllFacesAtOnce, nullptr, false), probe.lastScheduledFrame);
    // Three new requests prove that the call was accepted; a pending probe would have added none.
    EXPECT_EQ(Probes().GetQueuedRequestCount(), 3u);
}

namespace
{
// Filled by the observer below, a free function with no state of its own. The test empties it
// again after use.
std::vector<Texture*> gTexturesSeenWhileRendering;

// Notes what the first cube probe's entry shows at the moment of each camera event. It needs at
// least one listed cube probe.
void RecordFirstProbeTexture(Camera&, CameraRenderEvent)
{
    gTexturesSeenWhileRendering.push_back(GetReflectionProbeManager()->GetCubeProbes()[0].sample.texture);
}
} // namespace

// The first probe is finished beforehand, so its entry holds a real texture. Black seen during the
// second capture then means the entry was swapped for that time, not that it was never filled.
TEST_F(ReflectionProbeManagerTest, WithOneBounceACaptureSeesOtherProbesBlack)
{
    ReflectionProbe& first = MakeProbe(Vector3f(0, 0, 0));
    ReflectionProbe& second = MakeProbe(Vector3f(1, 0, 0));
    Probes().ScheduleProbeUpdate(first, kProbeNoTimeSlicing, nullptr, false);
    Probes().ProcessProbeUpdates();
    ASSERT_TRUE(first.realtimeTextureValid);

    // Installed only around the second capture, so events from the first probe's rendering are not
    // recorded.
    SetCameraCommandEventObserver(&RecordFirstProbeTexture);
    Probes().ScheduleProbeUpdate(second, kProbeNoTimeSlicing, nullptr, false);
    Probes().ProcessProbeUpdates();
    SetCameraCommandEventObserver(nullptr);
    // Without this check the loop would pass even if the observer had never been called.
    ASSERT_FALSE(gTexturesSeenWhileRendering.empty());
    for (Texture* seen : gTexturesSeenWhileRendering)
        EXPECT_EQ(seen, GetBlackCubeTexture());
    gTexturesSeenWhileRendering.clear();
    // Restored once the capture is done.
    EXPECT_EQ(Probes().GetCubeProbes()[0].sample.texture, first.realtimeTexture);
}

namespace
{
// The least a concrete renderer needs: the probe usage is the one input that matters here, and the
// other overrides return zero or do nothing.
class ProbeUsageRenderer final : public BaseRenderer
{
public:
    explicit ProbeUsageRenderer(int usage) : BaseRenderer(kRendererSprite) { m_ReflectionProbeUsage = usage; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int /*index*/) const override { return 0; }
    void UpdateTransformInfo() override {}
    void Render(int /*subsetIndex*/, const VertexChannelBindings& /*channels*/) override {}
};
} // namespace

// Uses no fixture, because here the render settings themselves must create and destroy the
// manager.
TEST(ReflectionProbeServiceTest, TheRenderSettingsBracketTheManagerThatRenderersAsk)
{
    const ProbeUsageRenderer blending(kReflectionProbesBlend), off(kReflectionProbesOff);
    // Each question starts with a fresh record, so a null texture means that the service wrote
    // nothing.
    const auto ask = [](const BaseRenderer& renderer) {
        ReflectionProbeBlend out;
        GetReflectionProbeService().GetRendererReflectionData(renderer, kRendererBounds, out);
        return out.probes[0].texture;
    };
    // The null service leaves the record empty.
    EXPECT_EQ(ask(blending), nullptr);

    // The manager must exist once registration and then the settings' class set-up have run.
    RegisterReflectionProbes();
    RenderSettings::InitializeClass();
    ASSERT_NE(GetReflectionProbeManager(), nullptr);
    ScopedObject<Cubemap> baked;
    {
        // With its default mode, box and placement this probe reaches the bounds and shows its
        // baked texture.
        ReflectionProbe probe;
        probe.bakedTexture = baked.object;
        GetReflectionProbeManager()->AddProbe(probe);
        GetReflectionProbeManager()->RebuildProbeData();
        EXPECT_EQ(ask(blending), baked.object);
        // Usage off gets the default record even under a probe.
        EXPECT_EQ(ask(off), GetReflectionProbeManager()->GetDefaultReflectionTexture());
    }
    // The probe was never removed by hand: its destructor took it off the list at the end of the
    // block.
    EXPECT_TRUE(GetReflectionProbeManager()->GetProbes().empty());
    RenderSettings::CleanupClass();
    EXPECT_EQ(GetReflectionProbeManager(), nullptr);
    // The service is global, so it goes back to the null one for the tests that follow.
    SetReflectionProbeService(nullptr);
}

// Reads the manager through the service that other modules see. The fixture has already created
// the manager, so only the service has to be registered.
TEST_F(ReflectionProbeManagerTest, TheServiceHandsTheDeferredReflectionsTheDefaultAndTheCubeProbes)
{
    RegisterReflectionProbes();
    ReflectionProbeService& service = GetReflectionProbeService();
    ScopedObject<Cubemap> sky, baked;
    Probes().SetDefaultReflection(sky.object, 0.5f);
    EXPECT_EQ(service.GetDefaultReflectionTexture(), sky.object);
    EXPECT_EQ(service.GetDefaultReflectionDecodeValues().x, 0.5f);

    ReflectionProbe& cube = MakeProbe(Vector3f(1, 2, 3));
    cube.mode = kReflectionProbeBaked;
    cube.bakedTexture = baked.object;
    cube.boxSize = Vector3f(-4, 2, 6);
    cube.boxOffset = Vector3f(0, 1, 0);
    cube.blendDistance = 0.25f;
    cube.importance = 3;
    cube.boxProjection = true;
    MakeProbe(Vector3f(0, 0, 0)).type = kReflectionProbeCard;
    dynamic_array<ReflectionProbeVolume> volumes(kMemTempAlloc);
    // The probe's fields were changed after it was listed and the test rebuilds nothing, so this
    // call must deliver current values by itself.
    service.GetReflectionProbes(volumes);
    ASSERT_EQ(volumes.size(), 1u) << "a card's flat texture is no cube to draw";
    const ReflectionProbeVolume& volume = volumes[0];
    // Same sums as for the tables: centre (1, 2, 3) + (0, 1, 0), and half of each size's
    // magnitude.
    EXPECT_EQ(volume.boxCenter, Vector3f(1, 3, 3));
    EXPECT_EQ(volume.boxExtents, Vector3f(2, 1, 3));
    EXPECT_EQ(volume.position, Vector3f(1, 2, 3));
    EXPECT_EQ(volume.blendDistance, 0.25f);
    EXPECT_EQ(volume.importance, 3);
    EXPECT_TRUE(volume.boxProjection);
    EXPECT_EQ(volume.texture, baked.object);

    // The null service: the black cube and no probes.
    SetReflectionProbeService(nullptr);
    EXPECT_EQ(GetReflectionProbeService().GetDefaultReflectionTexture(), GetBlackCubeTexture());
    // Emptied first, or the entry from the real service would still be there and hide what the
    // null one does.
    volumes.clear();
    GetReflectionProbeService().GetReflectionProbes(volumes);
    EXPECT_TRUE(volumes.empty());
}
