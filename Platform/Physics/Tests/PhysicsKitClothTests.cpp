/*
 * Tests cloth made from a small particle grid: fabric creation and its refusals, tethers, motion
 * and separation constraints, collision spheres, and how a moved frame carries the particles. The
 * fixture's Cloth helper builds a fabric and a cloth from a Grid, adds the cloth to the scene and
 * keeps both for TearDown; tests then step the scene and read positions back through Particle. The
 * fixture tracks one cloth at a time, so a test that releases it early has to null the pointer.
 */
#include "Platform/Physics/Tests/PhysicsKitTestSupport.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// A square grid of n x n particles one apart in the plane z = 0, or lying
// flat in y = 0 (its rows along z), its last row fixed, two triangles per cell.
struct Grid
{
    explicit Grid(int n, bool fixLastRow = true, bool flat = false)
    {
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
            {
                const PhysicsKitVec3 pos =
                    flat ? PhysicsKitVec3{float(x), 0.0f, float(y)} : PhysicsKitVec3{float(x), float(y), 0.0f};
                particles.push_back({pos, fixLastRow && y == n - 1 ? 0.0f : 1.0f});
            }
        }
        for (int y = 0; y + 1 < n; ++y)
        {
            for (int x = 0; x + 1 < n; ++x)
            {
                // Particle (x, y) has index y * n + x. For n = 3 the first cell is 0, 1, 3 and 1,
                // 4, 3: two triangles sharing the edge from 1 to 3.
                const uint16_t corner = uint16_t(y * n + x);
                const uint16_t cell[6] = {corner,
                                          uint16_t(corner + 1),
                                          uint16_t(corner + n),
                                          uint16_t(corner + 1),
                                          uint16_t(corner + n + 1),
                                          uint16_t(corner + n)};
                triangles.insert(triangles.end(), cell, cell + 6);
            }
        }
    }
    // The description points into this grid's vectors, so the grid must live, unresized, while the
    // description is in use.
    PhysicsKitClothMeshDesc Desc() const
    {
        PhysicsKitClothMeshDesc desc;
        desc.points = {uint32_t(particles.size()), sizeof(PhysicsKitClothParticle), particles.data()};
        desc.triangles = {uint32_t(triangles.size() / 3), 3 * sizeof(uint16_t), triangles.data()};
        desc.flags = kPhysicsKitMesh16BitIndices;
        return desc;
    }

    std::vector<PhysicsKitClothParticle> particles;
    std::vector<uint16_t> triangles;
};

class PhysicsKitClothTest : public PhysicsKitTest
{
protected:
    // The cloth goes before the fabric it was made from, and both before the base fixture is torn
    // down.
    void TearDown() override
    {
        if (m_Cloth != nullptr)
            m_Cloth->Release();
        if (m_Fabric != nullptr)
            m_Fabric->Release();
        PhysicsKitTest::TearDown();
    }

    PhysicsKitCloth& Cloth(const Grid& grid, const PhysicsKitTransform& pose = {})
    {
        m_Fabric = PhysicsKitClothFabricCreate(*m_Physics, grid.Desc(), {0, -1, 0}, true);
        EXPECT_NE(m_Fabric, nullptr);
        m_Cloth = m_Physics->CreateCloth(pose, *m_Fabric, grid.particles.data(), 0);
        EXPECT_NE(m_Cloth, nullptr);
        m_Scene->AddCloth(*m_Cloth);
        return *m_Cloth;
    }
    // Positions are in the cloth's own frame, not the world; the inertia test relies on this.
    PhysicsKitVec3 Particle(uint32_t index) { return m_Cloth->LockParticleData().particles[index].pos; }

    PhysicsKitClothFabric* m_Fabric = nullptr;
    PhysicsKitCloth* m_Cloth = nullptr;
};

float Distance(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(PhysicsKitClothTest, AFabricTethersItsFreeParticlesAndRefusesBadMeshes)
{
    const Grid grid(3);
    PhysicsKitClothFabric* fabric = PhysicsKitClothFabricCreate(*m_Physics, grid.Desc(), {0, -1, 0}, true);
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->GetNbParticles(), 9u);
    // Nine particles less the fixed row of three leaves six, with one tether each.
    EXPECT_EQ(fabric->GetNbTethers(), 6u);
    fabric->Release();

    Grid outOfRange(3);
    outOfRange.triangles[4] = 9;
    Grid notFinite(3);
    notFinite.particles[2].pos.x = NAN;
    EXPECT_EQ(PhysicsKitClothFabricCreate(*m_Physics, outOfRange.Desc(), {0, -1, 0}, true), nullptr);
    EXPECT_EQ(PhysicsKitClothFabricCreate(*m_Physics, notFinite.Desc(), {0, -1, 0}, true), nullptr);
    EXPECT_EQ(PhysicsKitClothFabricCreate(*m_Physics, PhysicsKitClothMeshDesc(), {0, -1, 0}, true), nullptr);
    // One error for each refused mesh, and none from the good one before them.
    EXPECT_EQ(m_Errors.codes, std::vector<int>(3, kPhysicsKitInvalidParameter));
}

TEST_F(PhysicsKitClothTest, AFlatClothSwingsDownFromItsFixedRowWithinItsTethers)
{
    PhysicsKitCloth& cloth = Cloth(Grid(4, true, true));
    cloth.SetTetherConfig({1.0f, 1.0f});
    EXPECT_EQ(m_Scene->GetNbActors(kPhysicsKitActorCloth), 1u);
    Step(60);
    EXPECT_EQ(Particle(12).z, 3.0f) << "the fixed row stays";
    EXPECT_EQ(Particle(15).y, 0.0f);
    for (uint32_t i = 0; i < 12; ++i)
    {
        const PhysicsKitVec3 p = Particle(i);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        // A particle r rows from the fixed one is tethered r long.
        EXPECT_LE(Distance(p, Particle(12 + i % 4)), float(3 - i / 4) + 1e-3f) << i;
    }
    EXPECT_LT(Particle(0).y, -2.0f) << "the far row swung down";

    PhysicsKitCloth* buffer = nullptr;
    EXPECT_EQ(m_Scene->GetCloths(&buffer, 1), 1u);
    EXPECT_EQ(buffer, &cloth);
    cloth.Release();
    // Nulled so that TearDown does not release the cloth a second time.
    m_Cloth = nullptr;
    EXPECT_EQ(m_Scene->GetNbActors(kPhysicsKitActorCloth), 0u);
}

TEST_F(PhysicsKitClothTest, ConstraintsAndCollisionSpheresHoldTheParticles)
{
    const Grid grid(3, false);
    PhysicsKitCloth& cloth = Cloth(grid);
    // Particle 0 goes nowhere, particle 1 stays within 0.5 of its start, the
    // others are free; particle 2 stays 1 away from (2, 1, 0).
    std::vector<PhysicsKitClothSphere> motion(9, {{}, FLT_MAX});
    motion[0] = {{0, 0, 0}, 0.0f};
    motion[1] = {{1, 0, 0}, 0.5f};
    // A sphere of radius zero keeps a particle away from nothing, so only particle 2 is really
    // held off.
    std::vector<PhysicsKitClothSphere> separation(9, {{0, 100, 0}, 0.0f});
    separation[2] = {{2, 1, 0}, 1.0f};
    cloth.SetMotionConstraints(motion.data());
    cloth.SetSeparationConstraints(separation.data());
    EXPECT_EQ(cloth.GetNbMotionConstraints(), 9u);
    // The ball's top is at y = -2, straight under the column x = 1, so the free particles 4 and 7
    // above it have something to fall on.
    const PhysicsKitClothSphere ball{{1, -3, 0}, 1.0f};
    cloth.SetCollisionSpheres(&ball, 1);
    Step(90);
    EXPECT_NEAR(Distance(Particle(0), {0, 0, 0}), 0.0f, 1e-5f);
    EXPECT_LE(Distance(Particle(1), {1, 0, 0}), 0.5f + 1e-4f);
    EXPECT_GE(Distance(Particle(2), {2, 1, 0}), 1.0f - 1e-4f);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_GE(Distance(Particle(i), ball.pos), 1.0f - 1e-3f) << i;

    cloth.SetMotionConstraints(nullptr);
    EXPECT_EQ(cloth.GetNbMotionConstraints(), 0u);
}

TEST_F(PhysicsKitClothTest, TheFrameCarriesTheParticlesAsTheInertiaScaleSays)
{
    for (float inertia : {0.0f, 1.0f})
    {
        SCOPED_TRACE(inertia);
        PhysicsKitCloth& cloth = Cloth(Grid(2, false));
        // Without gravity, only the move of the frame can shift the particles.
        cloth.SetActorFlag(kPhysicsKitActorDisableGravity, true);
        cloth.SetInertiaScale(inertia);
        // The frame jumps 10 along x in one step. Particle 3 starts at x = 1: with inertia 0 it
        // keeps that local x, and with inertia 1 it keeps its world x, which is 1 - 10 = -9 in the
        // frame.
        cloth.SetTargetPose({{}, {10, 0, 0}});
        Step();
        EXPECT_EQ(cloth.GetGlobalPose().p.x, 10.0f);
        // Without inertia the particles go with the frame; with it they stay in the world.
        EXPECT_NEAR(Particle(3).x, inertia == 0.0f ? 1.0f : -9.0f, 1e-3f);
        const PhysicsKitBounds bounds = cloth.GetWorldBounds(1.0f);
        // These bounds are in the world: the column at local x = 0 is at 10 when carried along and
        // at 0 when left behind.
        EXPECT_NEAR(bounds.minimum.x, inertia == 0.0f ? 10.0f : 0.0f, 1e-3f);
        // The next pass makes a new fabric and cloth, and Cloth would overwrite the pointers to
        // this pair without releasing it.
        cloth.Release();
        m_Fabric->Release();
        m_Cloth = nullptr;
        m_Fabric = nullptr;
    }
}
} // namespace
