/*
 * Follows a mesh from its vertices and indices to cooked kit meshes, and on to the colliders, ray
 * hits and module calls that use them. GetCollisionMeshData welds equal vertices and joins the
 * submeshes into one triangle list. Cooking builds kit meshes from such data, directly or by way
 * of baked bytes, and drops degenerate triangles but keeps a remap to the mesh's own triangle
 * numbers. The fixture initialises the physics module before each test and cleans it up after, and
 * kit meshes a test makes itself are released by that test.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshCollisionFile.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>
#include <vector>

namespace
{
// A square of side 2 in the plane y = 0 facing up, its four corners and a
// fifth vertex at the third corner's place.
const Vector3f kSquareVertices[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {1, 0, 1}};
// A triangle with two equal corners, then the square's two.
const uint32_t kSquareTriangles[] = {0, 1, 1, 0, 2, 1, 0, 3, 4};

// Copies into a standard vector, so that the expected lists can be written in place and a failure
// prints the values.
std::vector<uint16_t> ToVector(const dynamic_array<uint16_t>& values)
{
    return std::vector<uint16_t>(values.begin(), values.end());
}

class CollisionMeshTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        RegisterPhysicsModule(m_Modules);
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kInitialize);
        m_Identity.SetIdentity();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the module goes before the base fixture is torn down.
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kCleanup);
        PhysicsTest::TearDown();
    }

    // The square with its vertices and triangles, readable.
    static void MakeSquare(Mesh& mesh)
    {
        mesh.SetName("Square");
        mesh.SetVertices(kSquareVertices, 5);
        mesh.SetTriangles(kSquareTriangles, 9, 0);
    }
    // The square's vertices with one submesh of the topology.
    static void MakeSubMesh(Mesh& mesh, GfxPrimitiveType topology, const uint32_t* indices, uint32_t count)
    {
        mesh.SetName("Square");
        mesh.SetVertices(kSquareVertices, 5);
        mesh.SetIndices(indices, count, 0, topology, false);
    }

    ModuleCallbacks m_Modules;
    Matrix4x4f m_Identity;
};

TEST_F(CollisionMeshTest, TrianglesAndStripsAreWeldedIntoOneList)
{
    Mesh mesh(kMemBaseObject);
    MakeSquare(mesh);
    // The second submesh takes the strip, while submesh 0 keeps the square's list.
    mesh.SetSubMeshCount(2, false);
    // A strip whose first two triangles are degenerate.
    const uint32_t strip[] = {0, 1, 1, 2, 3};
    mesh.SetIndices(strip, 5, 1, kPrimitiveTriangleStrip, false);

    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    ASSERT_TRUE(GetCollisionMeshData(mesh, vertices, indices, remap));
    EXPECT_EQ(vertices.size(), 4u) << "the fifth vertex is the third's";
    // One entry for each original vertex, giving its place among the welded ones: vertex 4 lies
    // where vertex 2 does, so it maps to 2.
    EXPECT_EQ(ToVector(remap), (std::vector<uint16_t>{0, 1, 2, 3, 2}));
    // The list's nine indices come first, with 0 3 4 welded to 0 3 2. Its degenerate 0 1 1 is
    // kept, so later triangles keep their numbers. The strip 0 1 1 2 3 makes (0 1 1), (1 1 2) and
    // (1 2 3); the first two are left out, and the third stands at an even place, so its winding
    // is not swapped.
    EXPECT_EQ(ToVector(indices), (std::vector<uint16_t>{0, 1, 1, 0, 2, 1, 0, 3, 2, 1, 2, 3}));
}

TEST_F(CollisionMeshTest, IndicesPastTheVerticesGiveNoCollisionData)
{
    Mesh mesh(kMemBaseObject);
    MakeSquare(mesh);
    // Byte-swapped, the square's indices 1 to 4 name vertices 256 to 1024.
    mesh.SwapIndexBytes();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // A remap left from an earlier mesh is no answer.
    dynamic_array<uint16_t> remap(3, uint16_t(0), kMemTempAlloc);
    LogCapture log;
    EXPECT_FALSE(GetCollisionMeshData(mesh, vertices, indices, remap));
    // Index 0 is the same with its bytes swapped, so the first one out of range is index 1, read
    // as 256.
    EXPECT_TRUE(log.Contains("index 256 is out of range of 5 vertices")) << log.Text();
}

TEST_F(CollisionMeshTest, UnusableMeshesAreReportedWithTheMeshsDetails)
{
    const std::string details = " , Mesh asset path \"\" Mesh name \"Square\"";
    // Four valid indices make one whole quad or two whole lines, so the topology alone is at
    // fault.
    const uint32_t four[] = {0, 1, 2, 3};
    struct Case
    {
        const char* name;
        GfxPrimitiveType topology;
        std::string message;
    };
    // The hint about \"Keep Quads\" belongs to the quads message alone.
    const Case cases[] = {
        {"quads", kPrimitiveQuads,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings." +
             details},
        {"lines", kPrimitiveLines,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\"." +
             details},
    };
    for (const Case& test : cases)
    {
        Mesh mesh(kMemBaseObject);
        MakeSubMesh(mesh, test.topology, four, 4);
        LogCapture log;
        EXPECT_EQ(CreateKitMeshFromMesh(mesh, false, m_Identity, 0), nullptr) << test.name;
        EXPECT_EQ(CreateKitMeshFromMesh(mesh, true, m_Identity, 0), nullptr) << test.name;
        // Asking for a triangle mesh and for a convex one each report the fault, hence two.
        EXPECT_EQ(log.Count(test.message), 2) << log.Text();
    }

    Mesh noIndices(kMemBaseObject);
    noIndices.SetName("Square");
    noIndices.SetVertices(kSquareVertices, 5);
    Mesh uploaded(kMemBaseObject);
    MakeSquare(uploaded);
    uploaded.SetIsReadable(false);
    // After this call the unreadable mesh holds no vertex data in memory, which is what cooking
    // would have to read.
    uploaded.AwakeAfterLoad(0);
    ASSERT_EQ(uploaded.GetVertexData().GetData(), nullptr);
    Mesh empty(kMemBaseObject);
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // CookMesh returns no status here: a failure shows as empty bytes, with the reason in the log.
    CookMesh(noIndices, false, kPhysicsKitPlatformARM, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh 0 has no indices." + details)) << log.Text();
    CookMesh(uploaded, false, kPhysicsKitPlatformARM, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(log.Count("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible." +
                        details),
              1);
    // The earlier messages must go, because the check below wants no line at all.
    log.Clear();
    CookMesh(empty, false, kPhysicsKitPlatformARM, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.Lines().empty()) << "a mesh without vertices is no error";
}

TEST_F(CollisionMeshTest, CookedBytesRebuildTheMeshCookedDirectly)
{
    Mesh mesh(kMemBaseObject);
    MakeSquare(mesh);
    IPhysics* physics = GetPhysicsModule();
    ASSERT_NE(physics, nullptr);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    physics->CookMesh(mesh, false, kPhysicsKitPlatformARM, bytes);
    // An assertion and not an expectation, since the next line reads byte 5.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[5], kPhysicsKitPlatformARM);

    // The same square is made into a kit mesh in two ways, straight from the mesh and from the
    // cooked bytes, and both must agree.
    auto* direct = static_cast<PhysicsKitTriangleMesh*>(physics->CreateKitMeshFromMesh(mesh, false, m_Identity, 0));
    auto* baked =
        static_cast<PhysicsKitTriangleMesh*>(physics->CreateKitMeshFromCookedData(false, bytes.data(), bytes.size()));
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(baked, nullptr);
    // The mesh has three triangles, but the first has two equal corners and is dropped in cooking.
    ASSERT_EQ(baked->GetNbTriangles(), 2u);
    ASSERT_EQ(baked->GetNbVertices(), direct->GetNbVertices());
    EXPECT_EQ(std::vector<uint32_t>(baked->GetTriangles(), baked->GetTriangles() + 6),
              std::vector<uint32_t>(direct->GetTriangles(), direct->GetTriangles() + 6));
    // The remap goes from cooked to mesh numbers: cooked triangles 0 and 1 were the mesh's 1 and
    // 2.
    EXPECT_EQ(std::vector<uint32_t>(baked->GetTrianglesRemap(), baked->GetTrianglesRemap() + 2),
              (std::vector<uint32_t>{1, 2}));
    // The module's interface deals in its own handle types for kit objects, hence the casts in
    // both directions.
    physics->ReleaseKitObject(reinterpret_cast<KitTriangleMesh*>(direct));
    physics->ReleaseKitObject(reinterpret_cast<KitTriangleMesh*>(baked));

    EXPECT_EQ(physics->CreateKitMeshFromCookedData(true, bytes.data(), bytes.size()), nullptr) << "not a hull";
    const PhysicsKitHeightFieldSample samples[4];
    PhysicsKitHeightFieldDesc field;
    field.nbRows = 2;
    field.nbColumns = 2;
    // Count, stride and data: 2 rows of 2 columns need 4 samples.
    field.samples = {4, sizeof(PhysicsKitHeightFieldSample), samples};
    KitHeightField* kitField = physics->CreateHeightField(field);
    ASSERT_NE(kitField, nullptr);
    EXPECT_EQ(reinterpret_cast<PhysicsKitHeightField*>(kitField)->GetNbColumns(), 2u);
    physics->ReleaseKitObject(kitField);
    // Four bytes end before the platform byte at index 5, so the reader has to check the size
    // before it trusts the content.
    const uint8_t shortBytes[] = {'O', 'K', 'T', 'M'};
    EXPECT_EQ(physics->CreateKitMeshFromCookedData(false, shortBytes, sizeof(shortBytes)), nullptr);
    // The platform the kit was set to stays.
    physics->CookMesh(mesh, false, 9, bytes);
    // The array still held the bytes of the first cook, so being empty shows that a refused cook
    // clears its output.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(GetKitCooking()->GetParams().targetPlatform, kPhysicsKitPlatformARM);
}

TEST_F(CollisionMeshTest, AMirroringTransformCooksTheWindingFlippedWhenAsked)
{
    Mesh mesh(kMemBaseObject);
    MakeSquare(mesh);
    Matrix4x4f mirror;
    // A negative scale on one axis mirrors the mesh, which turns every triangle's winding round.
    mirror.SetScale(Vector3f(1, 1, -2));
    struct Case
    {
        uint32_t options;
        float z;
        bool facesUp;
    };
    // The vertex checked is (1, 0, 1), so its z becomes -2 when the matrix is applied and stays 1
    // when the options leave the matrix out. Flipping the winding makes up for the mirroring, so
    // the square faces up again.
    const Case cases[] = {
        {kCookTransformed, -2.0f, false},
        {kCookTransformed | kCookFlipNormals, -2.0f, true},
        {0, 1.0f, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.options);
        auto* cooked = static_cast<PhysicsKitTriangleMesh*>(CreateKitMeshFromMesh(mesh, false, mirror, test.options));
        ASSERT_NE(cooked, nullptr);
        EXPECT_EQ(cooked->GetVertices()[2].z, test.z);
        const uint32_t* corners = cooked->GetTriangles();
        const Vector3f a = FromKit(cooked->GetVertices()[corners[0]]);
        const Vector3f b = FromKit(cooked->GetVertices()[corners[1]]);
        const Vector3f c = FromKit(cooked->GetVertices()[corners[2]]);
        // The normal's y tells the side. Untransformed, the corners 0 2 1 give edges (2, 0, 2) and
        // (2, 0, 0) and y = 4. Mirrored, the first edge is (2, 0, -4) and y = -8.
        EXPECT_EQ(Cross(b - a, c - a).y > 0.0f, test.facesUp);
        cooked->Release();
    }
}

TEST_F(CollisionMeshTest, AMeshHitNamesTheMeshsTriangle)
{
    // The mesh needs an instance ID here, because the module reports the collider's mesh by that
    // ID below.
    ScopedObject<Mesh> square;
    Mesh& mesh = *square;
    MakeSquare(mesh);
    auto* kitMesh = static_cast<PhysicsKitTriangleMesh*>(CreateKitMeshFromMesh(mesh, false, m_Identity, 0));
    ASSERT_NE(kitMesh, nullptr);
    GameObject& floor = MakeObject("Floor");
    TestMeshCollider& collider = Add<TestMeshCollider>(floor);
    collider.m_Mesh = &mesh;
    collider.Create(PhysicsKitGeometry::TriangleMesh(*kitMesh), false);
    // The shape keeps its own reference to the kit mesh, so the test can give up its own before
    // the rays are cast.
    kitMesh->Release();

    struct Case
    {
        float x;
        float z;
        int32_t triangle;
    };
    // Triangle 0 of the mesh has two equal corners and was not cooked.
    const Case cases[] = {{0.5f, -0.5f, 1}, {-0.5f, 0.5f, 2}};
    for (const Case& test : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(m_Manager->Raycast(Ray{Vector3f(test.x, 3, test.z), Vector3f(0, -1, 0)}, ~0u,
                                       kQueryTriggerUseGlobal, hit, 10.0f));
        EXPECT_EQ(hit.collider, &collider);
        // The kit's cooked triangles are 0 and 1, but the hit gives the mesh's numbers. The
        // diagonal x = z parts the square: (0.5, -0.5) lies on the side of corner (1, -1), which
        // is triangle 1, and (-0.5, 0.5) on that of triangle 2.
        EXPECT_EQ(hit.faceID, test.triangle);
        EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    }
    ASSERT_NE(mesh.GetInstanceID(), 0);
    EXPECT_EQ(GetPhysicsModule()->GetMeshColliderMeshID(collider), mesh.GetInstanceID());
    EXPECT_EQ(PendingReportText("Trouble", &collider),
              "Trouble Scene hierarchy path \"Floor\", Mesh asset path \"\" Mesh name \"Square\"");
}

TEST_F(CollisionMeshTest, AMeshReadWithBakedBytesGetsItsKitMeshes)
{
    Mesh source(kMemBaseObject);
    MakeSquare(source);
    CollisionFields fields;
    // Both kinds are asked for, but only triangle bytes are baked below, so the convex mesh has to
    // be cooked while loading.
    fields.usageFlags = kMeshUsageTriangleCollision | kMeshUsageConvexCollision;
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    CookMesh(source, false, kPhysicsKitPlatformARM, triangles);
    fields.triangles.assign(triangles.begin(), triangles.end());
    const std::vector<uint8_t> bytes = MeshFileWith(source, fields);

    Mesh mesh(kMemBaseObject);
    // The read must use up exactly the bytes written, or the fields after the collision data would
    // be out of step.
    ASSERT_EQ(ReadObjectFromBytes(bytes, mesh), bytes.size());
    LogCapture log;
    // Reading only stores the baked bytes; the kit meshes are there once this call has run. The
    // log capture starts before it to catch the convex failure.
    mesh.AwakeOnLoadingThread();
    auto* baked = reinterpret_cast<PhysicsKitTriangleMesh*>(mesh.GetTriangleCollisionMesh());
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(baked->GetNbTriangles(), 2u);
    // The square is flat: the convex mesh the usage flags ask for cannot be cooked.
    EXPECT_EQ(mesh.GetConvexCollisionMesh(), nullptr);
    EXPECT_EQ(log.Count("have no volume"), 1) << log.Text();
    // The mesh owns its kit meshes and gives them up here, so baked must not be used after this.
    mesh.CleanupBeforeDelete();
    EXPECT_EQ(mesh.GetTriangleCollisionMesh(), nullptr);
}

TEST_F(CollisionMeshTest, TheModuleIsPublishedFromInitialiseToCleanup)
{
    ASSERT_NE(dynamic_cast<PhysicsModule*>(GetPhysicsModule()), nullptr);
    RunModuleCallbacks(m_Modules, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    // Started again because TearDown runs the cleanup callbacks once more.
    RunModuleCallbacks(m_Modules, ModuleCallbacks::kInitialize);
    EXPECT_NE(GetPhysicsModule(), nullptr);
}

TEST_F(CollisionMeshTest, BodiesAndCollidersThroughTheModule)
{
    IPhysics& physics = *GetPhysicsModule();
    GameObject& moving = MakeObject("Moving", Vector3f(0, 5, 0));
    Rigidbody& body = AddBody(moving);
    TestSphereCollider& sphere = AddSphere(moving, 0.5f);
    RigidbodyState state;
    state.position = Vector3f(1, 2, 3);
    // A quarter turn about z: sin 45° and cos 45° are both 0.7071.
    state.rotation = Quaternionf(0, 0, 0.70710677f, 0.70710677f);
    state.velocity = Vector3f(4, 5, 6);
    state.angularVelocity = Vector3f(0, 1, 0);
    physics.SetRigidBodyState(body, state);

    RigidbodyState read;
    physics.GetRigidBodyState(body, read);
    EXPECT_NEAR(read.position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(read.rotation.z, 0.70710677f, 1e-5f);
    EXPECT_NEAR(read.velocity.z, 6.0f, 1e-5f);
    EXPECT_NEAR(read.angularVelocity.y, 1.0f, 1e-5f);
    EXPECT_NEAR(physics.GetRigidBodyVelocity(body).x, 4.0f, 1e-5f);
    EXPECT_EQ(physics.GetGravity(), m_Manager->GetGravity());
    EXPECT_EQ(physics.GetColliderValue(sphere), 1);

    // Components of other classes are left alone.
    physics.SetRigidBodyState(sphere, RigidbodyState());
    physics.GetRigidBodyState(sphere, read);
    // read still held the body's position from the call above, so this shows that the state is
    // reset for other components and not left as it was.
    EXPECT_EQ(read.position, Vector3f());
    // The body is still at the x it was given, untouched by the call on the sphere.
    EXPECT_NEAR(FromKit(body.GetActor()->GetGlobalPose().p).x, 1.0f, 1e-5f);
    EXPECT_EQ(physics.GetMeshColliderMeshID(sphere), 0);

    TestCapsuleCollider& capsule = Add<TestCapsuleCollider>(MakeObject("Capsule"));
    capsule.Create(PhysicsKitGeometry::Capsule(0.5f, 0.5f), false);
    // The collider's height counts the round ends and the kit's half height does not, so 3 becomes
    // 3 / 2 - 0.5 = 1.
    physics.CapsuleColliderSetHeight(capsule, 3.0f);
    EXPECT_EQ(capsule.m_Height, 3.0f);
    EXPECT_NEAR(capsule.GetShape()->GetGeometry().halfHeight, 1.0f, 1e-5f);
}
} // namespace
