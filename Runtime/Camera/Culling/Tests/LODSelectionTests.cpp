#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
float FadeTag(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A perspective camera of 90 degrees at the origin: s = 2 x tan(45) = 2, so
// the scaled distance is twice the distance (LOD bias 1).
SceneCullInputs PerspectiveAtOrigin()
{
    SceneCullInputs parameters;
    parameters.fieldOfView = 90.0f;
    return parameters;
}

// Three levels ending at scaled distances 10, 20 and 40, level 0 fading over
// a band of 4 before its end.
LODGroupRecord ThreeLevelGroup(const Vector3f& point)
{
    LODGroupRecord group;
    group.referencePoint = point;
    group.cullThreshold = 1e6f;
    group.levelCount = 3;
    group.levelEnds[0] = 10.0f;
    group.levelEnds[1] = 20.0f;
    group.levelEnds[2] = 40.0f;
    group.levelFades[0] = 4.0f;
    return group;
}

class LODSelectionTest : public testing::Test
{
protected:
    LODSelectionView Select(const SceneCullInputs& parameters, float deltaTime = 0.0f)
    {
        return manager.SelectForCamera(parameters, reinterpret_cast<const Camera*>(&cameraKey), deltaTime);
    }

    VirtualClock clock{100.0};
    LODSelectionManager manager;
    // Selection data is keyed by the camera's address alone.
    int cameraKey = 0;
};
} // namespace

TEST(GlobalLODSelectionTest, TheStartUpMakesTheGlobalManagerAtIndexZero)
{
    ASSERT_NE(GetLODSelectionManagerPtr(), nullptr);
    EXPECT_EQ(GetLODSelectionManagerPtr()->GetManagerIndex(), 0);
    dynamic_array<LODSelectionManager*> managers(kMemTempAlloc);
    CollectLODSelectionManagers(nullptr, managers, 0);
    ASSERT_FALSE(managers.empty());
    EXPECT_EQ(managers[0], GetLODSelectionManagerPtr());
}

TEST_F(LODSelectionTest, MaximumLevelOneNeverShowsLevelZero)
{
    const int group = manager.AddGroup(ThreeLevelGroup(Vector3f(0, 0, -1)));
    manager.SetMaximumLODLevel(1);
    const LODSelectionView view = Select(PerspectiveAtOrigin());
    EXPECT_EQ(view.activeMasks[group], 0b010);
    manager.SetMaximumLODLevel(3);
    clock.Advance(1.0);
    EXPECT_EQ(Select(PerspectiveAtOrigin()).activeMasks[group], 0);
}

TEST_F(LODSelectionTest, ForcedMaskShowsItsLevelWhateverTheDistance)
{
    LODGroupRecord record = ThreeLevelGroup(Vector3f(0, 0, -1));
    record.forcedMask = 0b10;
    const int group = manager.AddGroup(record);
    const LODSelectionView view = Select(PerspectiveAtOrigin());
    EXPECT_EQ(view.activeMasks[group], 0b10);
    EXPECT_EQ(view.fades[group], 0.0f);
}

TEST_F(LODSelectionTest, DistanceBandFadesBothLevels)
{
    // Scaled distance 8: 2 before level 0's end in a band of 4.
    const int group = manager.AddGroup(ThreeLevelGroup(Vector3f(0, 0, -4)));
    const LODSelectionView view = Select(PerspectiveAtOrigin());
    ASSERT_EQ(view.activeMasks[group], 0b011);
    EXPECT_FLOAT_EQ(view.fades[group], 0.5f);

    struct Case
    {
        uint32_t nodeMask;
        float fade;
        uint8_t active;
        float expected;
    };
    const Case cases[] = {
        {0b001, 0.25f, 0b011, 0.25f},  // the detailed level gets r / w
        {0b010, 0.25f, 0b011, 0.75f},  // the other 1 - r / w
        {0b011, 0.25f, 0b011, 0.0f},   // both levels: no fade
        {0b001, 0.0f, 0b011, 0.0001f}, // kept off 0 ...
        {0b001, 0.5f, 0b011, 0.4999f}, // ... off 0.5 ...
        {0b010, 0.0f, 0b011, 0.9999f}, // ... and off 1
        {0b100, 0.3f, 0b110, 0.7f},    // levels 1 and 2
        {0b001, 0.3f, 0b001, -0.3f},   // one level: percentage values reach the renderer negated
        {0b001, -0.3f, 0b001, 0.0f},   {0, 0.3f, 0b011, 0.0f}, // no LOD group
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nodeMask);
        const uint8_t masks[2] = {0, c.active};
        const float fades[2] = {0.0f, c.fade};
        EXPECT_FLOAT_EQ(LODFadeForSlot(1, c.nodeMask, masks, fades), c.expected);
    }
}

TEST_F(LODSelectionTest, PassedLevelsShowNone)
{
    LODGroupRecord record = ThreeLevelGroup(Vector3f(0, 0, -30));
    const int perspective = manager.AddGroup(record);
    record.cullThreshold = 100.0f;
    const int culled = manager.AddGroup(record);
    record.levelCount = 0;
    const int noLevels = manager.AddGroup(record);
    LODSelectionView view = Select(PerspectiveAtOrigin(), 0.1f);
    EXPECT_EQ(view.activeMasks[perspective], 0);
    // Past the cull threshold: the bit just past the last level.
    EXPECT_EQ(view.activeMasks[culled], 0b1000);
    EXPECT_EQ(view.activeMasks[noLevels], 0b1);
    EXPECT_EQ(view.fades[noLevels], 0.0f);

    SceneCullInputs orthographic;
    orthographic.isOrthographic = true;
    orthographic.orthographicSize = 25.0f;
    clock.Advance(1.0);
    view = Select(orthographic);
    EXPECT_EQ(view.activeMasks[perspective], 0b1000);
}

TEST_F(LODSelectionTest, PercentageModeAndTimeFadeStepThroughTheLevels)
{
    LODGroupRecord record = ThreeLevelGroup(Vector3f(0, 0, -3));
    record.firstBandStart = 2.0f;
    record.levelFades[0] = FadeTag(kLODFadePercentageBits);
    const int percentage = manager.AddGroup(record);
    record.referencePoint = Vector3f(0, 0, -6);
    record.levelFades[1] = FadeTag(kLODFadeTimeBits);
    const int timed = manager.AddGroup(record);

    // Scaled distance 6 of the band 2..10.
    LODSelectionView view = Select(PerspectiveAtOrigin(), 0.1f);
    EXPECT_EQ(view.activeMasks[percentage], 0b001);
    EXPECT_FLOAT_EQ(view.fades[percentage], 0.5f);
    // Coming from nothing, level 1 shows at once.
    EXPECT_EQ(view.activeMasks[timed], 0b010);

    // The group moves nearer: level 0 fades in over the fade duration (0.5 s).
    manager.GetGroup(timed).referencePoint = Vector3f(0, 0, -3);
    manager.GetGroup(timed).levelFades[0] = FadeTag(kLODFadeTimeBits);
    // Steps of 0.1 / 0.5: the fade climbs from 0 until it reaches 1.
    float previous = -1.0f;
    int fadingFrames = 0;
    for (; fadingFrames < 10; ++fadingFrames)
    {
        clock.Advance(0.1);
        view = Select(PerspectiveAtOrigin(), 0.1f);
        if (view.activeMasks[timed] != 0b011)
            break;
        EXPECT_GT(view.fades[timed], previous);
        previous = view.fades[timed];
    }
    EXPECT_GE(fadingFrames, 5);
    EXPECT_LE(fadingFrames, 6);
    EXPECT_EQ(view.activeMasks[timed], 0b001);
}

TEST_F(LODSelectionTest, CullingsWithinAMillisecondReuseTheSelection)
{
    const int group = manager.AddGroup(ThreeLevelGroup(Vector3f(0, 0, -1)));
    EXPECT_EQ(Select(PerspectiveAtOrigin()).activeMasks[group], 0b001);
    manager.GetGroup(group).referencePoint = Vector3f(0, 0, -7);
    clock.Advance(0.0005);
    EXPECT_EQ(Select(PerspectiveAtOrigin()).activeMasks[group], 0b001);
    clock.Advance(0.001);
    EXPECT_EQ(Select(PerspectiveAtOrigin()).activeMasks[group], 0b010);

    // Idle cameras go after the fade duration.
    EXPECT_EQ(manager.GetCameraDataCount(), 1u);
    clock.Advance(0.6);
    manager.DropIdleCameras();
    EXPECT_EQ(manager.GetCameraDataCount(), 0u);
}

TEST_F(LODSelectionTest, CullingShowsOnlyTheActiveLevelsRenderers)
{
    TestRenderer* renderer = static_cast<TestRenderer*>(
        CreateObjectOfClass(TestRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Scaled distance 9: a quarter into level 0's fade band.
    const int group = manager.AddGroup(ThreeLevelGroup(Vector3f(0, 0, -4.5f)));
    // Renderers of levels 0, 1, 2 and of no group.
    RendererSlot nodes[4];
    AABB bounds[4];
    const uint32_t masks[4] = {0b001, 0b010, 0b100, 0};
    for (int i = 0; i < 4; ++i)
    {
        nodes[i].renderer = renderer;
        nodes[i].lodGroupIndex = uint16_t(group);
        nodes[i].lodMask = masks[i];
        bounds[i] = AABB(Vector3f(0, 0, -4.5f), Vector3f(1, 1, 1));
    }

    CameraCullRecord record;
    SceneCullInputs& parameters = record.sceneCullingParameters;
    parameters = PerspectiveAtOrigin();
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    StoreCullPlanes(parameters, planes, kFrustumPlaneCount);
    record.lodData.push_back(Select(parameters));
    parameters.lodData = record.lodData.data();
    parameters.renderers[kListCameraIntermediate] = {bounds, nodes, 4};
    ReserveCullSurvivorLists(record);
    RunCameraCulling(parameters, nullptr, record);

    ASSERT_EQ(record.visibleNodes.size(), 3u);
    EXPECT_FLOAT_EQ(record.visibleNodes[0].lodFade, 0.25f);
    EXPECT_FLOAT_EQ(record.visibleNodes[1].lodFade, 0.75f);
    EXPECT_EQ(record.visibleNodes[2].lodFade, 0.0f);
    DeleteObject(renderer);
}
