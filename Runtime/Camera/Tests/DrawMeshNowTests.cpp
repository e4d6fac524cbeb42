/*
 * Draws small meshes through the immediate mesh calls and checks which index ranges and vertex
 * declarations reach the device. The fixture makes a recording device the global one, so each draw
 * of the code under test lands in its DrawBuffers, is copied there and then passed on to the null
 * device. One mesh with three sub-meshes, two of triangles and one of quads, serves the tests that
 * expect something to be drawn. Recordings add up over a test until it clears them.
 */
#include "Runtime/Camera/DrawMeshNow.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/Mesh.h"

#include "TestSupport/MatrixTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// Keeps every drawn range; a tessellation stage can be marked bound.
class RangeRecordingDevice : public NullGfxDevice
{
public:
    // Only the hull stage can count as active, and only while hullBound is set; this is the switch
    // that moves quads from their triangle copy to the quad topology.
    bool IsShaderActive(ShaderType stage) const override { return hullBound && stage == kShaderHull; }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // Copies the ranges by value, so tests can read them after the caller's array is gone.
        drawn.insert(drawn.end(), ranges, ranges + rangeCount);
        // Takes one entry per call, while drawn takes one per range, so the two lists can differ
        // in length.
        declarations.push_back(declaration);
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }

    std::vector<DrawBuffersRange> drawn;
    std::vector<VertexDeclaration*> declarations;
    bool hullBound = false;
};

struct DrawMeshNowTest : testing::Test
{
    DrawMeshNowTest()
    {
        SetGfxDevice(&device);
        channels.Bind(kShaderChannelVertex, 0);
        // Eight vertices; sub-meshes of 3, 6 and 4 (one quad) indices.
        std::vector<Vector3f> positions;
        for (int i = 0; i < 8; ++i)
            positions.push_back(Vector3f(float(i), 0, 0));
        mesh.SetVertices(positions.data(), 8);
        // The SetIndices calls below fill sub-meshes 0 to 2, which this count makes room for.
        mesh.SetSubMeshCount(3, false);
        const uint32_t triangle[] = {0, 1, 2};
        const uint32_t two[] = {2, 3, 4, 4, 5, 6};
        const uint32_t quad[] = {4, 5, 6, 7};
        mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, false);
        mesh.SetIndices(two, 6, 1, kPrimitiveTriangles, false);
        mesh.SetIndices(quad, 4, 2, kPrimitiveQuads, false);
    }
    // Members are destroyed after this body runs, so the global pointer is cleared while the
    // device still exists.
    ~DrawMeshNowTest() override { SetGfxDevice(nullptr); }

    std::vector<uint32_t> DrawnIndexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const DrawBuffersRange& range : device.drawn)
            counts.push_back(range.indexCount);
        return counts;
    }

    RangeRecordingDevice device;
    VertexChannelBindings channels;
    Mesh mesh{kMemBaseObject};
};

TEST_F(DrawMeshNowTest, EverySubMeshIsDrawnAndTheCallersMatricesComeBack)
{
    // The view, the world and the matrix passed to the draw all differ, so restoring the wrong one
    // would show.
    const Matrix4x4f view = Translation(0, 0, -10);
    const Matrix4x4f world = Translation(1, 2, 3);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    // An index of -1 asks for all sub-meshes; the quad's 4 indices become two triangles, hence 6.
    DrawMeshNow(channels, mesh, Translation(5, 5, 5), -1);
    // The quad is drawn as its triangle copy when no tessellation stage is bound.
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{3, 6, 6}));
    EXPECT_EQ(device.drawn[2].topology, kPrimitiveTriangles);
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), world));
}

TEST_F(DrawMeshNowTest, SubMeshIndicesAreClampedAndQuadsStayQuadsForTessellation)
{
    const Matrix4x4f identity = Translation(0, 0, 0);
    DrawMeshNow(channels, mesh, identity, 7);
    DrawMeshNow(channels, mesh, identity, 1);
    DrawMeshFirstSubMesh(channels, mesh, channels.channelMask);
    // Index 7 is clamped to 2, the quad, whose triangle copy has 6 indices; sub-mesh 1 has 6 of
    // its own; the last call draws sub-mesh 0 with 3.
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{6, 6, 3}));
    EXPECT_EQ(device.drawn[0].topology, kPrimitiveTriangles);

    // Starts the recording again, so entry 0 below belongs to the next draw.
    device.drawn.clear();
    device.hullBound = true;
    DrawMeshNow(channels, mesh, identity, 2);
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].topology, kPrimitiveQuads);
    EXPECT_EQ(device.drawn[0].indexCount, 4u);
}

// The channels a pass's program reads decide the buffers, whatever mask the
// caller gives: colours the program reads are fed even when the mask leaves them out.
TEST_F(DrawMeshNowTest, TheFirstSubMeshIsDrawnWithTheBoundProgramsChannels)
{
    const std::vector<ColorRGBA32> colors(8, ColorRGBA32(255, 0, 0, 255));
    mesh.SetColors32(colors.data(), 8);
    channels.Bind(kShaderChannelColor, 1);
    const uint32_t positionsOnly = 1u << kShaderChannelVertex;
    MeshDrawBuffers maskBuffers;
    // Gives the declaration for positions alone, which a draw obeying the caller's mask would have
    // used.
    ASSERT_TRUE(mesh.FillDrawBuffers(maskBuffers, positionsOnly));

    DrawMeshSubMeshNow(channels, mesh, 0);
    DrawMeshFirstSubMesh(channels, mesh, positionsOnly);
    ASSERT_EQ(device.declarations.size(), 2u);
    EXPECT_EQ(DrawnIndexCounts(), (std::vector<uint32_t>{3, 3}));
    // Declarations are compared by pointer: both draws must pick the same one, and it must not be
    // the one made from the mask.
    EXPECT_EQ(device.declarations[1], device.declarations[0]);
    EXPECT_NE(device.declarations[1], maskBuffers.vertexDeclaration);
}

TEST_F(DrawMeshNowTest, MeshesWithoutBuffersOrSubMeshesDrawNothing)
{
    Mesh empty(kMemBaseObject);
    DrawMeshNow(channels, empty, Translation(0, 0, 0), -1);
    DrawMeshNow(channels, empty, Translation(0, 0, 0), 0);

    Mesh noSubMeshes(kMemBaseObject);
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    noSubMeshes.SetVertices(positions, 3);
    // Vertices without a sub-mesh leave no valid index to clamp to, so even index 0 must draw
    // nothing.
    noSubMeshes.SetSubMeshCount(0, false);
    DrawMeshNow(channels, noSubMeshes, Translation(0, 0, 0), 0);
    DrawMeshFirstSubMesh(channels, noSubMeshes, channels.channelMask);
    EXPECT_TRUE(device.drawn.empty());
}
} // namespace
