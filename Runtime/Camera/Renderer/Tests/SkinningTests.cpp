/*
 * Checks mesh skinning at two levels. The SkinOneMesh tests fill a job record by hand with plain
 * arrays and compare the resulting vertices, covering blend shape frames, weighted bone matrices
 * and vertex layouts. The renderer tests build meshes, bones and skinned renderers in a scene,
 * then either prepare one record with PrepareSkin or run UpdateAllSkinnedMeshes. That update has a
 * render mode, which fills vertex buffers, and a cloth mode, which fills arrays in main memory,
 * passes them to the physics module and lists the renderers it handled.
 */
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Tests/FakePhysicsModule.h"
#include "TestSupport/LogCapture.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
// Destroys its record at the end of the scope, also when a failed ASSERT leaves the test early. It
// must not be copied, as both copies would destroy the same record.
struct OwnedSkinJobRecord
{
    SkinJobRecord* record;
    ~OwnedSkinJobRecord() { DestroySkinMeshInfo(record); }
    SkinJobRecord* operator->() const { return record; }
};

// The offset goes into the last column, so it moves positions but has no effect on directions.
Matrix4x4f Translation(const Vector3f& offset)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = offset.x;
    matrix.Get(1, 3) = offset.y;
    matrix.Get(2, 3) = offset.z;
    return matrix;
}

// One channel with frames at full weights 50 and 100 (or one frame at 100)
// moving vertex 0 along x and along y.
BlendShapeData TwoFrameChannel(bool singleFrame)
{
    BlendShapeData data;
    BlendShapeVertex alongX;
    alongX.vertex = Vector3f(1, 0, 0);
    BlendShapeVertex alongY;
    alongY.vertex = Vector3f(0, 1, 0);
    data.vertices.push_back(alongX);
    data.vertices.push_back(alongY);
    MeshBlendShape first;
    first.firstVertex = 0;
    first.vertexCount = 1;
    MeshBlendShape second = first;
    // Both frames share one vertex array: the first uses entry 0, the second entry 1.
    second.firstVertex = 1;
    data.shapes.push_back(first);
    data.shapes.push_back(second);
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    // With a single frame the second shape and weight are still in the data, but the channel's
    // count keeps them out of use.
    channel.frameCount = singleFrame ? 1 : 2;
    data.channels.push_back(channel);
    data.fullWeights.push_back(singleFrame ? 100.0f : 50.0f);
    data.fullWeights.push_back(100.0f);
    return data;
}
} // namespace

TEST(SkinOneMesh, BlendShapeFramesFollowTheChannelWeight)
{
    struct Case
    {
        float weight;
        bool singleFrame;
        Vector3f expected;
    };
    // Between two frames the weight is interpolated: 75 gives (75 - 50) / (100 - 50) = 0.5, so
    // half of each frame. Below the first frame it is relative to that frame's full weight: 25 /
    // 50 = 0.5 of the first frame alone. With one frame, 150 / 100 = 1.5 is clamped to 1.
    const Case cases[] = {
        {50.0f, false, Vector3f(1, 0, 0)},       // exactly the first frame's full weight
        {75.0f, false, Vector3f(0.5f, 0.5f, 0)}, // half way between the frames
        {25.0f, false, Vector3f(0.5f, 0, 0)},    // below the first frame: scaled
        {0.00005f, false, Vector3f(0, 0, 0)},    // off
        {150.0f, false, Vector3f(0, 1, 0)},      // above the last frame: the last at full weight
        {150.0f, true, Vector3f(1, 0, 0)},       // one frame, clamped to weight 1
    };
    for (const Case& c : cases)
    {
        const BlendShapeData shapes = TwoFrameChannel(c.singleFrame);
        const Vector3f source(0, 0, 0);
        // Starts away from every expected result, so a destination that is never written fails.
        // This matters for the case where the shape is off, in which the source position still has
        // to be copied.
        Vector3f destination(9, 9, 9);
        OwnedSkinJobRecord record{CreateSkinJobRecord(0, 1)};
        // The record only points at the source, destination and shapes, so these locals have to
        // stay alive until SkinOneMesh has returned.
        record->source = reinterpret_cast<const uint8_t*>(&source);
        record->destination = reinterpret_cast<uint8_t*>(&destination);
        record->sourceStride = record->destinationStride = sizeof(Vector3f);
        record->vertexCount = 1;
        record->blendWeights[0] = c.weight;
        record->blendShapes = &shapes;
        SkinOneMesh(*record.record);
        EXPECT_EQ(destination, c.expected) << "weight " << c.weight;
    }
}

TEST(SkinOneMesh, BlendsBoneMatricesByTheirWeights)
{
    // Position, normal and tangent of two vertices; the second goes through
    // the loops' last-vertex path.
    float source[2][10] = {{0, 0, 0, 0, 1, 0, 1, 0, 0, -1}, {1, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
    float destination[2][10] = {};
    // The first vertex is shared equally by bones 0 and 1; the second follows bone 1 alone, with a
    // zero weight for bone 0.
    const BoneInfluence2 influences[2] = {{{0.5f, 0.5f}, {0, 1}}, {{1.0f, 0.0f}, {1, 0}}};
    OwnedSkinJobRecord record{CreateSkinJobRecord(2, 0)};
    record->boneMatrices[0] = Translation(Vector3f(2, 0, 0));
    record->boneMatrices[1] = Translation(Vector3f(0, 2, 0));
    record->bonesPerVertex = 2;
    record->influences = influences;
    record->source = reinterpret_cast<const uint8_t*>(source);
    record->destination = reinterpret_cast<uint8_t*>(destination);
    record->sourceStride = record->destinationStride = sizeof(source[0]);
    record->hasNormal = record->hasTangent = true;
    // Offsets are in bytes within a vertex of ten floats: three for the position, so the normal is
    // at 12, and three for the normal, so the tangent is at 24.
    record->normalOffset = 12;
    record->tangentOffset = 24;
    record->vertexCount = 2;
    SkinOneMesh(*record.record);
    // Vertex 0 moves by 0.5 * (2, 0, 0) + 0.5 * (0, 2, 0) = (1, 1, 0). Vertex 1 starts at (1, 0,
    // 0) and moves by the full (0, 2, 0) to (1, 2, 0).
    EXPECT_FLOAT_EQ(destination[0][0], 1.0f);
    EXPECT_FLOAT_EQ(destination[0][1], 1.0f);
    EXPECT_FLOAT_EQ(destination[0][2], 0.0f);
    EXPECT_FLOAT_EQ(destination[1][0], 1.0f);
    EXPECT_FLOAT_EQ(destination[1][1], 2.0f);
    // Directions ignore the translation; the tangent keeps its w.
    EXPECT_FLOAT_EQ(destination[0][4], 1.0f);
    EXPECT_FLOAT_EQ(destination[1][6], 1.0f);
    EXPECT_FLOAT_EQ(destination[0][9], -1.0f);
    EXPECT_FLOAT_EQ(destination[1][9], 1.0f);
}

TEST(SkinOneMesh, TangentsWithoutNormalsSkinOnlyThePositions)
{
    float source[7] = {1, 1, 1, 0.5f, 0.25f, 0.125f, -1};
    float destination[7] = {};
    // With bonesPerVertex left as created, an influence is just a bone index, without a weight.
    const int32_t influences[1] = {0};
    OwnedSkinJobRecord record{CreateSkinJobRecord(1, 0)};
    record->boneMatrices[0] = Translation(Vector3f(1, 2, 3));
    record->influences = influences;
    record->source = reinterpret_cast<const uint8_t*>(source);
    record->destination = reinterpret_cast<uint8_t*>(destination);
    record->sourceStride = record->destinationStride = sizeof(source);
    record->hasTangent = true;
    record->tangentOffset = 12;
    record->vertexCount = 1;
    SkinOneMesh(*record.record);
    // The position becomes (1, 1, 1) + (1, 2, 3) = (2, 3, 4). The four tangent floats are not
    // skinned but still have to be copied, as the destination started at zero.
    const float expected[7] = {2, 3, 4, 0.5f, 0.25f, 0.125f, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(destination[i], expected[i]) << i;
}

namespace
{
// Skinned renderers on game objects of the renderer test scene, each with a
// mesh of four vertices at the origin skinned half and half to bones 0 and 1.
class SkinnedRendererTest : public RendererTest
{
protected:
    // The meshes are deleted after the base teardown, so that they outlast it. The skinning
    // settings and device capabilities are global, and a change left in them would reach later
    // tests.
    void TearDown() override
    {
        RendererTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        GetSkinningSettings() = SkinningSettings();
        GetGraphicsCaps().hasTransformFeedback = m_HadTransformFeedback;
    }

    // The fixture owns the mesh and deletes it in TearDown. A largestBoneIndex at or above the
    // number of bones gives influences that name no bone.
    Mesh& MakeMesh(int bindPoses, int32_t largestBoneIndex = 1)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        const Vector3f positions[4] = {};
        mesh->SetVertices(positions, 4);
        BoneInfluence skin[4];
        for (BoneInfluence& influence : skin)
            influence = {{0.5f, 0.5f, 0, 0}, {0, largestBoneIndex, 0, 0}};
        mesh->SetSkin(skin, 4);
        // The bind poses are identity matrices, so a skinned vertex shows the bone transforms
        // alone.
        std::vector<Matrix4x4f> poses(size_t(bindPoses), Translation(Vector3f(0, 0, 0)));
        mesh->SetBindPoses(poses.data(), uint32_t(poses.size()));
        return *mesh;
    }

    // A renderer of the mesh with `bones` bone objects, translated by (2, 0, 0), (0, 2, 0), ...
    SkinnedMeshRenderer& MakeSkinned(Mesh& mesh, int bones)
    {
        GameObject& gameObject = MakeObject("skinned");
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMesh(mesh.GetInstanceID());
        renderer.SetQuality(2);
        std::vector<InstanceID> ids;
        for (int i = 0; i < bones; ++i)
        {
            GameObject& bone = MakeObject("bone");
            Vector3f position(0, 0, 0);
            // The axis repeats after three bones. Bones 0 and 1 move by (2, 0, 0) and (0, 2, 0),
            // so half and half a vertex at the origin ends at (1, 1, 0), the result expected in
            // the tests below.
            position[i % 3] = 2;
            TransformOf(bone).SetPosition(position);
            ids.push_back(TransformOf(bone).GetInstanceID());
        }
        renderer.SetBones(ids.data(), int(ids.size()));
        Renderer::UpdatePendingRenderers(true);
        return renderer;
    }

    static size_t CountVertexBuffers()
    {
        size_t count = 0;
        GetGfxDevice().ForEachVertexBuffer([&count](VertexBuffer*) { ++count; });
        return count;
    }

    // Kicks the dispatcher so that jobs queued while preparing are not left waiting. The result is
    // null when the renderer cannot be skinned; otherwise it belongs to the caller, who has to
    // destroy it.
    SkinJobRecord* Prepare(SkinnedMeshRenderer& renderer, int flags)
    {
        JobBatchDispatcher dispatcher;
        SkinJobRecord* record = renderer.PrepareSkin(flags, dispatcher);
        dispatcher.Kick();
        return record;
    }

    std::vector<Mesh*> m_Meshes;
    // Read when the fixture is constructed, before a test body can change the capability, and put
    // back in TearDown.
    bool m_HadTransformFeedback = GetGraphicsCaps().hasTransformFeedback;
};

// A cloth whose simulation ended in the given world bounds.
class TestCloth final : public SkinnedMeshCloth
{
public:
    AABB GetWorldBounds() const override { return bounds; }
    AABB bounds{Vector3f(3, 0, 0), Vector3f(1, 2, 3)};
};

// Reports that it can hold bones; the device never reads it here.
class TestPoseBuffer final : public GPUSkinningPoseBuffer
{
public:
    uint32_t GetBoneCapacity() const override { return 64; }
};
} // namespace

TEST_F(SkinnedRendererTest, AnEmptyRegistrySkinsNothingInEitherMode)
{
    // A list with one null entry tells an untouched list from one that was cleared or filled.
    std::vector<SkinnedMeshRenderer*> list(1, nullptr);
    const size_t buffersBefore = CountVertexBuffers();
    UpdateAllSkinnedMeshes(kSkinForRender);
    UpdateAllSkinnedMeshes(kSkinForCloth, &list);
    EXPECT_EQ(list, std::vector<SkinnedMeshRenderer*>(1, nullptr)) << "nothing prepared leaves the list as it was";
    EXPECT_EQ(CountVertexBuffers(), buffersBefore);
    EXPECT_TRUE(SkinnedMeshRenderer::GetSkinnedList().IsEmpty());
}

TEST_F(SkinnedRendererTest, RenderModeSkinsMoreRenderersThanTheStackRecordsHold)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 30; ++i)
        renderers.push_back(&MakeSkinned(MakeMesh(2), 2));
    UpdateAllSkinnedMeshes(kSkinForRender);
    // The skinning jobs write into the vertex buffers, so they have to end before the buffers are
    // read.
    GetGfxDevice().EndAllGeometryJobs();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        VertexBuffer* buffer = renderers[i]->GetDestinationBuffer();
        ASSERT_NE(buffer, nullptr) << i;
        ASSERT_EQ(buffer->GetBufferSize(), 4 * sizeof(Vector3f)) << i;
        Vector3f skinned;
        // Reads the last of the four vertices, at byte 36 of 48, so a buffer that was only partly
        // filled is noticed.
        std::memcpy(&skinned,
                    static_cast<uint8_t*>(GetGfxDevice().BeginVertexBufferWrite(buffer, 0, buffer->GetBufferSize())) +
                        3 * sizeof(Vector3f),
                    sizeof(skinned));
        GetGfxDevice().EndVertexBufferWrite(buffer, 0);
        EXPECT_EQ(skinned, Vector3f(1, 1, 0)) << i;
    }
}

TEST_F(SkinnedRendererTest, ClothModeHandsTheSkinnedNormalsAndTangentsToThePhysics)
{
    Mesh& mesh = MakeMesh(2);
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1),
                                  Vector4f(1, 0, 0, 1)};
    mesh.SetNormals(normals, 4);
    mesh.SetTangents(tangents, 4);
    SkinnedMeshRenderer& cloth = MakeSkinned(mesh, 2);
    TestCloth clothHandle;
    cloth.SetCloth(&clothHandle);
    // Has to exist before the update, as it records the call in which the skinned vertices are
    // handed over.
    FakePhysicsModule physics;

    std::vector<SkinnedMeshRenderer*> list;
    UpdateAllSkinnedMeshes(kSkinForCloth, &list);
    ASSERT_EQ(list, std::vector<SkinnedMeshRenderer*>{&cloth});
    // The stride of 40 bytes is 12 for the position, 12 for the normal and 16 for the tangent with
    // its w.
    EXPECT_EQ(physics.calls, std::vector<std::string>{"cloth from skinning, stride 40, normals at 12, tangents at 24"});
}

TEST_F(SkinnedRendererTest, ClothModeSkinsRegisteredClothsIntoTheirArrays)
{
    SkinnedMeshRenderer& cloth = MakeSkinned(MakeMesh(2), 2);
    // Has the same mesh and bones but no cloth, so cloth mode has to leave it out of the list and
    // its array empty.
    SkinnedMeshRenderer& plain = MakeSkinned(MakeMesh(2), 2);
    TestCloth clothHandle;
    cloth.SetCloth(&clothHandle);

    std::vector<SkinnedMeshRenderer*> list;
    UpdateAllSkinnedMeshes(kSkinForCloth, &list);
    ASSERT_EQ(list, std::vector<SkinnedMeshRenderer*>{&cloth});
    ASSERT_EQ(cloth.GetClothVertices().size(), 4 * sizeof(Vector3f));
    Vector3f skinned;
    std::memcpy(&skinned, cloth.GetClothVertices().data() + 3 * sizeof(Vector3f), sizeof(skinned));
    EXPECT_EQ(skinned, Vector3f(1, 1, 0));
    EXPECT_TRUE(plain.GetClothVertices().empty());
}

TEST_F(SkinnedRendererTest, ClothResultsGiveTheRendererTheClothBoundsAroundItsRoot)
{
    SkinnedMeshRenderer& cloth = MakeSkinned(MakeMesh(2), 2);
    SkinnedMeshRenderer& plain = MakeSkinned(MakeMesh(2), 2);
    TestCloth clothHandle;
    cloth.SetCloth(&clothHandle);
    TransformOf(*cloth.GetGameObjectPtr()).SetPosition(Vector3f(1, 0, 0));
    Renderer::UpdatePendingRenderers(true);
    const AABB before = plain.GetTransformInfo().localAABB;

    std::vector<SkinnedMeshRenderer*> list;
    // Has to run before the results are copied: it fills the cloth's vertex array, and
    // CopyClothResults skips renderers whose array is empty.
    UpdateAllSkinnedMeshes(kSkinForCloth, &list);
    ASSERT_EQ(list, std::vector<SkinnedMeshRenderer*>{&cloth});
    // A renderer that skinned nothing into its array is passed by.
    list.push_back(&plain);
    SkinnedMeshRenderer::CopyClothResults(list);
    cloth.UpdateTransformInfo();
    plain.UpdateTransformInfo();
    // The cloth's world bounds are centred at (3, 0, 0) and the renderer stands at (1, 0, 0),
    // which leaves (2, 0, 0) locally. The extent stays the same, as nothing is rotated or scaled.
    EXPECT_EQ(cloth.GetTransformInfo().localAABB.m_Center, Vector3f(2, 0, 0));
    EXPECT_EQ(cloth.GetTransformInfo().localAABB.m_Extent, Vector3f(1, 2, 3));
    EXPECT_EQ(plain.GetTransformInfo().localAABB.m_Center, before.m_Center);
    EXPECT_EQ(plain.GetTransformInfo().localAABB.m_Extent, before.m_Extent);
}

TEST_F(SkinnedRendererTest, FewerBonesThanBindPosesSkinNothing)
{
    // Four bind poses need four bones; with three, preparing gives no record.
    SkinnedMeshRenderer& renderer = MakeSkinned(MakeMesh(4), 3);
    EXPECT_EQ(Prepare(renderer, kSkinToCPUArray), nullptr);
}

TEST_F(SkinnedRendererTest, MismatchedInfluencesAreReported)
{
    // Bones and bind poses agree at two each, but the influences name bone 5, so the mismatch lies
    // in the mesh's own skin data.
    SkinnedMeshRenderer& renderer = MakeSkinned(MakeMesh(2, 5), 2);
    LogCapture log;
    EXPECT_EQ(Prepare(renderer, kSkinToCPUArray), nullptr);
    EXPECT_EQ(log.Count("Bone influences do not match bones."), 1);
}

TEST_F(SkinnedRendererTest, ActiveBlendWeightsForceCPUSkinning)
{
    Mesh& mesh = MakeMesh(2);
    mesh.GetBlendShapesForWriting() = TwoFrameChannel(false);
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh, 2);
    TestPoseBuffer poseBuffer;
    // The pose buffer, the setting and the device capability together allow skinning on the GPU.
    // The first record confirms this with the shape at weight zero, so the second can differ only
    // because of the weight.
    renderer.SetGPUPoseBuffer(&poseBuffer);
    GetSkinningSettings().gpuSkinning = true;
    GetGraphicsCaps().hasTransformFeedback = true;

    OwnedSkinJobRecord gpu{Prepare(renderer, kSkinOnGPUAllowed | kSkinKeepDestinationBuffer)};
    ASSERT_NE(gpu.record, nullptr);
    EXPECT_TRUE(gpu->skinOnGPU);

    renderer.SetBlendShapeWeight(0, 60.0f);
    OwnedSkinJobRecord cpu{Prepare(renderer, kSkinOnGPUAllowed | kSkinKeepDestinationBuffer)};
    ASSERT_NE(cpu.record, nullptr);
    EXPECT_FALSE(cpu->skinOnGPU);
    // The channel at weight 60 counts as one active shape, which the CPU path then has to apply.
    EXPECT_EQ(cpu->blendShapeCount, 1);
}

TEST_F(SkinnedRendererTest, WithoutBonesOrAnimatorTheMeshIsNotSkinned)
{
    SkinnedMeshRenderer& renderer = MakeSkinned(MakeMesh(2), 0);
    OwnedSkinJobRecord record{Prepare(renderer, kSkinToCPUArray)};
    ASSERT_NE(record.record, nullptr);
    // Having no bones at all is not treated like having too few: although the mesh has two bind
    // poses, a record is made, with a bone count of zero.
    EXPECT_EQ(record->boneCount, 0);
    EXPECT_FALSE(renderer.IsBoundToAnimator());
}
