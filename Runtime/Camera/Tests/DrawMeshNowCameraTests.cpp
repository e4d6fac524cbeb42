/*
 * Checks which view matrix is in force when a mesh is drawn immediately. A recording device notes
 * its view at every draw call, and the test compares those notes with the view of the current
 * camera and with the one the caller had set. The notes are needed because the caller's view is
 * back in place once the draw returns.
 */
#include "Runtime/Camera/DrawMeshNow.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
bool SameDrawMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares exactly, without a tolerance: the matrices are expected to be handed on unchanged,
    // not computed anew.
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

// Keeps the view matrix the device holds at each draw.
class ViewRecordingDevice : public NullGfxDevice
{
public:
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // Taken before the call is passed on, so it is the view this draw uses.
        views.push_back(GetViewMatrix());
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    std::vector<Matrix4x4f> views;
};

class DrawMeshNowCameraTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The device is installed before the base set-up and removed after the base tear-down, so
        // it is there for as long as the cameras are.
        SetGfxDevice(&device);
        CameraTest::SetUp();
        channels.Bind(kShaderChannelVertex, 0);
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(positions, 3);
        const uint32_t triangle[] = {0, 1, 2};
        mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, false);
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        SetGfxDevice(nullptr);
    }

    ViewRecordingDevice device;
    VertexChannelBindings channels;
    Mesh mesh{kMemBaseObject};
};

TEST_F(DrawMeshNowCameraTest, DrawsWithTheCurrentCamerasViewAndGivesTheCallersViewBack)
{
    Camera& camera = MakeCamera();
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    Matrix4x4f callerView;
    // Unlike the view of a camera at (1, 2, 3). The test confirms the difference below, since
    // equal matrices would make the other comparisons meaningless.
    callerView.SetTranslate(Vector3f(0, 0, -10));
    device.SetViewMatrix(callerView);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 5, 6));

    Manager().SetCurrentCamera(&camera);
    DrawMeshNow(channels, mesh, world, 0);
    DrawMeshNowWithTransformType(channels, mesh, world, -1, 1);
    // Without a current camera the caller's view stays in place.
    Manager().SetCurrentCamera(nullptr);
    DrawMeshNow(channels, mesh, world, 0);

    // An assertion, because the lines below index the three entries.
    ASSERT_EQ(device.views.size(), 3u);
    EXPECT_FALSE(SameDrawMatrix(camera.GetViewTransform(), callerView));
    EXPECT_TRUE(SameDrawMatrix(device.views[0], camera.GetViewTransform()));
    EXPECT_TRUE(SameDrawMatrix(device.views[1], camera.GetViewTransform()));
    EXPECT_TRUE(SameDrawMatrix(device.views[2], callerView));
    EXPECT_TRUE(SameDrawMatrix(device.GetViewMatrix(), callerView));
}
} // namespace
