// The batch pipeline on node and item fixtures: which items are kept, the
// overlap-depth sort, batches and sub-batches, and the geometry the records
// write; then a whole build on worker threads into a null-device buffer.
#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A flat item covering the rectangle, drawing a quad unless told otherwise.
CanvasDrawItem MakeItem(const Rectf& r, int32_t material, int32_t texture, int32_t index)
{
    // Value initialisation zeroes the fields not set below, so an item made here starts without
    // clipping, nesting or mesh data.
    CanvasDrawItem item{};
    item.material = material;
    item.texture = texture;
    item.itemIndex = index;
    item.matrix.SetIdentity();
    // The far sides are stored negated, so comparing one item's min with another's max lane by
    // lane with less-than answers strict overlap. For (0, 0, 100, 100) against (100, 0, 100, 100)
    // the third lane compares -100 with -100 and fails: touching is not overlapping.
    item.overlapMin = Vector4f(r.x, r.y, -(r.x + r.width), -(r.y + r.height));
    item.overlapMax = Vector4f(r.x + r.width, r.y + r.height, -r.x, -r.y);
    item.canvasBounds = {Vector3f(r.x, r.y, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f)};
    item.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    item.groupAlpha = 1.0f;
    item.subMesh.vertexCount = 4;
    item.subMesh.indexCount = 6;
    item.flat = 1;
    item.valid = 1;
    return item;
}

// Reduces a sort to its material sequence, which is enough to tell the order when the items of a
// case have different materials.
std::vector<int32_t> SortedMaterials(const std::vector<CanvasDrawItem>& items)
{
    // The sort writes to a separate array, which must have room for as many items as the input.
    std::vector<CanvasDrawItem> sorted(items.size());
    SortCanvasDrawItems(items.data(), int(items.size()), sorted.data());
    std::vector<int32_t> materials;
    for (const CanvasDrawItem& item : sorted)
        materials.push_back(item.material);
    return materials;
}

// Keeps the batch data and the draw records of one build together, since the tests compare the
// two.
struct BuiltBatches
{
    CanvasBatchData data;
    dynamic_array<CanvasDrawRecord> records{kMemRenderer};
};

// Runs the two steps in the order they depend on: batches are formed from the sorted items, not
// from hierarchy order. The input items stay untouched.
void Build(BuiltBatches& built, const std::vector<CanvasDrawItem>& items, float alpha = 1.0f)
{
    std::vector<CanvasDrawItem> sorted(items.size());
    SortCanvasDrawItems(items.data(), int(items.size()), sorted.data());
    BuildCanvasBatches(built.data, sorted.data(), int(sorted.size()), alpha, built.records);
}

// Nothing overlaps, so the three items share a depth and material decides: the order 1, 2, 1
// becomes 1, 1, 2. The two quads of material 1 then lie next to each other and merge into 8
// vertices and 12 indices, although a record is still kept for each item.
TEST(CanvasSort, NonOverlappingItemsOfOneMaterialShareASubBatchAcrossOthersBetweenThem)
{
    const std::vector<CanvasDrawItem> items = {
        MakeItem(Rectf(0, 0, 100, 100), 1, 7, 0),
        MakeItem(Rectf(300, 0, 100, 100), 2, 8, 1),
        MakeItem(Rectf(0, 200, 100, 100), 1, 7, 2),
    };
    BuiltBatches built;
    Build(built, items);
    ASSERT_EQ(built.data.batches.size(), 2u);
    // The batch is reached first and its sub-batch through firstSubBatch, because sub-batches of
    // different batches share one array.
    const CanvasBatch& images = built.data.batches[0];
    EXPECT_EQ(images.material, 1);
    ASSERT_EQ(images.subBatchCount, 1);
    const DrawBuffersRange& range = built.data.subBatches[size_t(images.firstSubBatch)].range;
    EXPECT_EQ(range.vertexCount, 8u);
    EXPECT_EQ(range.indexCount, 12u);
    EXPECT_EQ(built.data.batches[1].material, 2);
    EXPECT_EQ(built.records.size(), 3u);
}

// Checks that an item goes deeper when it strictly overlaps an earlier one it cannot batch with. A
// differing material is enough, which the case with the same texture shows; sharing an edge is
// not.
TEST(CanvasSort, DepthFollowsStrictOverlapAndBatchCompatibility)
{
    struct Case
    {
        const char* name;
        Rectf later;
        int32_t laterTexture;
        bool laterGoesDeeper;
    };
    // The earlier item has material 2 over (0, 0, 100, 100); the later one has
    // material 1, so it sorts first unless it lies deeper.
    const Case cases[] = {
        {"overlap, other texture", Rectf(50, 50, 100, 100), 8, true},
        {"overlap, same texture", Rectf(50, 50, 100, 100), 7, true},
        {"touching edge", Rectf(100, 0, 100, 100), 8, false},
        {"far away", Rectf(500, 500, 10, 10), 8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The earlier item has the higher material number on purpose. At equal depth the result is
        // {1, 2}, so {2, 1} can come from depth alone.
        const std::vector<CanvasDrawItem> items = {MakeItem(Rectf(0, 0, 100, 100), 2, 7, 0),
                                                   MakeItem(c.later, 1, c.laterTexture, 1)};
        EXPECT_EQ(SortedMaterials(items),
                  c.laterGoesDeeper ? (std::vector<int32_t>{2, 1}) : (std::vector<int32_t>{1, 2}));
    }

    // Same material and texture over each other: one depth, hierarchy order.
    const std::vector<CanvasDrawItem> same = {MakeItem(Rectf(0, 0, 100, 100), 3, 7, 0),
                                              MakeItem(Rectf(50, 50, 100, 100), 3, 7, 1)};
    // The overlap does not split the draw: one batch with one sub-batch covers both quads.
    BuiltBatches built;
    Build(built, same);
    ASSERT_EQ(built.data.batches.size(), 1u);
    EXPECT_EQ(built.data.batches[0].subBatchCount, 1);
}

// Material 1 moves to the front, and the three items of material 2 keep the sequence 0, 2, 3. The
// item indices are compared because materials could not tell these three apart.
TEST(CanvasSort, EqualDepthMaterialAndTextureKeepHierarchyOrder)
{
    const std::vector<CanvasDrawItem> items = {
        MakeItem(Rectf(0, 0, 10, 10), 2, 7, 0), MakeItem(Rectf(200, 0, 10, 10), 1, 7, 1),
        MakeItem(Rectf(400, 0, 10, 10), 2, 7, 2), MakeItem(Rectf(600, 0, 10, 10), 2, 7, 3)};
    std::vector<CanvasDrawItem> sorted(items.size());
    SortCanvasDrawItems(items.data(), int(items.size()), sorted.data());
    std::vector<int32_t> order;
    for (const CanvasDrawItem& item : sorted)
        order.push_back(item.itemIndex);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 0, 2, 3}));
}

// The middle item has the lowest material number and overlaps nothing. Sorted as a flat item it
// would come first, giving {1, 2, 3}; staying second shows that items are not moved across it.
TEST(CanvasSort, NonFlatItemKeepsItsHierarchyPlace)
{
    CanvasDrawItem raised = MakeItem(Rectf(500, 0, 100, 100), 1, 7, 1);
    raised.flat = 0;
    const std::vector<CanvasDrawItem> items = {MakeItem(Rectf(0, 0, 100, 100), 3, 7, 0), raised,
                                               MakeItem(Rectf(1000, 0, 100, 100), 2, 7, 2)};
    EXPECT_EQ(SortedMaterials(items), (std::vector<int32_t>{3, 1, 2}));
}

// The rectangle runs from -huge to 0 on both axes, so it meets the first item in one corner and
// strictly overlaps neither neighbour. The unchanged order therefore comes from its size and not
// from overlap depth.
TEST(CanvasSort, ElementTooLargeForTheGridIsABarrier)
{
    const float huge = std::numeric_limits<float>::max();
    const std::vector<CanvasDrawItem> items = {MakeItem(Rectf(0, 0, 100, 100), 3, 7, 0),
                                               MakeItem(Rectf(-huge, -huge, huge, huge), 1, 7, 1),
                                               MakeItem(Rectf(1000, 0, 100, 100), 2, 7, 2)};
    EXPECT_EQ(SortedMaterials(items), (std::vector<int32_t>{3, 1, 2}));
}

// Thirteen items make 65000 vertices and a fourteenth would make 70000, more than 16-bit indices
// can reach. The batch stays whole because material and texture match, while its vertices are
// divided between two sub-batches.
TEST(CanvasBatches, SubBatchSplitsBeforePassing65535Vertices)
{
    std::vector<CanvasDrawItem> items;
    for (int i = 0; i < 14; ++i)
    {
        // The spacing of 200 keeps the 100-wide items apart, so they stay at one depth and can
        // share a batch.
        CanvasDrawItem item = MakeItem(Rectf(float(i) * 200.0f, 0, 100, 100), 1, 7, i);
        item.subMesh.vertexCount = 5000;
        item.subMesh.indexCount = 7500;
        items.push_back(item);
    }
    BuiltBatches built;
    Build(built, items);
    ASSERT_EQ(built.data.batches.size(), 1u);
    ASSERT_EQ(built.data.batches[0].subBatchCount, 2);
    const DrawBuffersRange& first = built.data.subBatches[0].range;
    const DrawBuffersRange& second = built.data.subBatches[1].range;
    EXPECT_EQ(first.vertexCount, 65000u);
    EXPECT_EQ(first.baseVertex, 0u);
    EXPECT_EQ(second.vertexCount, 5000u);
    EXPECT_EQ(second.baseVertex, 65000u);
    // Thirteen items of 7500 two-byte indices come before it, which puts the second range at byte
    // 195000.
    EXPECT_EQ(second.firstIndexByte, 2u * 13u * 7500u);
    EXPECT_EQ(second.indexCount, 7500u);
    // The last record has to carry its sub-batch's first vertex, because its indices are written
    // relative to that vertex.
    EXPECT_EQ(built.records[13].subBatchFirstVertex, 65000u);
}

// Follows one clipped item with an alpha texture into its sub-batch's property block and its
// record's colour.
TEST(CanvasBatches, SubBatchPropertiesAndRecordColours)
{
    CanvasDrawItem clipped = MakeItem(Rectf(0, 0, 10, 10), 1, 9, 0);
    clipped.alphaTexture = 1;
    clipped.clipEnabled = 1;
    clipped.clipRect = Rectf(1, 2, 3, 4);
    clipped.color = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.5f);
    clipped.groupAlpha = 0.5f;
    BuiltBatches built;
    Build(built, {clipped}, 0.5f);
    ASSERT_EQ(built.data.subBatchesInUse, 1);
    const CanvasShaderProperties& names = GetCanvasShaderProperties();
    const ShaderPropertyBlock& block = *built.data.subBatches[0].properties;
    ASSERT_NE(block.FindValue(names.mainTex, 1, 1), nullptr);
    EXPECT_EQ(*block.FindValue(names.mainTex, 1, 1), 9u);
    const float* add = block.FindVector(names.textureSampleAdd);
    ASSERT_NE(add, nullptr);
    // An alpha texture gets 1 added to its red, green and blue samples and 0 to its alpha.
    EXPECT_EQ(std::vector<float>(add, add + 4), (std::vector<float>{1, 1, 1, 0}));
    EXPECT_FLOAT_EQ(*block.FindFloat(names.useClipRect), 1.0f);
    const float* clip = block.FindVector(names.clipRect);
    // The clip rectangle turns from position and size into two corners: (1, 2, 3, 4) gives 1 + 3 =
    // 4 and 2 + 4 = 6.
    EXPECT_EQ(std::vector<float>(clip, clip + 4), (std::vector<float>{1, 2, 4, 6}));
    // The canvas alpha is rounded to a byte before it multiplies in.
    const ColorRGBAf& color = built.records[0].color;
    EXPECT_FLOAT_EQ(color.r, 0.2f);
    // A canvas alpha of 0.5 is 127.5 in bytes and rounds to 128. Times the item's alpha and the
    // group's, that gives about 0.1255 instead of 0.125.
    EXPECT_FLOAT_EQ(color.a, 128.0f / 255.0f * 0.5f * 0.5f);
}

// Supplies a mesh whose sub-mesh starts past vertex 0 and records that borrow mesh data, so that
// the geometry writer can be tested without sorting or batching.
class CanvasGeometryTest : public CanvasTest
{
protected:
    // Fourteen vertices of colour byte 128; sub-mesh 0 is the quad of vertices 10 to 13.
    Mesh& MakeOffsetQuadMesh()
    {
        Mesh& mesh = MakeAsset<Mesh>();
        std::vector<Vector3f> positions(14);
        // Vertex i sits at (i, 2i), so a written position tells which source vertex it came from:
        // vertex 10 is (10, 20).
        for (int i = 0; i < 14; ++i)
            positions[size_t(i)] = Vector3f(float(i), float(2 * i), 0.0f);
        mesh.SetVertices(positions.data(), 14);
        const std::vector<ColorRGBA32> colors(14, ColorRGBA32(128, 128, 128, 128));
        mesh.SetColors32(colors.data(), 14);
        const uint32_t indices[] = {10, 11, 12, 10, 12, 13};
        mesh.SetSubMeshCount(1, false);
        mesh.SetTriangles(indices, 6, 0);
        return mesh;
    }

    // The record points at the mesh's shared data without acquiring a reference. The mesh has to
    // outlive the record, and the record must not be released.
    static CanvasDrawRecord RecordOf(Mesh& mesh, uint32_t subBatchFirstVertex)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(0);
        CanvasDrawRecord record;
        record.meshData = const_cast<SharedMeshData*>(&mesh.GetSharedData());
        record.firstVertex = subMesh.firstVertex;
        record.vertexCount = subMesh.vertexCount;
        record.firstIndexByte = subMesh.firstByte;
        record.indexCount = subMesh.indexCount;
        // The shift of 5 and the halved green make a skipped matrix or tint show up in the written
        // vertices.
        record.matrix.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
        record.color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
        record.subBatchFirstVertex = subBatchFirstVertex;
        record.valid = 1;
        return record;
    }
};

// Mesh indices 10 to 13 are first brought down to 0 to 3, then raised by the record's distance
// from its sub-batch's start. The second record begins 4 vertices in and gets 4 to 7; the third
// opens a sub-batch at vertex 8 and starts again at 0.
TEST_F(CanvasGeometryTest, RecordIndicesStartAtTheirSubBatch)
{
    Mesh& mesh = MakeOffsetQuadMesh();
    // The index expectations below rest on this offset; with a first vertex of 0 the subtraction
    // would go untested.
    ASSERT_EQ(mesh.GetSubMesh(0).firstVertex, 10u);
    // Two records in one sub-batch, then one opening the next.
    const CanvasDrawRecord records[] = {RecordOf(mesh, 0), RecordOf(mesh, 0), RecordOf(mesh, 8)};
    UIVertex vertices[12];
    uint16_t indices[18];
    WriteCanvasGeometry(records, 3, false, vertices, 12, indices, 18);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 18),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}));
    // Source vertex 10 at (10, 20) plus the shift of 5 in x.
    EXPECT_EQ(vertices[0].position, Vector3f(15.0f, 20.0f, 0.0f));
    EXPECT_EQ(vertices[3].position, Vector3f(18.0f, 26.0f, 0.0f));
    // A mesh without normals and tangents gets the defaults, carried through the matrix.
    EXPECT_EQ(vertices[0].normal, Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(vertices[0].tangent, Vector4f(1.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_EQ(vertices[0].uv0, Vector2f());
}

// Without colours a vertex takes the record's colour; normals and tangents
// turn with the record's matrix, its scale taken out.
TEST_F(CanvasGeometryTest, MissingChannelsTakeTheirDefaultsThroughTheMatrix)
{
    Mesh& mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
    CanvasDrawRecord record = RecordOf(mesh, 0);
    // A quaternion with z and w both at the square root of one half turns by 90 degrees about z.
    const float half = std::sqrt(0.5f);
    record.matrix.SetTRS(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, half, half), Vector3f(2.0f, 2.0f, 2.0f));
    UIVertex vertices[4];
    uint16_t indices[6];
    WriteCanvasGeometry(&record, 1, false, vertices, 4, indices, 6);
    // Green 0.5 becomes 0.5 * 255 + 0.5 = 128 as a byte.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 128, 255, 255));
    // The default tangent along x is turned onto y and keeps length 1 despite the scale of 2. Its
    // w is a sign and is not transformed.
    EXPECT_NEAR(vertices[0].tangent.x, 0.0f, 1e-6f);
    EXPECT_NEAR(vertices[0].tangent.y, 1.0f, 1e-6f);
    EXPECT_EQ(vertices[0].tangent.w, -1.0f);
    EXPECT_NEAR(vertices[0].normal.z, -1.0f, 1e-6f);
    // The corner (10, 10) is scaled to (20, 20), turned to (-20, 20) and shifted by 5, which puts
    // x at -15.
    EXPECT_NEAR(vertices[2].position.x, 5.0f - 20.0f, 1e-4f) << "positions keep the scale";
}

// The order of conversion and tint shows in green. Converting 128 first and then halving gives 28;
// halving first and then converting would give about 13.
TEST_F(CanvasGeometryTest, LinearColourSpaceConvertsVertexColoursBeforeTheTint)
{
    Mesh& mesh = MakeOffsetQuadMesh();
    const CanvasDrawRecord record = RecordOf(mesh, 0);
    UIVertex vertices[4];
    uint16_t indices[6];
    // The sRGB curve applied to byte 128, worked out here independently of the code under test.
    const float linear = std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(linear, 0.2159f, 1e-4f);

    WriteCanvasGeometry(&record, 1, true, vertices, 4, indices, 6);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(uint8_t(linear * 255.0f + 0.5f), uint8_t(linear * 0.5f * 255.0f + 0.5f),
                                             uint8_t(linear * 255.0f + 0.5f), 128))
        << "alpha is never converted";
    WriteCanvasGeometry(&record, 1, false, vertices, 4, indices, 6);
    // Without conversion the tint acts on the bytes directly, so green is 128 halved and the rest
    // stay 128.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(128, 64, 128, 128));
}

// Two quads need 8 vertices and the call allows 6, while all 12 indices would fit, so it is the
// vertex limit that stops the second record.
TEST_F(CanvasGeometryTest, RecordsBeyondTheMappedRoomAreNotWritten)
{
    Mesh& mesh = MakeOffsetQuadMesh();
    const CanvasDrawRecord records[] = {RecordOf(mesh, 0), RecordOf(mesh, 0)};
    // The array really holds 8 zeroed vertices, so a write past the stated limit would land in
    // memory the test can inspect.
    UIVertex vertices[8] = {};
    uint16_t indices[12] = {};
    WriteCanvasGeometry(records, 2, false, vertices, 6, indices, 12);
    EXPECT_EQ(vertices[0].position, Vector3f(15.0f, 20.0f, 0.0f));
    EXPECT_EQ(vertices[4].position, Vector3f()) << "the second quad does not fit six vertices";
}

// Four nodes cover the cases: two draws, no draws, a nested canvas and a group alpha of 0. The
// first gives two items, the nested canvas one, and the others none.
TEST_F(CanvasGeometryTest, NodesBecomeItemsOnlyWhenDrawable)
{
    Mesh& mesh = MakeQuadMesh({Rectf(0, 0, 10, 10), Rectf(20, 0, 10, 10)});
    Material& material = MakeAsset<Material>();
    const int refsBefore = mesh.GetSharedData().GetRefCount();

    std::vector<CanvasRenderNode> nodes(4);
    for (CanvasRenderNode& node : nodes)
    {
        // The nodes own the references acquired here; they are given back at the end of the test.
        node.meshData = mesh.AcquireSharedData();
        node.subMeshes[0] = mesh.GetSubMesh(0);
        node.subMeshes[1] = mesh.GetSubMesh(1);
        node.localBounds = {Vector3f(0, 0, 0), Vector3f(30, 10, 0)};
        node.UpdateCanvasBounds();
    }
    nodes[0].drawCount = 2;
    nodes[0].materials[0] = material.GetInstanceID();
    nodes[0].materials[1] = material.GetInstanceID();
    nodes[1].drawCount = 0;
    nodes[2].nestedCanvas = 1;
    nodes[3].drawCount = 1;
    nodes[3].materials[0] = material.GetInstanceID();
    // This node has a mesh, a material and a draw count, so its group alpha alone keeps it out.
    nodes[3].groupAlpha = 0.0f;

    // Sized for the largest possible result, in which each node fills its draw slots.
    std::vector<CanvasDrawItem> items(nodes.size() * kMaxCanvasNodeDraws);
    uint32_t vertices = 0;
    uint32_t indices = 0;
    const int kept = MakeCanvasDrawItems(nodes.data(), 0, int(nodes.size()), items.data(), vertices, indices);
    ASSERT_EQ(kept, 3) << "both draws of the first node and the nested canvas's place";
    EXPECT_EQ(items[2].nestedCanvas, 1);
    // Two quads of 4 vertices and 6 indices; the nested canvas's place adds nothing.
    EXPECT_EQ(vertices, 8u);
    EXPECT_EQ(indices, 12u);
    // Four references belong to the nodes and two to the drawing items. The nested canvas's item
    // takes none, which is why the loop below releases two.
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), refsBefore + 4 + 2);

    for (int i = 0; i < 2; ++i)
        items[size_t(i)].meshData->Release(kMemVertexData);
    for (CanvasRenderNode& node : nodes)
        node.ReleaseMeshData();
}

// Runs the whole path on jobs: 3000 nodes are sorted, batched and written into real buffers, then
// sampled. The node array must stay alive until WaitForJobs returns.
TEST_F(CanvasGeometryTest, WorkerThreadsBuildAndWriteAWholeCanvas)
{
    // A scheduler that is already running is used and left running; the test destroys one only if
    // it created it.
    const bool ownScheduler = GetJobWorkerThreadCount() == 0;
    if (ownScheduler)
        CreateJobScheduler(3);
    Mesh& mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
    Material& material = MakeAsset<Material>();
    constexpr int kNodes = 3000;
    dynamic_array<CanvasRenderNode> nodes(size_t(kNodes), kMemRenderer);
    for (int i = 0; i < kNodes; ++i)
    {
        CanvasRenderNode& node = nodes[size_t(i)];
        node.meshData = mesh.AcquireSharedData();
        node.subMeshes[0] = mesh.GetSubMesh(0);
        node.drawCount = 1;
        node.materials[0] = material.GetInstanceID();
        // Places the 10-wide quads 20 apart in 50 columns and 60 rows. Nothing overlaps, so they
        // can end in one batch.
        node.matrix.SetTranslate(Vector3f(float(i % 50) * 20.0f, float(i / 50) * 20.0f, 0.0f));
        node.localBounds = {Vector3f(0, 0, 0), Vector3f(10, 10, 0)};
        node.UpdateCanvasBounds();
    }
    {
        // The inner block destroys the batch data before the reference count is checked below.
        CanvasBatchData batches;
        batches.BuildBatches(kNodes, nodes.data(), 4 * kNodes, 6 * kNodes, 1.0f);
        batches.WaitForJobs();
        ASSERT_EQ(batches.batches.size(), 1u);
        // 3000 quads make 12000 vertices, few enough for one sub-batch.
        EXPECT_EQ(batches.batches[0].subBatchCount, 1);
        EXPECT_EQ(batches.subBatches[0].range.vertexCount, uint32_t(4 * kNodes));
        // The last column starts at 49 * 20 and the last row at 59 * 20; adding the quad's size
        // gives (990, 1190).
        EXPECT_EQ(batches.bounds.m_Max, Vector3f(49 * 20 + 10, 59 * 20 + 10, 0));

        GfxDevice& device = GetGfxDevice();
        const size_t bytes = size_t(4 * kNodes) * sizeof(UIVertex);
        // The buffer is opened again to read what the jobs wrote, which works here because the
        // null device hands back the same contents.
        const auto* written =
            static_cast<const UIVertex*>(device.BeginVertexBufferWrite(batches.vertexBuffer, 0, bytes));
        ASSERT_NE(written, nullptr);
        // The samples take the first node, its neighbour, one in the second row (51 lands at (20,
        // 20)) and the last.
        for (int i : {0, 1, 51, kNodes - 1})
        {
            EXPECT_EQ(written[4 * i].position, Vector3f(float(i % 50) * 20.0f, float(i / 50) * 20.0f, 0.0f)) << i;
            EXPECT_EQ(written[4 * i + 2].position,
                      Vector3f(float(i % 50) * 20.0f + 10.0f, float(i / 50) * 20.0f + 10.0f, 0.0f))
                << i;
        }
        device.EndVertexBufferWrite(batches.vertexBuffer, 0);
        const auto* indices = static_cast<const uint16_t*>(
            device.BeginIndexBufferWrite(batches.indexBuffer, 0, size_t(6 * kNodes) * sizeof(uint16_t)));
        ASSERT_NE(indices, nullptr);
        // Node 100 begins at index 600 and its first vertex is 4 * 100.
        EXPECT_EQ(indices[6 * 100], 400);
        device.EndIndexBufferWrite(batches.indexBuffer, 0);
    }
    // One reference is the mesh's own and one belongs to each node, as the nodes are released
    // after this check.
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), 1 + kNodes) << "the jobs gave back every reference they took";
    for (CanvasRenderNode& node : nodes)
        node.ReleaseMeshData();
    if (ownScheduler)
        DestroyJobScheduler();
}
} // namespace
