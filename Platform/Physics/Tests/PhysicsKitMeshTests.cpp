/*
 * Tests the cooking of triangle and convex meshes, the loading of the cooked bytes, and the shapes
 * made from meshes and height fields. A description goes through the cooking object into a byte
 * stream, the physics object reads that stream back into a mesh, and a shape built on the mesh
 * then answers rays or carries a falling ball. Height fields skip cooking and come straight from
 * samples. Refused input shows as a null or false result and as error codes gathered by the base
 * fixture. Meshes are reference counted, so a test can release its own hold once a shape has taken
 * one.
 */
#include "Platform/Physics/Tests/PhysicsKitTestSupport.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A quad of two triangles in the plane y = 0 whose fronts face up, after a
// triangle with two equal corners.
const PhysicsKitVec3 kQuadPoints[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
// Read in threes: 0, 1, 1 has no area; 0, 2, 1 and 0, 3, 2 make the quad. For 0, 2, 1 the edges
// from corner 0 are (2, 0, 2) and (2, 0, 0), whose cross product (0, 4, 0) points up.
const uint32_t kQuadTriangles[] = {0, 1, 1, 0, 2, 1, 0, 3, 2};

// The corners of a unit cube and its centre.
const PhysicsKitVec3 kCubePoints[] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                      {1, -1, 1},   {1, 1, 1},   {-1, 1, 1}, {0, 0, 0}};

// Adds a cooking object to the base fixture, with helpers that describe, cook and load the
// constant shapes.
class PhysicsKitMeshTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        // The base goes first because cooking is created on its foundation.
        PhysicsKitTest::SetUp();
        m_Cooking = PhysicsKitCreateCooking(kPhysicsKitVersion, *m_Foundation, PhysicsKitCookingParams());
        ASSERT_NE(m_Cooking, nullptr);
    }
    void TearDown() override
    {
        // Cooking is released before the base tears down, since the base releases the foundation
        // and then expects no live blocks.
        m_Cooking->Release();
        PhysicsKitTest::TearDown();
    }

    // The braces hold a count, a stride in bytes and a pointer. The count of 3 includes the
    // degenerate triangle. The indices are 32-bit, so a caller that passes the 16-bit flag must
    // replace the triangles too.
    static PhysicsKitTriangleMeshDesc QuadDesc(uint16_t flags = 0)
    {
        PhysicsKitTriangleMeshDesc desc;
        desc.points = {4, sizeof(PhysicsKitVec3), kQuadPoints};
        desc.triangles = {3, 3 * sizeof(uint32_t), kQuadTriangles};
        desc.flags = flags;
        return desc;
    }
    // Passes all nine points, centre included, and leaves finding the hull to the cooking. Limits
    // used in these tests are 256 and 5, which cook, and 3, which is refused.
    static PhysicsKitConvexMeshDesc CubeDesc(uint16_t vertexLimit = 256)
    {
        PhysicsKitConvexMeshDesc desc;
        desc.points = {9, sizeof(PhysicsKitVec3), kCubePoints};
        desc.flags = kPhysicsKitConvexComputeConvex;
        desc.vertexLimit = vertexLimit;
        return desc;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed cook
    // is recorded and the bytes written so far are still returned.
    std::vector<uint8_t> CookQuad(uint16_t flags = 0)
    {
        ByteStream stream;
        EXPECT_TRUE(m_Cooking->CookTriangleMesh(QuadDesc(flags), stream));
        return stream.data;
    }
    // Loads from a fresh stream, so reading starts at position 0 whatever was read before. The
    // result is null when the bytes are refused; otherwise the caller holds a reference to
    // release.
    PhysicsKitTriangleMesh* ReadTriangles(const std::vector<uint8_t>& bytes)
    {
        ByteStream stream;
        stream.data = bytes;
        return m_Physics->CreateTriangleMesh(stream);
    }
    // A static floor of the quad at the origin.
    PhysicsKitShape& QuadFloor(PhysicsKitTriangleMesh& mesh, const PhysicsKitVec3& scale = {1, 1, 1})
    {
        PhysicsKitActor& floor = Add(m_Physics->CreateRigidStatic({}));
        // The shape takes its own reference on the mesh, so the caller may release its hold
        // afterwards.
        PhysicsKitShape* shape = floor.CreateShape(PhysicsKitGeometry::TriangleMesh(mesh, scale), *m_Material);
        EXPECT_NE(shape, nullptr);
        return *shape;
    }

    PhysicsKitCooking* m_Cooking = nullptr;
};

TEST_F(PhysicsKitMeshTest, CookedTrianglesLeaveOutDegenerateOnesAndRemapTheRest)
{
    PhysicsKitTriangleMesh* mesh = ReadTriangles(CookQuad());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNbVertices(), 4u);
    // Vertices keep their source order: number 2 is still (1, 0, 1).
    EXPECT_EQ(mesh->GetVertices()[2].x, 1.0f);
    ASSERT_EQ(mesh->GetNbTriangles(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(mesh->GetTriangles(), mesh->GetTriangles() + 6),
              (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    ASSERT_NE(mesh->GetTrianglesRemap(), nullptr);
    // The remap table leads from a cooked triangle to its source: cooked 0 was source 1 and cooked
    // 1 was source 2, as source 0 was dropped.
    EXPECT_EQ(std::vector<uint32_t>(mesh->GetTrianglesRemap(), mesh->GetTrianglesRemap() + 2),
              (std::vector<uint32_t>{1, 2}));
    mesh->Release();

    // Flipped, with 16-bit indices, without the remap table.
    const uint16_t shortTriangles[] = {0, 2, 1, 0, 3, 2};
    // Flipping swaps the last two corners of a triangle, so 0, 2, 1 comes out as 0, 1, 2 and 0, 3,
    // 2 as 0, 2, 3. The stride shrinks to 6 bytes with the 16-bit indices.
    PhysicsKitTriangleMeshDesc desc = QuadDesc(kPhysicsKitMeshFlipNormals | kPhysicsKitMesh16BitIndices);
    desc.triangles = {2, 3 * sizeof(uint16_t), shortTriangles};
    PhysicsKitCookingParams params;
    params.suppressTriangleMeshRemapTable = true;
    // The parameters stay set on the cooking object; other tests are untouched because SetUp makes
    // a new one for each.
    m_Cooking->SetParams(params);
    ByteStream stream;
    ASSERT_TRUE(m_Cooking->CookTriangleMesh(desc, stream));
    mesh = m_Physics->CreateTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(mesh->GetTriangles(), mesh->GetTriangles() + 6),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->GetTrianglesRemap(), nullptr);
    mesh->Release();
    EXPECT_TRUE(m_Errors.codes.empty());
}

TEST_F(PhysicsKitMeshTest, InvalidDescriptionsCookNothing)
{
    const uint32_t outOfRange[] = {0, 1, 4};
    const uint32_t degenerate[] = {0, 1, 1};
    const PhysicsKitVec3 notFinite[] = {{0, 0, 0}, {1, NAN, 0}, {0, 0, 1}};
    const PhysicsKitVec3 flat[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    struct Case
    {
        const char* name;
        PhysicsKitTriangleMeshDesc desc;
    };
    // Each case starts as the valid quad and then has one part spoiled, so a refusal can be traced
    // to that part.
    std::vector<Case> cases(4, {"", QuadDesc()});
    cases[0].name = "an index past the points";
    // Four points allow the indices 0 to 3, so 4 is the first one out of range. The stride of 12
    // is three 4-byte indices.
    cases[0].desc.triangles = {1, 12, outOfRange};
    cases[1].name = "only degenerate triangles";
    cases[1].desc.triangles = {1, 12, degenerate};
    cases[2].name = "a point that is not finite";
    cases[2].desc.points = {3, 12, notFinite};
    // Skipping three indices gives the triangle 0, 2, 1, which is sound for three points and
    // leaves the NaN as the reason for refusal.
    cases[2].desc.triangles = {1, 12, kQuadTriangles + 3};
    cases[3].name = "no points";
    cases[3].desc.points = {};
    for (const Case& test : cases)
    {
        ByteStream stream;
        EXPECT_FALSE(m_Cooking->CookTriangleMesh(test.desc, stream)) << test.name;
        EXPECT_TRUE(stream.data.empty()) << test.name;
    }
    PhysicsKitConvexMeshDesc planar = CubeDesc();
    planar.points = {4, sizeof(PhysicsKitVec3), flat};
    PhysicsKitConvexMeshDesc withoutHull = CubeDesc();
    withoutHull.flags = 0;
    // Four points in one plane enclose no volume, a zero flag word does not ask for a hull, and a
    // limit of 3 is below the four corners the simplest solid needs.
    for (const PhysicsKitConvexMeshDesc& desc : {planar, withoutHull, CubeDesc(3)})
    {
        ByteStream stream;
        EXPECT_FALSE(m_Cooking->CookConvexMesh(desc, stream));
        EXPECT_TRUE(stream.data.empty());
    }
    // Four triangle cases and three convex cases leave one code each, seven in all.
    EXPECT_EQ(m_Errors.codes, std::vector<int>(7, kPhysicsKitInvalidParameter));
}

TEST_F(PhysicsKitMeshTest, ConvexMeshesKeepTheHullWithinTheVertexLimit)
{
    ByteStream stream;
    ASSERT_TRUE(m_Cooking->CookConvexMesh(CubeDesc(), stream));
    PhysicsKitConvexMesh* cube = m_Physics->CreateConvexMesh(stream);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetNbVertices(), 8u) << "the centre is not on the hull";
    // A cube corner has x at -1 or 1, while the centre has 0, so this also shows that the centre
    // was the point left out.
    for (uint32_t i = 0; i < cube->GetNbVertices(); ++i)
        EXPECT_EQ(std::fabs(cube->GetVertices()[i].x), 1.0f);
    cube->Release();

    ByteStream limited;
    ASSERT_TRUE(m_Cooking->CookConvexMesh(CubeDesc(5), limited));
    PhysicsKitConvexMesh* reduced = m_Physics->CreateConvexMesh(limited);
    ASSERT_NE(reduced, nullptr);
    // The limit of 5 forces some of the eight corners out, but at least 4 must remain for the hull
    // to have volume.
    EXPECT_LE(reduced->GetNbVertices(), 5u);
    EXPECT_GE(reduced->GetNbVertices(), 4u);
    reduced->Release();
}

TEST_F(PhysicsKitMeshTest, CookedBytesThatDoNotHoldTogetherMakeNoMesh)
{
    const std::vector<uint8_t> good = CookQuad();
    // The sizes give the layout: 8 header bytes, two 4-byte counts, 4 vertices of 12 bytes from
    // offset 16, 2 triangles of 12 bytes from 64, and 2 remap entries from 88, 96 bytes in total.
    // The offsets below depend on it.
    ASSERT_EQ(good.size(), 8u + 8u + 4 * 12u + 2 * 12u + 2 * 4u);
    struct Case
    {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // Each entry names a byte to overwrite. Offset 11 is the top byte of the little-endian vertex
    // count, so 0x40 there turns 4 into 0x40000004, and offset 64 is the first index, where 4 is
    // one past the last vertex.
    const Case corruptions[] = {
        {"tag", 0, 'X'},
        {"version", 4, 2},
        {"platform", 5, 7},
        {"unknown flag", 6, 2},
        {"reserved byte", 7, 1},
        {"vertex count past the data", 11, 0x40},
        {"triangle count past the data", 12, 9},
        {"no vertices", 8, 0},
        {"an index past the vertices", 64, 4},
        {"a coordinate that is not finite", 16 + 3, 0x7f},
    };
    for (const Case& test : corruptions)
    {
        std::vector<uint8_t> bytes = good;
        // Two cases need a whole 4-byte value: zeros clear the vertex count, and four 0xff bytes
        // read as a float are a NaN.
        if (std::string(test.name) == "no vertices")
            std::fill_n(bytes.begin() + 8, 4, 0);
        else if (std::string(test.name) == "a coordinate that is not finite")
            std::fill_n(bytes.begin() + 16, 4, 0xff);
        else
            bytes[test.offset] = test.value;
        EXPECT_EQ(ReadTriangles(bytes), nullptr) << test.name;
    }
    // Cuts the data at 0, 7, 14 and so on up to 91 bytes, which ends it inside different sections.
    for (size_t length = 0; length < good.size(); length += 7)
        EXPECT_EQ(ReadTriangles(std::vector<uint8_t>(good.begin(), good.begin() + length)), nullptr) << length;

    // Triangle bytes are not a convex mesh.
    ByteStream stream;
    stream.data = good;
    EXPECT_EQ(m_Physics->CreateConvexMesh(stream), nullptr);
    // One error per refusal: 10 corruptions, (96 + 6) / 7 = 14 truncated lengths and the convex
    // attempt make 25.
    EXPECT_EQ(m_Errors.codes.size(), std::size(corruptions) + (good.size() + 6) / 7 + 1);
}

TEST_F(PhysicsKitMeshTest, RaysMeetTrianglesFromTheFrontWithTheirIndexAndCoordinates)
{
    PhysicsKitTriangleMesh* mesh = ReadTriangles(CookQuad());
    ASSERT_NE(mesh, nullptr);
    // The scale widens the quad to run from -2 to 2 in x and z. The shape keeps the mesh alive
    // after the release below.
    PhysicsKitShape& floor = QuadFloor(*mesh, {2, 1, 2});
    mesh->Release();

    PhysicsKitRaycastHit hit;
    ASSERT_TRUE(floor.Raycast({1.0f, 5, -1.0f}, {0, -1, 0}, 10.0f, hit));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // The face index counts cooked triangles; the source index of this one would be 1.
    EXPECT_EQ(hit.faceIndex, 0u) << "corners 0, 2, 1 at (-2, -2), (2, 2), (2, -2)";
    // With corner 0 as origin, u goes towards corner 2 and v towards corner 1: 0.25 * (4, 4) + 0.5
    // * (4, 0) = (3, 1), which added to (-2, -2) gives the hit at (1, -1).
    EXPECT_NEAR(hit.u, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.v, 0.5f, 1e-4f);
    const float diagonal = std::sqrt(0.5f);
    // Falling 5 while moving 5 along x, the ray lands at (0, 0, 1.9). That is past the unscaled
    // edge at z = 1 and on the other triangle.
    ASSERT_TRUE(floor.Raycast({-5.0f, 5, 1.9f}, {diagonal, -diagonal, 0}, 20.0f, hit)) << "the scale reaches out to 2";
    EXPECT_EQ(hit.faceIndex, 1u);
    EXPECT_FALSE(floor.Raycast({0.5f, -5, 0.5f}, {0, 1, 0}, 10.0f, hit)) << "from behind";
    EXPECT_FALSE(floor.Raycast({3.0f, 5, 0}, {0, -1, 0}, 10.0f, hit)) << "beside it";
}

TEST_F(PhysicsKitMeshTest, MeshesLiveWhileShapesHoldThemAndGoWithThePhysics)
{
    PhysicsKitTriangleMesh* mesh = ReadTriangles(CookQuad());
    ASSERT_NE(mesh, nullptr);
    PhysicsKitShape& floor = QuadFloor(*mesh);
    // One reference belongs to the test and one to the shape.
    EXPECT_EQ(mesh->GetReferenceCount(), 2u);
    mesh->Release();
    EXPECT_EQ(mesh->GetReferenceCount(), 1u);
    PhysicsKitActor& ball = Ball(1.0f);
    // Thirty steps of 0.02 are 0.6 seconds; the ball drops 0.5 in about 0.32 and has time to
    // settle with its centre one radius above the plane.
    Step(30);
    EXPECT_NEAR(ball.GetGlobalPose().p.y, 0.5f, 0.05f) << "resting on the triangles";
    // The shape holds the last reference, so releasing its actor lets the mesh go as well.
    floor.GetActor()->Release();

    // A mesh nobody released is freed with the physics object (TearDown
    // counts the blocks).
    ASSERT_NE(ReadTriangles(CookQuad()), nullptr);
}

TEST_F(PhysicsKitMeshTest, ATriangleMeshOnADynamicActorOnlyAnswersQueries)
{
    PhysicsKitTriangleMesh* mesh = ReadTriangles(CookQuad());
    ASSERT_NE(mesh, nullptr);
    PhysicsKitActor& body = Add(m_Physics->CreateRigidDynamic({}));
    const PhysicsKitGeometry geometry = PhysicsKitGeometry::TriangleMesh(*mesh);
    // Three calls ask for more than queries on a dynamic body: a shape with the default flags, a
    // trigger, and the later switch to simulation. Each leaves one error, and the refused switch
    // keeps the old flags.
    EXPECT_EQ(body.CreateShape(geometry, *m_Material), nullptr);
    EXPECT_EQ(body.CreateShape(geometry, *m_Material, kPhysicsKitShapeTrigger), nullptr);
    PhysicsKitShape* query = body.CreateShape(geometry, *m_Material, kPhysicsKitShapeSceneQuery);
    ASSERT_NE(query, nullptr);
    query->SetFlags(kPhysicsKitShapeSimulation);
    EXPECT_EQ(query->GetFlags(), uint32_t(kPhysicsKitShapeSceneQuery));
    EXPECT_EQ(m_Errors.codes, std::vector<int>(3, kPhysicsKitInvalidOperation));
    mesh->Release();
}

TEST_F(PhysicsKitMeshTest, ABodyRestsOnAConvexMeshAndRaysMeetItsHull)
{
    ByteStream stream;
    ASSERT_TRUE(m_Cooking->CookConvexMesh(CubeDesc(), stream));
    PhysicsKitConvexMesh* cube = m_Physics->CreateConvexMesh(stream);
    ASSERT_NE(cube, nullptr);
    // The block's centre is at -1 and its half height is 1, so its top lies at y = 0.
    PhysicsKitActor& block = Add(m_Physics->CreateRigidStatic({{}, {0, -1, 0}}));
    PhysicsKitShape* shape = block.CreateShape(PhysicsKitGeometry::ConvexMesh(*cube, {3, 1, 3}), *m_Material);
    ASSERT_NE(shape, nullptr);
    cube->Release();
    PhysicsKitRaycastHit hit;
    // At x = 2.5 the ray meets the hull only because the scale of 3 is applied; the unscaled cube
    // ends at 1. A hull hit carries no face number.
    ASSERT_TRUE(shape->Raycast({2.5f, 5, 0}, {0, -1, 0}, 10.0f, hit));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    EXPECT_EQ(hit.faceIndex, kPhysicsKitNoFace);
    PhysicsKitActor& ball = Ball(1.0f);
    Step(30);
    EXPECT_NEAR(ball.GetGlobalPose().p.y, 0.5f, 0.05f);
}
} // namespace

namespace
{
TEST_F(PhysicsKitMeshTest, RaysMeetAHeightFieldAtItsScaledSamples)
{
    // Three rows along X, three columns along Z; the heights rise with the row.
    std::vector<PhysicsKitHeightFieldSample> samples(9);
    // Samples are stored row by row, so row 1, column 2 is element 5, with height 2 + 1 = 3.
    for (uint32_t row = 0; row < 3; ++row)
    {
        for (uint32_t column = 0; column < 3; ++column)
            samples[row * 3 + column].height = int16_t(2 * row + (row == 1 && column == 2 ? 1 : 0));
    }
    PhysicsKitHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = {9, sizeof(PhysicsKitHeightFieldSample), samples.data()};
    PhysicsKitHeightField* field = m_Physics->CreateHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetHeight(1, 2), 3);
    PhysicsKitActor& ground = Add(m_Physics->CreateRigidStatic({{}, {10, 0, 0}}));
    // The factors are 0.5 for height, 2 between rows and 4 between columns. Height 3 becomes 1.5,
    // and x = 12 on the ground at 10 is row 1.
    PhysicsKitShape* shape = ground.CreateShape(PhysicsKitGeometry::HeightField(*field, 0.5f, 2.0f, 4.0f), *m_Material);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(field->GetReferenceCount(), 2u);
    field->Release();

    struct Case
    {
        float x;
        float z;
        float height;
    };
    // Samples at (10 + 2 row, 4 column): row 1 is 1 high but 1.5 at column 2;
    // between samples the height runs along the edge.
    const Case cases[] = {{12, 4, 1.0f}, {12, 6, 1.25f}, {11, 0, 0.5f}, {10, 4, 0.0f}};
    for (const Case& test : cases)
    {
        PhysicsKitRaycastHit hit;
        // At z = 6 the ray falls halfway between columns 1 and 2 of row 1, so the height is (1 +
        // 1.5) / 2 = 1.25.
        ASSERT_TRUE(shape->Raycast({test.x, 10, test.z}, {0, -1, 0}, 20.0f, hit)) << test.x << ", " << test.z;
        EXPECT_NEAR(hit.position.y, test.height, 1e-4f) << test.x << ", " << test.z;
    }
    PhysicsKitRaycastHit hit;
    EXPECT_FALSE(shape->Raycast({9, 10, 0}, {0, -1, 0}, 20.0f, hit)) << "before the first row";

    PhysicsKitActor& body = Add(m_Physics->CreateRigidDynamic({}));
    // The field can still be used here because the ground's shape holds a reference. Like a
    // triangle mesh, it is refused on a dynamic body under the default flags.
    EXPECT_EQ(body.CreateShape(PhysicsKitGeometry::HeightField(*field, 1, 1, 1), *m_Material), nullptr);
    // A single column leaves no cells between samples along Z, and the changed description is
    // refused as an invalid parameter.
    desc.nbColumns = 1;
    EXPECT_EQ(m_Physics->CreateHeightField(desc), nullptr);
    EXPECT_EQ(m_Errors.codes, (std::vector<int>{kPhysicsKitInvalidOperation, kPhysicsKitInvalidParameter}));
}
} // namespace
