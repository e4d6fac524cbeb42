// The shape module: where each shape places new particles and where it
// heads them, its clamps and the first layout's cone, its seed; and the mesh
// shape: area-weighted triangles, edges, vertex colours, strips, and a mesh
// that goes away or gives nothing to emit from.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace ParticleTest;

// Drives a shape module to birth particles and compares their positions, velocities, colours and
// rotation axes with values worked out by hand. The fixture tests build a whole system through
// Emit, which configures it before Play and steps it once, so what they read back is the state at
// birth. The bounds and axis tests skip the system and call a bare ShapeModule. Meshes made by the
// fixture stay in its list until TearDown, because the modules refer to them by pointer. Tests
// that count random outcomes rely on the fixed seed and on limits set well away from the expected
// share.
constexpr float kShapeTolerance = 1e-4f;

// Shared setup for tests that need a running system: Emit is the base, EmitOnMesh layers the mesh
// settings on it, and MakeMesh supplies meshes whose normals give a known +z direction.
class ParticleShape : public ParticleSystemTest
{
protected:
    // A played system whose shape module is set up by the configure step,
    // stepped once: a burst of count particles sits where the shape put it,
    // at start speed 1.
    ParticleSystem& Emit(uint16_t count, const std::function<void(ShapeModule&)>& configure)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            // A fixed seed makes each run draw the same samples, so the tests that count how many
            // particles fall somewhere give the same result every time.
            s.GetReadOnlyState().randomSeed = 1234;
            EmissionModule& emission = s.GetEmissionModule();
            // With the rate at zero the burst is the only source, so the particle count equals
            // count exactly.
            emission.rate.SetScalar(0.0f);
            emission.m_BurstCount = 1;
            emission.cnt[0] = count;
            // The cap has to be at least the burst, or fewer particles than count would be born.
            s.GetInitialModule().maxNumParticles = count;
            ShapeModule& shape = s.GetShapeModule();
            shape.enabled = true;
            // Runs last, so a test can override what was set above, and before Play, so the first
            // burst already uses its shape.
            configure(shape);
        });
        system.Play(false);
        Step(system, 0.01f);
        return system;
    }

    Mesh& NewMesh()
    {
        // Each holder sits on the heap, so when the vector grows only the pointers move and a Mesh
        // reference handed out earlier stays valid.
        m_Meshes.push_back(std::make_unique<ScopedObject<Mesh>>());
        return *m_Meshes.back()->object;
    }

    // A mesh of the positions and triangle indices, with a normal +z at
    // every vertex and the colour when one is given.
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices,
                   GfxPrimitiveType topology = kPrimitiveTriangles, const ColorRGBA32* color = nullptr)
    {
        Mesh& mesh = NewMesh();
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        const std::vector<Vector3f> normals(positions.size(), Vector3f(0.0f, 0.0f, 1.0f));
        mesh.SetNormals(normals.data(), uint32_t(normals.size()));
        if (color != nullptr)
        {
            const std::vector<ColorRGBA32> colors(positions.size(), *color);
            mesh.SetColors32(colors.data(), uint32_t(colors.size()));
        }
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a reference.
        EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, false));
        return mesh;
    }

    // Emits from the mesh with the placement.
    ParticleSystem& EmitOnMesh(Mesh& mesh, int placement, uint16_t count)
    {
        return Emit(count, [&](ShapeModule& shape) {
            shape.type = ShapeModule::kMesh;
            shape.placementMode = placement;
            shape.m_Mesh = &mesh;
        });
    }

    void TearDown() override
    {
        // The meshes must go before the base is torn down. Left to the destructor, they would be
        // released after it, since TearDown runs before the fixture is destroyed.
        m_Meshes.clear();
        ParticleSystemTest::TearDown();
    }

    std::vector<std::unique_ptr<ScopedObject<Mesh>>> m_Meshes;
};

// Runs a table of shapes through the same emission and hands each particle's position and velocity
// to that row's check.
TEST_F(ParticleShape, EachShapeKeepsItsParticlesInsideAndHeadsThemItsWay)
{
    using Check = std::function<void(const Vector3f& position, const Vector3f& velocity)>;
    const auto outward = [](float radius) {
        return [radius](const Vector3f& p, const Vector3f& v) {
            EXPECT_LE(Magnitude(p), radius + kShapeTolerance);
            // At the centre the outward direction is undefined and dividing by the length would
            // blow up, so such a particle is only held to the radius.
            if (Magnitude(p) > kShapeTolerance)
            {
                // Start speed is 1, so the velocity should equal the unit vector from the centre:
                // a particle at (0, 0, 1.5) must move at (0, 0, 1).
                EXPECT_NEAR(Magnitude(v - p / Magnitude(p)), 0.0f, kShapeTolerance);
            }
        };
    };
    const auto upper = [](const Vector3f& p, const Vector3f&) { EXPECT_GE(p.z, 0.0f); };
    const auto alongZ = [](const Vector3f&, const Vector3f& v) {
        EXPECT_NEAR(Magnitude(v - Vector3f(0.0f, 0.0f, 1.0f)), 0.0f, kShapeTolerance);
    };
    // The rows set only what matters to their shape and leave the rest at the module's defaults;
    // the angle 0 cone does not set a type at all.
    const struct
    {
        const char* name;
        std::function<void(ShapeModule&)> configure;
        Check check;
    } cases[] = {
        {"sphere of radius 2", [](ShapeModule& s) { s.type = ShapeModule::kSphere, s.radius = 2.0f; }, outward(2.0f)},
        {"sphere shell", [](ShapeModule& s) { s.type = ShapeModule::kSphereShell, s.radius = 2.0f; },
         [](const Vector3f& p, const Vector3f&) { EXPECT_NEAR(Magnitude(p), 2.0f, kShapeTolerance); }},
        {"hemisphere", [](ShapeModule& s) { s.type = ShapeModule::kHemisphere; }, upper},
        {"hemisphere shell", [](ShapeModule& s) { s.type = ShapeModule::kHemisphereShell; }, upper},
        {"cone of angle 0", [](ShapeModule& s) { s.angle = 0.0f; }, alongZ},
        {"box (2, 4, 6)",
         [](ShapeModule& s) { s.type = ShapeModule::kBox, s.boxX = 2.0f, s.boxY = 4.0f, s.boxZ = 6.0f; },
         [&](const Vector3f& p, const Vector3f& v) {
             // The box settings are full sizes centred on the emitter, so the limits are their
             // halves: 2, 4, 6 give 1, 2, 3.
             EXPECT_LE(std::fabs(p.x), 1.0f);
             EXPECT_LE(std::fabs(p.y), 2.0f);
             EXPECT_LE(std::fabs(p.z), 3.0f);
             alongZ(p, v);
         }},
        {"circle of arc 90", [](ShapeModule& s) { s.type = ShapeModule::kCircle, s.arc = 90.0f, s.radius = 3.0f; },
         [](const Vector3f& p, const Vector3f&) {
             // The arc opens from +x towards +y, so 90 degrees allows angles from 0 to pi/2. The
             // tolerance covers points on either border that rounding puts just outside.
             const float phi = std::atan2(p.y, p.x);
             EXPECT_GE(phi, -kShapeTolerance);
             EXPECT_LE(phi, 1.5707964f + kShapeTolerance);
             EXPECT_LE(Magnitude(p), 3.0f + kShapeTolerance);
             EXPECT_EQ(p.z, 0.0f);
         }},
        {"line", [](ShapeModule& s) { s.type = ShapeModule::kSingleSidedEdge; },
         [](const Vector3f& p, const Vector3f& v) {
             // The line lies on the x axis, so y and z must be exactly 0, and it heads its
             // particles along +y.
             EXPECT_EQ(p.y, 0.0f);
             EXPECT_EQ(p.z, 0.0f);
             EXPECT_NEAR(Magnitude(v - Vector3f(0.0f, 1.0f, 0.0f)), 0.0f, kShapeTolerance);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = Emit(200, c.configure);
        const ParticleSystemParticles& particles = system.GetParticles();
        // Stops here on a wrong count, since the loop below would pass without checking anything
        // if no particle had been born.
        ASSERT_EQ(particles.GetCount(), 200u);
        for (size_t i = 0; i < particles.GetCount(); ++i)
            c.check(particles.position[i], particles.velocity[i]);
    }
}

// Both descriptions come from a Simulate that restarts, so they compare two runs of equal length
// from the same seed, not the first Emit against a restart.
TEST_F(ParticleShape, AFixedSeedRepeatsItsShapeSamplesAfterARestart)
{
    ParticleSystem& system = Emit(50, [](ShapeModule& shape) { shape.type = ShapeModule::kSphere; });
    system.Simulate(0.1f, true);
    const std::string first = DescribeParticles(system);
    system.Simulate(0.1f, true);
    EXPECT_EQ(DescribeParticles(system), first);
    // Two empty descriptions would also be equal; a line break shows that there were particles to
    // compare.
    EXPECT_NE(first.find('\n'), std::string::npos);
}

TEST_F(ParticleShape, ReadingClampsTheSettingsAndTheFirstLayoutsConeTakesRandomDirections)
{
    ParticleSystem& written = MakeSystem();
    ShapeModule& stored = written.GetShapeModule();
    // Each value lies outside its range so that a read has to move it: type 20 ends as the line,
    // angle 120 as 90, radius 0 as 0.01, arc -5 as 0 and placement 7 as kTriangle.
    stored.type = 20;
    stored.angle = 120.0f;
    stored.radius = 0.0f;
    stored.arc = -5.0f;
    stored.placementMode = 7;
    // The writer stores the values as they are and clamps them afterwards.
    const std::vector<uint8_t> bytes = WriteObjectToBytes(written);
    // A separate object receives the bytes, so the values checked below have come through the
    // read.
    ScopedObject<ParticleSystem> read;
    ReadObjectFromBytes(bytes, *read);
    const ShapeModule& shape = read->GetShapeModule();
    EXPECT_EQ(shape.type, ShapeModule::kSingleSidedEdge);
    EXPECT_EQ(shape.angle, 90.0f);
    EXPECT_EQ(shape.radius, 0.01f);
    EXPECT_EQ(shape.arc, 0.0f);
    EXPECT_EQ(shape.placementMode, ShapeModule::kTriangle);

    // A cone stored by the first layout.
    ScopedObject<ParticleSystem> cone;
    cone->GetShapeModule().type = ShapeModule::kCone;
    TypeTree tree;
    BuildObjectTypeTree(*cone, sizeof(ParticleSystem), tree);
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        if (std::string(TypeTreeIterator(&tree, i).Name()) == "ShapeModule")
        {
            EXPECT_EQ(tree.GetNode(i).m_Version, 2);
            // Only the version number in the tree changes; the bytes are still today's. The reader
            // therefore takes them for the first layout, and any difference in the result comes
            // from its upgrade step.
            tree.GetNode(i).m_Version = 1;
        }
    }
    ScopedObject<ParticleSystem> upgraded;
    ReadObjectMatching(tree, WriteObjectToBytes(*cone), *upgraded);
    EXPECT_TRUE(upgraded->GetShapeModule().randomDirection);
    // upgraded still holds true from the cone, so a false afterwards shows both that this read
    // replaced the value and that the upgrade is limited to cones.
    ReadObjectMatching(tree, WriteObjectToBytes(written), *upgraded);
    EXPECT_FALSE(upgraded->GetShapeModule().randomDirection) << "a line is not a cone";
}

TEST_F(ParticleShape, ConesLeanWithTheBirthPointUnlessTheirDirectionIsRandom)
{
    // Without a random direction a disc cone heads a particle along
    // (sin A * p.xy / r, cos A): the centre along +z, the rim by the full angle.
    const auto alongItsBirthPoint = [](const Vector3f& p, const Vector3f& v, float radius, float angleRadians) {
        // With angle 30 and radius 2, a particle at x = 2 heads along (0.5, 0, 0.866), the full 30
        // degrees. At x = 1 the vector is (0.25, 0, 0.866), which normalizes to about (0.277, 0,
        // 0.961), a lean of about 16 degrees. The length is below 1 inside the rim, hence the
        // division.
        const Vector3f expected(std::sin(angleRadians) * p.x / radius, std::sin(angleRadians) * p.y / radius,
                                std::cos(angleRadians));
        return Magnitude(v - expected / Magnitude(expected)) < kShapeTolerance;
    };
    const float angle30 = 30.0f / 360.0f * 2.0f * 3.1415927f;
    // The return type is spelled out because a plain lambda would deduce a value and copy the
    // particles. The reference stays good after the call since the system outlives the lambda.
    const auto emitCone = [&](int type, float angle, bool randomDirection) -> const ParticleSystemParticles& {
        return Emit(300,
                    [&](ShapeModule& shape) {
                        shape.type = type;
                        shape.radius = 2.0f;
                        shape.angle = angle;
                        shape.randomDirection = randomDirection;
                    })
            .GetParticles();
    };

    const ParticleSystemParticles& fixed = emitCone(ShapeModule::kCone, 30.0f, false);
    for (size_t i = 0; i < fixed.GetCount(); ++i)
        EXPECT_TRUE(alongItsBirthPoint(fixed.position[i], fixed.velocity[i], 2.0f, angle30)) << i;

    const ParticleSystemParticles& random = emitCone(ShapeModule::kCone, 30.0f, true);
    int independent = 0;
    for (size_t i = 0; i < random.GetCount(); ++i)
    {
        // Counts the particles whose direction does not follow from their birth point. A few of
        // the 300 may match by chance, so the test asks for more than 250, not for all.
        independent += alongItsBirthPoint(random.position[i], random.velocity[i], 2.0f, angle30) ? 0 : 1;
        // cos 30 is about 0.866, the smallest z a unit direction within 30 degrees of +z can have.
        EXPECT_GE(random.velocity[i].z, std::cos(angle30) - kShapeTolerance) << "still inside the cone";
    }
    EXPECT_GT(independent, 250);

    // At 90 degrees the cosine term vanishes and the directions lie flat in the xy plane. The
    // small tolerance is there because the cosine of a float pi/2 is not exactly 0.
    const ParticleSystemParticles& flat = emitCone(ShapeModule::kConeShell, 90.0f, false);
    for (size_t i = 0; i < flat.GetCount(); ++i)
        EXPECT_NEAR(flat.velocity[i].z, 0.0f, 1e-6f);

    // A cone volume with a random direction heads anywhere on the sphere.
    const ParticleSystemParticles& volume = emitCone(ShapeModule::kConeVolume, 30.0f, true);
    int downward = 0;
    for (size_t i = 0; i < volume.GetCount(); ++i)
        downward += volume.velocity[i].z < 0.0f ? 1 : 0;
    // Directions spread evenly over the sphere would send about 150 of 300 downward, while
    // directions kept inside the 30 degree cone would send none.
    EXPECT_GT(downward, 100);
}

// Calls CalculateProceduralBounds on a bare module with hand-worked boxes. The birth box is scaled
// first and the travel added unscaled: the hemisphere's x is 2 * 2 + 1 = 5, not 6. The birth place
// stays inside even when the near travel is above 0, so the plain box keeps z = -3 and reaches 3 +
// 3 = 6.
TEST(ShapeModuleBounds, TheShapesBoxIsWidenedByItsDirectionsOverTheTravel)
{
    const struct
    {
        const char* name;
        int type;
        bool randomDirection;
        Vector3f scale;
        // The sign matters only for a fixed direction. For the random cone volume, travels of -1
        // and -2 count by their larger length, 2, so x and y go from 1 to 3 and z from 0..2 to
        // -2..4.
        float nearTravel, farTravel;
        Vector3f min, max;
    } cases[] = {
        // Box (2, 4, 6) heading +z.
        {"box", ShapeModule::kBox, false, Vector3f(1, 1, 1), 1.0f, 3.0f, Vector3f(-1, -2, -3), Vector3f(1, 2, 6)},
        // Hemisphere of radius 2, stretched along x, heading into z >= 0.
        {"hemisphere", ShapeModule::kHemisphere, false, Vector3f(2, 1, 1), 0.0f, 1.0f, Vector3f(-5, -3, 0),
         Vector3f(5, 3, 3)},
        // Cone volume of angle 0 and length 2: random directions take the
        // whole box and the travel's lengths.
        {"random cone volume", ShapeModule::kConeVolume, true, Vector3f(1, 1, 1), -1.0f, -2.0f, Vector3f(-3, -3, -2),
         Vector3f(3, 3, 4)},
        {"cone volume", ShapeModule::kConeVolume, false, Vector3f(1, 1, 1), 0.0f, 1.0f, Vector3f(-1, -1, 0),
         Vector3f(1, 1, 3)},
        // No mesh: the zero box.
        {"mesh without a mesh", ShapeModule::kMesh, false, Vector3f(1, 1, 1), 0.0f, 1.0f, Vector3f(-1, -1, -1),
         Vector3f(1, 1, 1)},
        {"line", ShapeModule::kSingleSidedEdge, false, Vector3f(1, 1, 1), 0.0f, 1.0f, Vector3f(-2, -0.1f, -0.1f),
         Vector3f(2, 1.1f, 0.1f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape(nullptr);
        shape.type = c.type;
        shape.randomDirection = c.randomDirection;
        // The condition groups as (hemisphere or line) ? 2 : 1, because || binds tighter than the
        // conditional operator.
        shape.radius = c.type == ShapeModule::kHemisphere || c.type == ShapeModule::kSingleSidedEdge ? 2.0f : 1.0f;
        // Angle 0 makes the cone volume a straight cylinder, so its x and y stay at the radius of
        // 1 and only z grows with the travel, from 2 to 3.
        shape.angle = 0.0f;
        shape.length = 2.0f;
        shape.boxX = 2.0f;
        shape.boxY = 4.0f;
        shape.boxZ = 6.0f;
        ParticleBounds bounds;
        shape.CalculateProceduralBounds(bounds, c.scale, c.nearTravel, c.farTravel);
        EXPECT_NEAR(Magnitude(bounds.min - c.min), 0.0f, kShapeTolerance);
        EXPECT_NEAR(Magnitude(bounds.max - c.max), 0.0f, kShapeTolerance);
    }
}

// Checks the order in which Start looks for an axis: +z crossed with the direction, then +z
// crossed with the offset from the centre if the direction is along z, then the fixed y axis.
TEST(ShapeModuleAxis, TheAxisOfRotationComesFromTheDirectionThenTheOffsetThenY)
{
    ParticleSystemState st;
    Matrix4x4f identity;
    identity.SetIdentity();
    // Prepares particles by hand in place of an emission. The velocities start at length 1 along
    // +z, so what Start leaves in them can be read as a unit direction.
    const auto start = [&](ShapeModule& shape) {
        ParticleSystemParticles particles;
        particles.SetUsesAxisOfRotation();
        particles.Resize(50);
        for (size_t i = 0; i < particles.GetCount(); ++i)
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
        shape.Start(st, particles, identity, 0);
        return particles;
    };

    // A leaning rim cone: the axis is +z crossed with the direction.
    ShapeModule cone(nullptr);
    cone.type = ShapeModule::kConeShell;
    // At 45 degrees each rim direction has a sideways part of about 0.707, so the division below
    // never meets a zero length.
    cone.angle = 45.0f;
    const ParticleSystemParticles leaning = start(cone);
    for (size_t i = 0; i < leaning.GetCount(); ++i)
    {
        const Vector3f& v = leaning.velocity[i];
        // (0, 0, 1) crossed with v is (-v.y, v.x, 0). For v = (0.707, 0, 0.707) the axis is (0, 1,
        // 0).
        const Vector3f expected = Vector3f(-v.y, v.x, 0.0f) / Magnitude(Vector3f(-v.y, v.x, 0.0f));
        EXPECT_NEAR(Magnitude(leaning.axisOfRotation[i] - expected), 0.0f, kShapeTolerance) << i;
    }

    // Heading +z from a flat box: the axis comes from the position offset.
    ShapeModule box(nullptr);
    box.type = ShapeModule::kBox;
    box.boxX = box.boxY = 4.0f;
    // No depth, so the particles differ only in x and y, each within 2 of the centre.
    box.boxZ = 0.0f;
    const ParticleSystemParticles flat = start(box);
    for (size_t i = 0; i < flat.GetCount(); ++i)
    {
        const Vector3f& p = flat.position[i];
        const float squared = p.x * p.x + p.y * p.y;
        // The offset counts only when it is more than 0.1 long, as 0.01 is compared with its
        // square. At (1, 1) the axis is about (-0.707, 0.707, 0); at (0.05, 0) the square is
        // 0.0025 and the axis falls back to y.
        const Vector3f expected =
            squared > 0.01f ? Vector3f(-p.y, p.x, 0.0f) / std::sqrt(squared) : Vector3f(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(Magnitude(flat.axisOfRotation[i] - expected), 0.0f, kShapeTolerance) << i;
    }

    // From the centre along +z: (0, 1, 0).
    box.boxX = box.boxY = 0.0f;
    // A box of no size puts all 50 particles at the centre, where neither the direction nor the
    // offset gives an axis.
    const ParticleSystemParticles centred = start(box);
    for (size_t i = 0; i < centred.GetCount(); ++i)
        EXPECT_EQ(centred.axisOfRotation[i], Vector3f(0.0f, 1.0f, 0.0f));
}

// Separates two outcomes that are easy to confuse: a usable mesh without normals places its
// particles and stops them, while a mesh or placement that cannot be used leaves position and
// velocity untouched.
TEST_F(ParticleShape, AMeshWithoutNormalsOrIndicesOrAPlacementGivesNoDirectionOrNothing)
{
    // Vertices without normals: the zero direction, so no speed, unless the
    // direction is random.
    Mesh& bare = NewMesh();
    // Each vertex is at distance 1 from the origin, so the length of a particle's position tells
    // whether it was put on one.
    const Vector3f positions[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    bare.SetVertices(positions, 3);
    const uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(bare.SetIndices(triangle, 3, 0, kPrimitiveTriangles, false));
    const ParticleSystemParticles& still = EmitOnMesh(bare, ShapeModule::kVertex, 20).GetParticles();
    ASSERT_EQ(still.GetCount(), 20u);
    for (size_t i = 0; i < still.GetCount(); ++i)
    {
        EXPECT_EQ(still.velocity[i], Vector3f());
        EXPECT_NEAR(Magnitude(still.position[i]), 1.0f, kShapeTolerance) << "on a vertex";
    }
    const ParticleSystemParticles& moving = Emit(20, [&](ShapeModule& shape) {
                                                shape.type = ShapeModule::kMesh;
                                                shape.m_Mesh = &bare;
                                                shape.randomDirection = true;
                                            }).GetParticles();
    // A random direction has length 1 and does not need the normals, so the start speed of 1 comes
    // through whole.
    for (size_t i = 0; i < moving.GetCount(); ++i)
        EXPECT_NEAR(Magnitude(moving.velocity[i]), 1.0f, kShapeTolerance);

    // Vertices but no index data: nothing, even from the vertices.
    Mesh& unindexed = NewMesh();
    unindexed.SetVertices(positions, 3);
    const ParticleSystemParticles& none = EmitOnMesh(unindexed, ShapeModule::kVertex, 5).GetParticles();
    // The shape does not decide how many are born: the burst still gives 5, which sit at the
    // origin with the +z velocity they had before the shape ran.
    ASSERT_EQ(none.GetCount(), 5u);
    EXPECT_EQ(none.position[0], Vector3f());
    EXPECT_EQ(none.velocity[0], Vector3f(0.0f, 0.0f, 1.0f));

    // A placement set past the three (no read clamped it) places nothing.
    const ParticleSystemParticles& unplaced = EmitOnMesh(bare, 3, 5).GetParticles();
    ASSERT_EQ(unplaced.GetCount(), 5u);
    EXPECT_EQ(unplaced.position[0], Vector3f());
    // The same mesh gave zero velocity with a valid placement, so +z here shows that the shape
    // left the particle alone and did not apply the missing normal.
    EXPECT_EQ(unplaced.velocity[0], Vector3f(0.0f, 0.0f, 1.0f));
}

TEST_F(ParticleShape, TrianglesArePickedByTheirAreaAndEdgePointsLieOnAnEdge)
{
    // Areas 3 and 1, far apart.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0),  Vector3f(3, 0, 0),  Vector3f(0, 2, 0),
                                             Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
    Mesh& mesh = MakeMesh(positions, {0, 1, 2, 3, 4, 5});
    ParticleSystem& system = EmitOnMesh(mesh, ShapeModule::kTriangle, 4000);
    // The right triangles have areas 3 * 2 / 2 = 3 and 2 * 1 / 2 = 1.
    EXPECT_FLOAT_EQ(system.GetShapeModule().GetMeshArea(), 4.0f);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 4000u);
    int onLarger = 0;
    for (size_t i = 0; i < particles.GetCount(); ++i)
        onLarger += particles.position[i].x < 5.0f ? 1 : 0;
    // The larger triangle holds 3 of 4 units of area. Over 4000 draws the standard deviation of
    // the share is about 0.007, so 0.03 leaves ample room, while picking triangles evenly would
    // give 0.5 and fail.
    EXPECT_NEAR(double(onLarger) / 4000.0, 0.75, 0.03);
    // Normals +z: the particles head along z.
    EXPECT_NEAR(Magnitude(particles.velocity[0] - Vector3f(0, 0, 1)), 0.0f, kShapeTolerance);

    ParticleSystem& edges = EmitOnMesh(mesh, ShapeModule::kEdge, 600);
    const auto distanceToSegment = [](const Vector3f& p, const Vector3f& a, const Vector3f& b) {
        const Vector3f ab = b - a;
        // Clamping t keeps the nearest point on the segment; beyond an end the distance is taken
        // to that end and not to the endless line.
        const float t = std::clamp(Dot(p - a, ab) / Dot(ab, ab), 0.0f, 1.0f);
        return Magnitude(p - (a + ab * t));
    };
    int onEachEdge[3] = {};
    for (size_t i = 0; i < edges.GetParticles().GetCount(); ++i)
    {
        const Vector3f& p = edges.GetParticles().position[i];
        // The first triangle reaches x = 3 and the second begins at x = 10, so x = 5 tells which
        // three vertices to measure against.
        const size_t first = p.x < 5.0f ? 0 : 3;
        const Vector3f& a = positions[first];
        const Vector3f& b = positions[first + 1];
        const Vector3f& c = positions[first + 2];
        const float distances[3] = {distanceToSegment(p, a, c), distanceToSegment(p, b, c), distanceToSegment(p, a, b)};
        const float* nearest = std::min_element(distances, distances + 3);
        EXPECT_LT(*nearest, kShapeTolerance) << p.x << " " << p.y;
        // The pointer difference is the index of the nearest edge, in the order ac, bc, ab. A
        // point on a corner counts for the first of its edges in that order.
        ++onEachEdge[nearest - distances];
    }
    for (int edge = 0; edge < 3; ++edge)
        EXPECT_GT(onEachEdge[edge], 100) << "edge " << edge;
}

TEST_F(ParticleShape, VertexColoursTintTheParticlesByte255KeepingAndByte0Clearing)
{
    // Mixes full and empty bytes so that each channel shows on its own whether it was kept or
    // cleared, alpha included.
    const ColorRGBA32 tint(255, 0, 255, 0);
    Mesh& mesh =
        MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}, kPrimitiveTriangles, &tint);
    ParticleSystem& emitted = Emit(10, [&](ShapeModule& shape) {
        shape.type = ShapeModule::kMesh;
        shape.placementMode = ShapeModule::kVertex;
        shape.m_Mesh = &mesh;
    });
    // The start colour was white; the vertex colour leaves 255 and clears 0.
    for (size_t i = 0; i < emitted.GetParticleCount(); ++i)
        EXPECT_EQ(emitted.GetParticles().color[i], ColorRGBA32(255, 0, 255, 0));

    InitialModule& initial = emitted.GetInitialModule();
    initial.startColor.maxColor = ColorRGBA32(200, 100, 50, 25);
    // The restart emits the burst again, so these particles are born with the new start colour.
    // Each byte is scaled by its vertex byte over 255: 200 and 50 stay, while 100 and 25 become 0.
    emitted.Simulate(0.05f, true);
    ASSERT_GT(emitted.GetParticleCount(), 0u);
    EXPECT_EQ(emitted.GetParticles().color[0], ColorRGBA32(200, 0, 50, 0));
}

TEST_F(ParticleShape, AStripEmitsFromItsTrianglesAlone)
{
    // Two unit quads five apart, joined by degenerate triangles.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                             Vector3f(1, 1, 0), Vector3f(5, 0, 0), Vector3f(6, 0, 0),
                                             Vector3f(5, 1, 0), Vector3f(6, 1, 0)};
    // Ten indices make eight triangles. The four in the middle, from (2, 3, 3) to (4, 4, 5),
    // repeat an index and have no area, which leaves two real triangles of 0.5 for each quad and a
    // total of 2.
    Mesh& mesh = MakeMesh(positions, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, kPrimitiveTriangleStrip);
    ParticleSystem& system = EmitOnMesh(mesh, ShapeModule::kTriangle, 500);
    EXPECT_FLOAT_EQ(system.GetShapeModule().GetMeshArea(), 2.0f);
    int onFirst = 0;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
    {
        const float x = system.GetParticles().position[i].x;
        // A particle between x = 1 and x = 5 could only have come from a joining triangle, since
        // those span the gap.
        EXPECT_TRUE(x <= 1.0f + kShapeTolerance || x >= 5.0f - kShapeTolerance) << x;
        onFirst += x < 3.0f ? 1 : 0;
    }
    // Both quads have area 1, so about 250 of the 500 should land on each.
    EXPECT_GT(onFirst, 150);
    EXPECT_LT(onFirst, 350);
}

TEST_F(ParticleShape, AMeshThatGoesOrGivesNothingLeavesTheParticlesAtTheEmitter)
{
    // No vertex is at the origin, so a position of zero can only mean that the mesh was not used.
    Mesh& mesh = MakeMesh({Vector3f(1, 1, 1), Vector3f(2, 1, 1), Vector3f(1, 2, 1)}, {0, 1, 2});
    ParticleSystem& system = EmitOnMesh(mesh, ShapeModule::kVertex, 5);
    EXPECT_EQ(system.GetShapeModule().GetBoundMesh(), &mesh);
    EXPECT_NE(system.GetParticles().position[0], Vector3f());

    // Only the message is sent; the Mesh object lives on in the fixture. The module has to let go
    // of it on the notice alone.
    mesh.NotifyUsers(kOnDidModifyMeshDelete);
    EXPECT_EQ(system.GetShapeModule().GetBoundMesh(), nullptr);
    system.Clear(true);
    system.GetEmissionModule().m_BurstCount = 1;
    // Taking the cycle back to its start lets the burst fire again in the next step without
    // another Play.
    system.GetState().cycleTime = 0.0f;
    Step(system, 0.01f);
    ASSERT_EQ(system.GetParticleCount(), 5u);
    EXPECT_EQ(system.GetParticles().position[0], Vector3f());
    EXPECT_EQ(system.GetParticles().velocity[0], Vector3f(0.0f, 0.0f, 1.0f));

    // A mesh without positions, or whose indices pass its vertices, counts as none.
    Mesh& noPositions = MakeMesh({Vector3f(1, 1, 1), Vector3f(2, 1, 1), Vector3f(1, 2, 1)}, {0, 1, 2});
    // The channel is removed after the indices were accepted, which leaves a mesh with index data
    // but no positions to read.
    noPositions.RemoveChannel(kShaderChannelVertex);
    ParticleSystem& fromNoPositions = EmitOnMesh(noPositions, ShapeModule::kVertex, 5);
    EXPECT_EQ(fromNoPositions.GetShapeModule().GetBoundMesh(), nullptr);
    EXPECT_EQ(fromNoPositions.GetParticles().position[0], Vector3f());

    Mesh& stored = MakeMesh({Vector3f(1, 1, 1), Vector3f(2, 1, 1), Vector3f(1, 2, 1)}, {0, 1, 2});
    std::vector<uint8_t> bytes = WriteObjectToBytes(stored);
    // The indices 0, 1, 2 as 16-bit little-endian values, the form in which they are looked for in
    // the written bytes.
    const uint8_t indices[] = {0, 0, 1, 0, 2, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(indices), std::end(indices));
    ASSERT_NE(at, bytes.end());
    // Byte 4 is the low byte of the third index, so the triangle becomes 0, 1, 9 in a mesh of
    // three vertices. Editing the bytes brings the index in through the read and not through
    // SetIndices.
    at[4] = 9;
    Mesh& pastItsVertices = NewMesh();
    LogCapture console;
    ReadObjectFromBytes(bytes, pastItsVertices);
    ParticleSystem& fromPast = EmitOnMesh(pastItsVertices, ShapeModule::kTriangle, 5);
    EXPECT_EQ(fromPast.GetShapeModule().GetBoundMesh(), nullptr);
    EXPECT_EQ(fromPast.GetParticles().position[0], Vector3f());
}

TEST_F(ParticleShape, AMeshChangedWhileTheFramesJobsRunLetsThemFinishFirst)
{
    CreateJobScheduler(2);
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    EmitOnMesh(mesh, ShapeModule::kTriangle, 100);
    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    // Without jobs in flight at this point, finding none after the message would prove nothing.
    ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight);
    mesh.NotifyUsers(kOnDidModifyMesh);
    // NotifyUsers must not return before the jobs are done, because they may still be reading the
    // mesh that is about to change.
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    // Still closes the update opened by BeginUpdateAll, although the jobs have already finished,
    // and does so before the scheduler is destroyed.
    ParticleSystem::EndUpdateAll();
    DestroyJobScheduler();
}
} // namespace
