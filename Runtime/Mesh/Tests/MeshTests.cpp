/*
 * Exercises a mesh from its empty state through editing, bounds, loading and preparation for the
 * device. Most cases fill a mesh with FillMesh, change one thing and then read the shared data
 * block, the state flags or the typed channel iterators. The device cases steer the mesh through
 * the global graphics capabilities, so they set the fields they need before the mesh is filled or
 * prepared and put them back at the end.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MeshTest, ANewMeshIsEmptyReadableAndDirty)
{
    Mesh mesh(kMemBaseObject);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_EQ(mesh.GetBounds(), AABB());
    EXPECT_TRUE(mesh.IsReadable());
    // Vertices and indices both start dirty, although the mesh has neither yet.
    EXPECT_EQ(mesh.GetStateFlags(), kMeshVerticesDirty | kMeshIndicesDirty);
    // With no vertices there is no minimum or maximum to take, so both boxes must come out as the
    // default one and not as an inverted range.
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetBounds(), AABB());
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB());
    EXPECT_EQ(mesh.GetSharedData().m_SubMeshes.get_memory_label(), kMemGeometry);
}

TEST(MeshTest, BlendShapesWidenTheMeshBoundsButNotTheSubMeshBounds)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 3);
    const uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetTriangles(triangle, 3, 0));
    BlendShapeVertex shape;
    // The shape vertex is an offset from the base position: vertex 2 at (2, 4, -2) moves to (2,
    // 14, -2). The mesh box then spans 0 to 14 in y, centre 7 and extent 7, while the submesh box
    // spans 0 to 4, centre 2 and extent 2.
    shape.vertex = Vector3f(0, 10, 0);
    shape.index = 2;
    mesh.GetBlendShapesForWriting().vertices.push_back(shape);
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetBounds(), AABB(Vector3f(1, 7, -1), Vector3f(1, 7, 1)));
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(1, 2, -1), Vector3f(1, 2, 1)));
}

TEST(MeshTest, EditingASharedBlockGivesTheMeshAPrivateCopy)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2);
    // This second reference makes the block shared, which is what forces the next edit to copy it.
    SharedMeshData* held = mesh.AcquireSharedData();
    const Vector3f moved[] = {Vector3f(5, 5, 5), Vector3f(6, 6, 6)};
    mesh.SetVertices(moved, 2);

    EXPECT_NE(&mesh.GetSharedData(), held);
    // Each block ends with one owner: the mesh let go of the old block when it took its copy, and
    // the test alone still holds that one.
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    Vector3f first;
    std::memcpy(&first, held->m_VertexData.GetChannelPointer(kShaderChannelVertex), sizeof(first));
    EXPECT_EQ(first, Vector3f(0, 0, 0)) << "the held block keeps its data";
    EXPECT_EQ(mesh.GetVertexBegin()[0], Vector3f(5, 5, 5));
    // The test took this reference itself, so it has to give it back or the block leaks.
    held->Release(kMemVertexData);
}

TEST(MeshTest, LoadingDropsTheCpuCopiesThatAreNotKept)
{
    struct Case
    {
        const char* what;
        bool readable;
        bool skinned;
        bool keepVertices;
        bool keepIndices;
        bool verticesStay;
        bool indicesStay;
    };
    // An unreadable mesh keeps a CPU copy only where its keep flag asks for it. Being readable or
    // skinned keeps both copies even with the two flags off.
    const Case cases[] = {
        {"readable", true, false, false, false, true, true},
        {"keeps vertices only", false, false, true, false, true, false},
        {"keeps indices only", false, false, false, true, false, true},
        {"skinned meshes keep everything", false, true, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(kMemBaseObject);
        FillMesh(mesh, 3);
        const uint32_t triangle[] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0);
        if (c.skinned)
        {
            // Only the first vertex is spelled out; the other two influences are zero-initialised.
            // Having a skin at all is what counts here.
            const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}};
            mesh.SetSkin(skin, 3);
        }
        mesh.SetIsReadable(c.readable);
        mesh.SetKeepVertices(c.keepVertices);
        mesh.SetKeepIndices(c.keepIndices);
        mesh.AwakeAfterLoad(0);
        EXPECT_EQ(mesh.GetVertexBegin().pointer != nullptr, c.verticesStay) << c.what;
        // Three indices take 6 bytes, two bytes each, so the size is in bytes and not in indices.
        EXPECT_EQ(mesh.GetSharedData().m_IndexBuffer.size(), c.indicesStay ? 6u : 0u) << c.what;
        // The counts must survive the loss of the data, since drawing still depends on them.
        EXPECT_EQ(mesh.GetVertexCount(), 3u) << c.what;
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u) << c.what;
        // The buffers have to be filled before the CPU copies go; a draw that still finds an index
        // buffer and clear dirty flags shows that order was kept.
        MeshDrawBuffers buffers;
        EXPECT_TRUE(mesh.FillDrawBuffers(buffers, 1)) << c.what;
        EXPECT_NE(buffers.indexBuffer, nullptr) << c.what;
        EXPECT_EQ(mesh.GetStateFlags() & (kMeshVerticesDirty | kMeshIndicesDirty), 0) << c.what;
    }
}

TEST(MeshTest, ChannelsTheDeviceCannotReadBecomeFloats)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasHalfFloatVertex;
    // Set before the mesh is prepared, because the conversion looks at the capabilities to decide
    // which channels it must widen.
    caps.hasHalfFloatVertex = false;

    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 1);
    ChannelFormat formats[kShaderChannelCount];
    std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
    // The fourth component only pads the halves to 8 bytes. Widened to floats, a normal goes back
    // to three components, while the texture coordinate keeps its two.
    formats[kShaderChannelNormal] = {kVertexFormatFloat16, 4};
    formats[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    formats[kShaderChannelTangent] = {kVertexFormatSInt8, 4};
    const ChannelMask narrow =
        ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTangent);
    mesh.ResizeVertices(1, mesh.GetChannelMask() | narrow, narrow, formats);
    const uint16_t normal[4] = {0x3C00, 0xBC00, 0, 0x3C00}; // (1, -1, 0, 1)
    std::memcpy(const_cast<uint8_t*>(mesh.GetVertexData().GetChannelPointer(kShaderChannelNormal)), normal, 8);
    // Signed bytes are scaled by 1/127, so the -127 in w reads back as -1, which keeps the sign
    // held there.
    const int8_t tangent[4] = {127, 0, 0, -127};
    std::memcpy(const_cast<uint8_t*>(mesh.GetVertexData().GetChannelPointer(kShaderChannelTangent)), tangent, 4);

    mesh.PrepareVertexFormatsForDevice();
    const VertexChannelInfo& converted = mesh.GetVertexData().GetChannel(kShaderChannelNormal);
    EXPECT_EQ(converted.format, kVertexFormatFloat);
    EXPECT_EQ(converted.dimension, 3);
    EXPECT_EQ(mesh.GetNormalBegin()[0], Vector3f(1, -1, 0));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 2);
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).format, kVertexFormatFloat);
    ASSERT_NE(mesh.GetTangentBegin().pointer, nullptr) << "signed bytes are read by no device";
    EXPECT_NEAR(mesh.GetTangentBegin()[0].w, -1.0f, 1e-6f);
    EXPECT_EQ(mesh.GetVertexBegin()[0], Vector3f(0, 0, 0)) << "float channels are untouched";

    // A device that reads both keeps them as they are.
    caps.hasHalfFloatVertex = true;
    caps.hasSignedByteVertex = true;
    Mesh narrowMesh(kMemBaseObject);
    FillMesh(narrowMesh, 1);
    narrowMesh.ResizeVertices(1, narrowMesh.GetChannelMask() | narrow, narrow, formats);
    narrowMesh.PrepareVertexFormatsForDevice();
    EXPECT_EQ(narrowMesh.GetVertexData().GetChannel(kShaderChannelNormal).format, kVertexFormatFloat16);
    EXPECT_EQ(narrowMesh.GetVertexData().GetChannel(kShaderChannelNormal).dimension, 4);
    EXPECT_EQ(narrowMesh.GetVertexData().GetChannel(kShaderChannelTangent).format, kVertexFormatSInt8);
    caps.hasSignedByteVertex = false;
    caps.hasHalfFloatVertex = saved;
}

TEST(MeshTest, ByteColoursFollowTheDevicesColourOrder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasColorsInDeviceOrder = true;
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, 2, true);
    EXPECT_TRUE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    mesh.GetColors32(colors);
    // The colour is grey, so exchanging red and blue does not change it.
    EXPECT_EQ(colors[1], ColorRGBA32(1, 1, 1, 255)) << "both orders hold the same bytes";
    WriteObjectToBytes(mesh);
    EXPECT_TRUE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder) << "a write restores the device order";

    ChannelFormat formats[kShaderChannelCount];
    std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
    // Only byte colours can be reordered, so once the channel holds floats the flag has to go,
    // even when the conversion is asked for.
    formats[kShaderChannelColor] = {kVertexFormatFloat, 4};
    mesh.ResizeVertices(2, mesh.GetChannelMask(), ChannelBit(kShaderChannelColor), formats);
    mesh.ConvertColorsToDeviceOrder(true);
    EXPECT_FALSE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder) << "float colours have no device order";

    FillMesh(mesh, 2, true);
    EXPECT_TRUE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder);
    // Removing the colours must clear the flag too; left set, it would describe bytes that no
    // longer exist.
    mesh.SetColors32(nullptr, 0);
    EXPECT_FALSE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder);
    caps.hasColorsInDeviceOrder = false;

    FillMesh(mesh, 2, true);
    EXPECT_FALSE(mesh.GetStateFlags() & kMeshColorsInDeviceOrder);
}

TEST(MeshTest, ChannelsPackedOffTheirAlignmentHaveNoIterator)
{
    Mesh mesh(kMemBaseObject);
    ChannelFormat formats[kShaderChannelCount];
    std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
    // Three halves take 6 bytes, which puts the float normal at offset 6, not a multiple of the 4
    // bytes a float needs.
    formats[kShaderChannelVertex] = {kVertexFormatFloat16, 3};
    const ChannelMask channels = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal);
    mesh.ResizeVertices(2, channels, channels, formats);
    ASSERT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelNormal).offset, 6);
    // Begin and end are both null, so a loop from one to the other runs zero times instead of
    // reading misaligned floats.
    EXPECT_EQ(mesh.GetNormalBegin().pointer, nullptr);
    EXPECT_EQ(mesh.GetChannelEnd<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3).pointer, nullptr);
}
