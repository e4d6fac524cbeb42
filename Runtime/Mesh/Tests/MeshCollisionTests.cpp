#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/FakePhysicsModule.h"
#include "Runtime/Mesh/Tests/MeshCollisionFile.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A stored triangle mesh of four vertices whose last fields are the given ones.
std::vector<uint8_t> MeshFileWith(CollisionFields& fields, bool readable = true)
{
    Mesh source(kMemBaseObject);
    FillMesh(source, 4);
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    source.SetTriangles(triangles, 6, 0);
    source.SetIsReadable(readable);
    return MeshFileWith(source, fields);
}

CollisionFields WithUsage(int32_t usageFlags)
{
    CollisionFields fields;
    fields.usageFlags = usageFlags;
    return fields;
}

CollisionFields WithBakedBytes(std::vector<uint8_t> convex, std::vector<uint8_t> triangles)
{
    CollisionFields fields;
    fields.convex.assign(convex.begin(), convex.end());
    fields.triangles.assign(triangles.begin(), triangles.end());
    return fields;
}

// Reads the mesh and runs what the loading thread runs after reading it.
void Load(const std::vector<uint8_t>& bytes, Mesh& mesh)
{
    EXPECT_EQ(ReadObjectFromBytes<BinaryObjectReader>(bytes, mesh), bytes.size());
    mesh.AwakeOnLoadingThread();
}
} // namespace

TEST(MeshCollisionTest, UsageFlagsMakeTheRequestedCollisionMeshesOnLoad)
{
    struct Case
    {
        int32_t usageFlags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {}},
        {kMeshUsageConvexCollision, {"convex from 4 vertices, options 0"}},
        {kMeshUsageTriangleCollision, {"triangle from 4 vertices, options 0"}},
        {kMeshUsageConvexCollision | kMeshUsageTriangleCollision,
         {"triangle from 4 vertices, options 0", "convex from 4 vertices, options 0"}},
    };
    for (const Case& c : cases)
    {
        FakePhysicsModule physics;
        CollisionFields fields = WithUsage(c.usageFlags);
        Mesh mesh(kMemBaseObject);
        Load(MeshFileWith(fields), mesh);
        EXPECT_EQ(physics.calls, c.calls) << c.usageFlags;
        EXPECT_EQ(mesh.GetConvexCollisionMesh() != nullptr, (c.usageFlags & kMeshUsageConvexCollision) != 0);
        EXPECT_EQ(mesh.GetTriangleCollisionMesh() != nullptr, (c.usageFlags & kMeshUsageTriangleCollision) != 0);

        // Meshes it already has are not made again.
        mesh.CreateCollisionMeshes();
        EXPECT_EQ(physics.calls, c.calls) << c.usageFlags;
        mesh.ReleaseCollisionMeshes();
    }
}

TEST(MeshCollisionTest, BakedArraysReachTheModuleAndAreNotKept)
{
    // Three and five bytes: each array is followed by padding.
    CollisionFields fields = WithBakedBytes({1, 2, 3}, {4, 5, 6, 7, 8});
    fields.usageFlags = kMeshUsageConvexCollision | kMeshUsageTriangleCollision;
    const std::vector<uint8_t> bytes = MeshFileWith(fields);
    Mesh plain(kMemBaseObject);
    TypeTree tree;
    BuildObjectTypeTree(plain, sizeof(Mesh), tree);

    for (bool matching : {false, true})
    {
        FakePhysicsModule physics;
        Mesh mesh(kMemBaseObject);
        if (matching)
            ReadObjectMatching(tree, bytes, mesh);
        else
            EXPECT_EQ(ReadObjectFromBytes<BinaryObjectReader>(bytes, mesh), bytes.size());
        mesh.AwakeOnLoadingThread();

        // The usage flags find both meshes made already.
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"convex from 3 bytes", "triangle from 5 bytes"}))
            << matching;
        const FakePhysicsModule::KitMesh* convex = physics.Find(mesh.GetConvexCollisionMesh());
        const FakePhysicsModule::KitMesh* triangles = physics.Find(mesh.GetTriangleCollisionMesh());
        ASSERT_NE(convex, nullptr);
        ASSERT_NE(triangles, nullptr);
        EXPECT_TRUE(convex->convex);
        EXPECT_EQ(convex->cookedBytes, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_FALSE(triangles->convex);
        EXPECT_EQ(triangles->cookedBytes, (std::vector<uint8_t>{4, 5, 6, 7, 8}));
        EXPECT_EQ(mesh.GetVertexCount(), 4u);

        // Written again, the mesh carries its usage flags but no baked bytes.
        CollisionFields written = WithUsage(fields.usageFlags);
        EXPECT_EQ(WriteObjectToBytes(mesh), MeshFileWith(written));
    }

    // Reading into a mesh that has collision meshes replaces them.
    FakePhysicsModule physics;
    Mesh mesh(kMemBaseObject);
    Load(bytes, mesh);
    Load(bytes, mesh);
    EXPECT_EQ(physics.calls,
              (std::vector<std::string>{"convex from 3 bytes", "triangle from 5 bytes", "convex from 3 bytes",
                                        "release convex #0", "triangle from 5 bytes", "release triangle #1"}));
    EXPECT_EQ(physics.Find(mesh.GetConvexCollisionMesh()), &physics.meshes[2]);
    EXPECT_EQ(physics.Find(mesh.GetTriangleCollisionMesh()), &physics.meshes[3]);
}

TEST(MeshCollisionTest, DestructionReleasesEachCollisionMeshOnce)
{
    CollisionFields fields = WithUsage(kMeshUsageConvexCollision | kMeshUsageTriangleCollision);
    const std::vector<uint8_t> bytes = MeshFileWith(fields);
    const std::vector<std::string> expected = {"triangle from 4 vertices, options 0",
                                               "convex from 4 vertices, options 0", "release triangle #0",
                                               "release convex #1"};
    for (bool cleanedUp : {true, false})
    {
        FakePhysicsModule physics;
        {
            Mesh mesh(kMemBaseObject);
            Load(bytes, mesh);
            if (cleanedUp)
            {
                mesh.CleanupBeforeDelete();
                EXPECT_EQ(physics.calls, expected);
                EXPECT_EQ(mesh.GetConvexCollisionMesh(), nullptr);
                EXPECT_EQ(mesh.GetTriangleCollisionMesh(), nullptr);
            }
        }
        EXPECT_EQ(physics.calls, expected) << cleanedUp;
    }
}

TEST(MeshCollisionTest, AMeshWithoutItsCPUVerticesIsRefused)
{
    CollisionFields fields = WithUsage(kMeshUsageConvexCollision | kMeshUsageTriangleCollision);
    const std::vector<uint8_t> bytes = MeshFileWith(fields, false);
    const char* const kRefusal =
        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.";
    FakePhysicsModule physics;
    LogCapture log;

    // On the loading thread the vertices are still there.
    Mesh mesh(kMemBaseObject);
    Load(bytes, mesh);
    EXPECT_EQ(physics.calls.size(), 2u);
    EXPECT_FALSE(log.Contains(kRefusal));

    // Once awake the mesh keeps only what it uploaded: asking again is refused.
    Mesh uploaded(kMemBaseObject);
    ReadObjectFromBytes<BinaryObjectReader>(bytes, uploaded);
    uploaded.AwakeAfterLoad(0);
    ASSERT_EQ(uploaded.GetVertexCount(), 4u);
    ASSERT_EQ(uploaded.GetVertexData().GetData(), nullptr);
    physics.calls.clear();
    uploaded.CreateCollisionMeshes();
    EXPECT_TRUE(physics.calls.empty());
    EXPECT_EQ(log.Count(kRefusal), 2);
    EXPECT_EQ(uploaded.GetConvexCollisionMesh(), nullptr);
    EXPECT_EQ(uploaded.GetTriangleCollisionMesh(), nullptr);
}

TEST(MeshCollisionTest, WithoutAModuleNothingIsMade)
{
    ASSERT_EQ(GetPhysicsModule(), nullptr);
    CollisionFields fields = WithBakedBytes({1, 2, 3, 4}, {5});
    fields.usageFlags = kMeshUsageConvexCollision | kMeshUsageTriangleCollision;
    const std::vector<uint8_t> bytes = MeshFileWith(fields);
    LogCapture log;
    Mesh mesh(kMemBaseObject);
    Load(bytes, mesh);
    EXPECT_EQ(mesh.GetConvexCollisionMesh(), nullptr);
    EXPECT_EQ(mesh.GetTriangleCollisionMesh(), nullptr);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    mesh.CleanupBeforeDelete();
}
