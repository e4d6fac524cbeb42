/*
 * Checks vehicles and wheel colliders: suspension rays, resting height, growth of the wheel query
 * block, sprung masses, wheel geometry and the ray filter. Most tests get their vehicles from Car,
 * which wires a body, a kit vehicle and the wheel colliders together and registers the vehicle
 * with a result buffer. The fixture keeps those buffers, because registration is given a bare
 * pointer to them. The geometry and filter tests call the code directly, without a simulation
 * step.
 */
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "TestSupport/SerializeTestSupport.h"

#include <cmath>
#include <deque>
#include <vector>

namespace
{
// A collider's layer and address, as the shapes' filter words hold them.
PhysicsKitFilterData FilterDataOf(const Collider& collider, uint32_t layer)
{
    // Word 0 is the layer, word 1 the low and word 3 the high half of the address: 0x7F0012345678
    // gives 0x12345678 and 0x7F00. Word 2 stays 0; the filter test uses its upper half to mark a
    // vehicle.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(&collider));
    return {layer, uint32_t(address), 0, uint32_t(address >> 32)};
}

class PhysicsVehicleTest : public PhysicsTest
{
protected:
    // A body of mass 1000 at height y with its wheels at the offsets (wheel
    // centres at rest below its centre) and, when asked, a flat box under it
    // that its suspension rays cross.
    Rigidbody& Car(const Vector3f& position, const std::vector<Vector3f>& offsets, bool box)
    {
        GameObject& car = MakeObject("Car", position);
        Rigidbody& body = AddBody(car);
        if (box)
        {
            TestBoxCollider& chassis = AddBox(car, Vector3f(1.0f, 0.1f, 2.0f));
            // The box is 0.1 thick each way around -0.7, so it spans -0.8 to -0.6 below the body's
            // centre. That is under the wheel centres at -0.5, where a ray going down would meet
            // it before the floor.
            chassis.GetShape()->SetLocalPose({{}, {0, -0.7f, 0}});
        }
        body.SetMass(1000.0f);
        // The wheel count is set at creation, so it must match the offsets that the loop below
        // fills in.
        PhysicsKitVehicle* vehicle = GetKitPhysics()->CreateVehicle(*body.GetActor(), uint32_t(offsets.size()));
        body.SetVehicle(vehicle);
        std::vector<PhysicsKitWheelQueryResult>& results = m_WheelResults.emplace_back(offsets.size());
        for (uint32_t i = 0; i < offsets.size(); ++i)
        {
            TestWheelCollider& wheel = Add<TestWheelCollider>(MakeObject("Wheel", position + offsets[i]));
            wheel.m_Radius = 0.4f;
            wheel.m_SuspensionDistance = 0.4f;
            // At 0.75 a wheel rests a quarter of the travel below its centre: 0.4 * (1 - 0.75) =
            // 0.1.
            wheel.m_SuspensionTargetPosition = 0.75f;
            wheel.m_Body = &body;
            wheel.m_WheelIndex = i;
            // Changes a copy and writes it back, so the wheel's other values stay as the kit set
            // them.
            PhysicsKitVehicleWheel data = vehicle->GetWheel(i);
            data.radius = 0.4f;
            data.userData = &wheel;
            data.queryFilterData = FilterDataOf(wheel, 0);
            vehicle->SetWheel(i, data);
        }
        AddVehicle(*vehicle, results.data());
        // Comes last, once mass, box and wheels are in place. The sprung mass test reads the
        // wheels as soon as Car returns, with no step in between.
        body.UpdateMassDistribution();
        return body;
    }

    // One buffer for each car, in order of creation. Appending to a deque leaves its earlier
    // elements where they are, so pointers given to AddVehicle stay valid as more cars are added.
    std::deque<std::vector<PhysicsKitWheelQueryResult>> m_WheelResults;
};

const std::vector<Vector3f> kFourWheels = {{-1, -0.5f, 1.5f}, {1, -0.5f, 1.5f}, {-1, -0.5f, -1.5f}, {1, -0.5f, -1.5f}};

TEST_F(PhysicsVehicleTest, SuspensionRaysMissTheirOwnVehicleAndCarryItOverTheFloor)
{
    TestBoxCollider& floor = AddBox(MakeObject("Floor"), Vector3f(10, 0.5f, 10));
    // At 1.4 the resting wheel centres would be at 1.4 - 0.6 = 0.8, lower than the 0.9 that a 0.4
    // radius needs on a floor top at 0.5. The wheels therefore reach the ground from the first
    // step.
    Rigidbody& car = Car(Vector3f(0, 1.4f, 0), kFourWheels, true);
    Steps(1);
    for (const PhysicsKitWheelQueryResult& wheel : m_WheelResults[0])
    {
        EXPECT_FALSE(wheel.isInAir);
        EXPECT_EQ(wheel.tireContactShape, floor.GetShape()) << "not the car's own box above it";
    }
    // Gives the suspension time to settle. The wheel centres then lie at 0.9 and the body 0.6
    // above them, at 1.5.
    Steps(150);
    // The box moves the centre of mass 0.7 down, and each wheel rests a
    // quarter of its travel, 0.1, below its own centre: the wheels' centres
    // 0.1 above the centre of mass, on the floor's top at 0.5.
    EXPECT_NEAR(FromKit(car.GetActor()->GetGlobalPose().p).y, 1.5f, 0.05f);
}

TEST_F(PhysicsVehicleTest, WheelsBeyondTheRayBlockGrowItToTheirCountAnd32)
{
    EXPECT_EQ(GetWheelQueryCapacity(), 128u);
    std::vector<Vector3f> twenty;
    // Two columns of ten: x alternates between 0 and 1 while z runs from 0 to 9.
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Vector3f(float(i % 2), -0.5f, float(i / 2)));
    // Seven cars of 20 wheels make 140, the first multiple of 20 above 128; six would make 120 and
    // still fit.
    for (int car = 0; car < 7; ++car)
        Car(Vector3f(10.0f * float(car), 5, 0), twenty, false);
    EXPECT_EQ(GetWheelQueryCapacity(), 128u) << "the block grows at the next step";
    Steps(1);
    EXPECT_EQ(GetWheelQueryCapacity(), 140u + 32u);
}

TEST_F(PhysicsVehicleTest, SprungMassesBalanceTheBodyOrAreSharedWhenTheyCannot)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> offsets;
        std::vector<float> masses;
    };
    // Masses balance when their moments about the centre cancel. In the second case 500 * 2 behind
    // equals (250 + 250) * 2 ahead. In the third, all wheels have a positive z, so no positive
    // masses can cancel and the 1000 is split evenly.
    const Case cases[] = {
        {"around the centre",
         {{0, -0.5f, 2}, {-1, -0.5f, -1}, {1, -0.5f, -1}},
         {1000 / 3.0f, 1000 / 3.0f, 1000 / 3.0f}},
        {"two ahead of one", {{0, -0.5f, -2}, {-1, -0.5f, 2}, {1, -0.5f, 2}}, {500, 250, 250}},
        {"all behind the centre",
         {{0, -0.5f, 2}, {-1, -0.5f, 3}, {1, -0.5f, 3}},
         {1000 / 3.0f, 1000 / 3.0f, 1000 / 3.0f}},
    };
    // Cars of earlier cases stay in the scene until teardown, so each new one is placed 10 further
    // along.
    float x = 0.0f;
    for (const Case& test : cases)
    {
        Rigidbody& body = Car(Vector3f(x, 5, 0), test.offsets, false);
        x += 10.0f;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(body.GetVehicle()->GetWheel(i).sprungMass, test.masses[i], 0.01f) << test.name << " " << i;
    }
}

TEST_F(PhysicsVehicleTest, AWheelsGeometryIsTakenInTheBodysFrameAndScale)
{
    GameObject& car = MakeObject("Car", Vector3f(0, 1, 0));
    // A quarter turn about Y, so that an offset left in world axes would fail the checks below.
    car.GetTransform()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    Rigidbody& body = AddBody(car);
    PhysicsKitVehicle* vehicle = GetKitPhysics()->CreateVehicle(*body.GetActor(), 1);
    body.SetVehicle(vehicle);
    GameObject& wheelObject = MakeObject("Wheel", Vector3f(0, 0.5f, -1));
    wheelObject.GetTransform()->SetLocalScale(Vector3f(1, 2, 1));
    TestWheelCollider& wheel = Add<TestWheelCollider>(wheelObject);
    wheel.m_Radius = 0.4f;
    wheel.m_SuspensionDistance = 0.3f;
    wheel.m_SuspensionTargetPosition = 0.5f;
    wheel.m_Body = &body;
    wheel.UpdateWheelGeometry();

    // The body's X axis points along world -Z; the scale doubles radius and travel.
    const PhysicsKitVehicleWheel& data = vehicle->GetWheel(0);
    // The wheel is (0, -0.5, -1) from the body in world axes, and world -Z is the body's X, hence
    // 1. Doubled, the travel is 0.6 and half of it hangs down: -0.5 - 0.3 = -0.8. Both force
    // points lie a doubled radius lower: -0.8 - 0.8 = -1.6.
    EXPECT_NEAR(data.wheelCentreOffset.x, 1.0f, 1e-5f);
    EXPECT_NEAR(data.wheelCentreOffset.y, -0.8f, 1e-5f);
    EXPECT_NEAR(data.wheelCentreOffset.z, 0.0f, 1e-5f);
    EXPECT_NEAR(data.suspensionForceAppPointOffset.y, -1.6f, 1e-5f);
    EXPECT_NEAR(data.tireForceAppPointOffset.y, -1.6f, 1e-5f);
}

TEST_F(PhysicsVehicleTest, TheSuspensionPreFilterKeepsTheGroundOnly)
{
    GameObject& groundObject = MakeObject("Ground");
    TestBoxCollider& ground = AddBox(groundObject, Vector3f(1, 1, 1));
    TestSphereCollider& zone = AddSphere(MakeObject("Zone"), 1.0f, true);
    GameObject& ignoredObject = MakeObject("Ignored");
    ignoredObject.SetLayer(3);
    TestBoxCollider& ignored = AddBox(ignoredObject, Vector3f(1, 1, 1));
    ignored.UpdateLayerFilterData();
    TestWheelCollider& wheel = Add<TestWheelCollider>(MakeObject("Wheel"));
    StoredPhysicsSettings stored;
    // Clears the bit for layer 3 in the row of layer 0, the layer of the ray. The settings then
    // reach the manager as serialized bytes, as loaded ones would.
    stored.matrix[0] &= ~(1u << 3);
    ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);

    const PhysicsKitFilterData ray = FilterDataOf(wheel, 0);
    PhysicsKitFilterData ownRay = ray;
    // The same mark on ray and shape means the same vehicle. The unmarked ray has 0 here, so it
    // still hits the marked shape.
    ownRay.word2 = 2u << 16;
    PhysicsKitFilterData ownShape = ground.GetShape()->GetQueryFilterData();
    ownShape.word2 = 2u << 16;
    PhysicsKitFilterData suppressed = ground.GetShape()->GetQueryFilterData();
    suppressed.word2 = kFilterSuppressCollisions;
    struct Case
    {
        const char* name;
        PhysicsKitFilterData query;
        PhysicsKitFilterData shape;
        PhysicsKitQueryHitType type;
    };
    const Case cases[] = {
        {"ground", ray, ground.GetShape()->GetQueryFilterData(), kPhysicsKitHitBlock},
        {"the ray's own vehicle", ownRay, ownShape, kPhysicsKitHitNone},
        {"another vehicle", ray, ownShape, kPhysicsKitHitBlock},
        {"a ray without a collider", {0, 0, 0, 0}, ground.GetShape()->GetQueryFilterData(), kPhysicsKitHitNone},
        {"a trigger", ray, zone.GetShape()->GetQueryFilterData(), kPhysicsKitHitNone},
        {"an ignored layer", ray, ignored.GetShape()->GetQueryFilterData(), kPhysicsKitHitNone},
        {"a suppressed shape", ray, suppressed, kPhysicsKitHitNone},
    };
    for (const Case& test : cases)
        EXPECT_EQ(VehicleQueryPreFilter(test.query, test.shape, nullptr, 0), test.type) << test.name;
}
} // namespace
