/*
 * Tests the kit's vehicles: how mass is shared among wheels, how suspension rays are filtered, and
 * whether a car settles at the height its dimensions predict. The fixture builds one body with
 * four wheels and a batch query, and each driving step casts the suspension rays, turns their
 * results into wheel forces, and then steps the scene. The ray results and wheel states sit in
 * fixture arrays that the tests read afterwards. The vehicle refers to a body, so it is released
 * before that body and before the scene.
 */
#include "Platform/Physics/Tests/PhysicsKitTestSupport.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
// Lets every shape but those whose word 2 is the query's own through.
PhysicsKitQueryHitType OthersOnly(PhysicsKitFilterData query, PhysicsKitFilterData shape, const void*, uint32_t)
{
    // The test for zero keeps unmarked queries from skipping unmarked shapes: 7 against 7 is
    // ignored, while 7 against 0 and 0 against 0 both block.
    return query.word2 != 0 && query.word2 == shape.word2 ? kPhysicsKitHitNone : kPhysicsKitHitBlock;
}

// Answers touch for each shape, the car's own box included; the filter test still expects a
// blocking hit from it.
PhysicsKitQueryHitType Everything(PhysicsKitFilterData, PhysicsKitFilterData, const void*, uint32_t)
{
    return kPhysicsKitHitTouch;
}

// Adds friction pairs, a car and its batch query to the base fixture. One car per test, since
// m_Vehicle and m_Query each hold a single object.
class PhysicsKitVehicleTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        PhysicsKitTest::SetUp();
        m_Pairs = PhysicsKitVehicleFrictionPairs::Allocate(1, 1);
        PhysicsKitMaterial* anyMaterial = nullptr;
        const uint32_t surfaceType = 0;
        // One tire type and one surface type, with a single null material entry mapped to surface
        // 0.
        m_Pairs->Setup(1, 1, &anyMaterial, &surfaceType);
    }
    void TearDown() override
    {
        // Both pointers are null in a test that never called Car, and a test that releases the
        // vehicle itself sets its pointer to null to avoid a second release here.
        if (m_Query != nullptr)
            m_Query->Release();
        if (m_Vehicle != nullptr)
            m_Vehicle->Release();
        m_Pairs->Release();
        PhysicsKitTest::TearDown();
    }

    // A body of mass 1000 at height y on four wheels of radius 0.4 whose
    // centres rest 0.5 below its centre of mass, with a flat box under it
    // (0.6 to 0.8 below) that the suspension rays cross; the rays are marked
    // with word 2 = 7 like the box.
    PhysicsKitActor& Car(float y, PhysicsKitQueryHitType (*filter)(PhysicsKitFilterData, PhysicsKitFilterData,
                                                                   const void*, uint32_t))
    {
        PhysicsKitActor& body = Add(m_Physics->CreateRigidDynamic({{}, {0, y, 0}}));
        PhysicsKitShape* chassis = body.CreateShape(PhysicsKitGeometry::Box({1.0f, 0.1f, 2.0f}), *m_Material);
        chassis->SetLocalPose({{}, {0, -0.7f, 0}});
        chassis->SetQueryFilterData({0, 0, 7, 0});
        body.SetMass(1000.0f);
        // Roughly the inertia of a solid box of 2 by 0.2 by 4 and mass 1000: about x, 1000 * (0.04
        // + 16) / 12 = 1337, and in the same way 1667 about y and 337 about z.
        body.SetMassSpaceInertiaTensor({1336, 1667, 336});
        m_Vehicle = m_Physics->CreateVehicle(body, 4);
        const PhysicsKitVec3 offsets[] = {{-1, -0.5f, 1.5f}, {1, -0.5f, 1.5f}, {-1, -0.5f, -1.5f}, {1, -0.5f, -1.5f}};
        float masses[4];
        // The wheels lie evenly around the centre of mass, so each carries 1000 / 4 = 250.
        EXPECT_TRUE(PhysicsKitVehicleComputeSprungMasses(4, offsets, {}, 1000.0f, 1, masses));
        for (uint32_t i = 0; i < 4; ++i)
        {
            PhysicsKitVehicleWheel wheel;
            wheel.radius = 0.4f;
            wheel.wheelCentreOffset = offsets[i];
            wheel.sprungMass = masses[i];
            wheel.queryFilterData = {0, 0, 7, 0};
            m_Vehicle->SetWheel(i, wheel);
        }
        PhysicsKitBatchQueryDesc desc;
        desc.raycastResults = m_Results;
        // One ray for each wheel; m_Results has the same four places.
        desc.maxRaycasts = 4;
        desc.preFilterShader = filter;
        m_Query = m_Scene->CreateBatchQuery(desc);
        return body;
    }
    // The order matters: the update works from the ray results of the same pass, and the scene
    // step then moves the body. Each pass covers 0.02 seconds in both the update and the step.
    void Drive(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            PhysicsKitVehicleSuspensionRaycasts(*m_Query, 1, &m_Vehicle, 4, m_Results);
            PhysicsKitVehicleWheelQueryResult results{m_Wheels, 4};
            PhysicsKitVehicleUpdates(0.02f, m_Scene->GetGravity(), *m_Pairs, 1, &m_Vehicle, &results);
            Step();
        }
    }

    PhysicsKitVehicleFrictionPairs* m_Pairs = nullptr;
    PhysicsKitVehicle* m_Vehicle = nullptr;
    PhysicsKitBatchQuery* m_Query = nullptr;
    PhysicsKitRaycastQueryResult m_Results[4];
    PhysicsKitWheelQueryResult m_Wheels[4];
};

// Uses no fixture, so the function has to work without a foundation or a physics object.
TEST(PhysicsKitSprungMassTest, MassesBalanceTheCentreOfMassOverTheWheels)
{
    struct Case
    {
        const char* name;
        std::vector<PhysicsKitVec3> offsets;
        std::vector<float> masses;
    };
    // Masses add up to 1200 and their moments cancel. On the line, 900 * -1 + 300 * 3 = 0. With
    // the centre outside the wheels some masses turn negative: 3600 * 2 - 1200 * 3 - 1200 * 3 = 0.
    const Case cases[] = {
        {"one wheel", {{0, -1, 0}}, {1200}},
        {"four in a rectangle", {{-1, 0, 2}, {1, 0, 2}, {-1, 0, -2}, {1, 0, -2}}, {300, 300, 300, 300}},
        {"two on a line, three to one", {{0, 0, -1}, {0, 0, 3}}, {900, 300}},
        {"three around the centre", {{0, 0, 2}, {-1, 0, -1}, {1, 0, -1}}, {400, 400, 400}},
        {"three with the centre outside", {{0, 0, 2}, {-1, 0, 3}, {1, 0, 3}}, {3600, -1200, -1200}},
    };
    for (const Case& test : cases)
    {
        std::vector<float> masses(test.offsets.size());
        ASSERT_TRUE(PhysicsKitVehicleComputeSprungMasses(uint32_t(test.offsets.size()), test.offsets.data(), {},
                                                         1200.0f, 1, masses.data()));
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_NEAR(masses[i], test.masses[i], 0.01f) << test.name << " wheel " << i;
        EXPECT_NEAR(std::accumulate(masses.begin(), masses.end(), 0.0f), 1200.0f, 0.01f) << test.name;
    }
    float unused = 0.0f;
    // Without wheels there is nothing to carry the mass, and the call returns false.
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(0, nullptr, {}, 1.0f, 1, &unused));
}

TEST_F(PhysicsKitVehicleTest, ACarRestsOnItsSuspensionAboveTheFloor)
{
    Floor();
    // Starts 0.2 below the expected rest height, so the car has to rise to pass.
    PhysicsKitActor& car = Car(1.2f, &OthersOnly);
    Drive(150);
    // The floor's top is at 0.5: the wheels rest at 0.9, the box 0.5 above them.
    EXPECT_NEAR(car.GetGlobalPose().p.y, 1.4f, 0.05f);
    for (const PhysicsKitWheelQueryResult& wheel : m_Wheels)
    {
        EXPECT_FALSE(wheel.isInAir);
        // A jounce near zero means the suspension is at its rest length, which fits sprung masses
        // that match the load.
        EXPECT_NEAR(wheel.suspensionJounce, 0.0f, 0.05f);
        EXPECT_NEAR(wheel.tireContactPoint.y, 0.5f, 1e-3f);
        EXPECT_NE(wheel.tireContactShape, nullptr);
    }
    // The vehicle goes before its body, and the pointer is cleared so that TearDown leaves it
    // alone.
    m_Vehicle->Release();
    m_Vehicle = nullptr;
    car.Release();
}

TEST_F(PhysicsKitVehicleTest, SuspensionRaysAreFilteredByTheBatchQuerysShader)
{
    Floor();
    PhysicsKitActor& car = Car(1.4f, &Everything);
    PhysicsKitShape* chassis = nullptr;
    car.GetShapes(&chassis, 1);
    // Cast without a step, so the car is still exactly at 1.4 and its box spans 0.6 to 0.8,
    // between the start of the rays and the floor's top at 0.5.
    PhysicsKitVehicleSuspensionRaycasts(*m_Query, 1, &m_Vehicle, 4, m_Results);
    for (const PhysicsKitRaycastQueryResult& result : m_Results)
    {
        ASSERT_TRUE(result.hasBlock);
        EXPECT_EQ(result.block.shape, chassis) << "the box holds the top of each suspension";
    }
    // The shader belongs to the query's description, so changing it takes a new query. Storing
    // that in m_Query leaves its release to TearDown.
    m_Query->Release();
    PhysicsKitBatchQueryDesc desc;
    desc.raycastResults = m_Results;
    desc.maxRaycasts = 4;
    desc.preFilterShader = &OthersOnly;
    m_Query = m_Scene->CreateBatchQuery(desc);
    PhysicsKitVehicleSuspensionRaycasts(*m_Query, 1, &m_Vehicle, 4, m_Results);
    for (const PhysicsKitRaycastQueryResult& result : m_Results)
    {
        ASSERT_TRUE(result.hasBlock);
        // With the box ignored the same rays reach the floor, whose filter data was left unset.
        EXPECT_NE(result.block.shape, chassis);
        EXPECT_NEAR(result.block.position.y, 0.5f, 1e-4f);
    }
    m_Vehicle->Release();
    m_Vehicle = nullptr;
    car.Release();
}
} // namespace
