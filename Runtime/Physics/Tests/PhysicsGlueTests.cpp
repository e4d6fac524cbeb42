/*
 * Checks the glue between the engine's components and the physics kit: the tests set values on a
 * collider, a body or a material and read back what it works out or what the kit's own shape,
 * actor or material then holds. Sizes and poses follow the game object's transform, the inertia
 * follows the attached solid shapes, and frozen axes follow the body's constraint bits. Two tests
 * also run steps, to see the results written back to the transform.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cmath>

namespace
{
using PhysicsGlueTest = PhysicsTest;

// The radius takes the larger absolute scale of the two axes across the capsule, and the length is
// the scaled height less two radii. In the second case that is 0.5 * 3 = 1.5 and 4 * 1 - 3 = 1.
// The first and fourth lengths come out at 0 and -1 and are raised to 0.00001. In the last case
// the length is still 2, so the radius is raised to its minimum after the length is worked out.
TEST_F(PhysicsGlueTest, CapsuleExtentsFollowTheScaleAndStayAboveTheMinimum)
{
    struct Case
    {
        float height;
        float radius;
        int direction;
        Vector3f scale;
        float expectedRadius;
        float expectedLength;
    };
    const Case cases[] = {
        {1.0f, 0.5f, CapsuleCollider::kDirectionY, Vector3f(1, 1, 1), 0.5f, 0.00001f},
        {4.0f, 0.5f, CapsuleCollider::kDirectionY, Vector3f(2, 1, -3), 1.5f, 1.0f},
        {4.0f, 0.5f, CapsuleCollider::kDirectionX, Vector3f(2, 1, 1), 0.5f, 7.0f},
        {0.0f, 0.5f, CapsuleCollider::kDirectionZ, Vector3f(1, 1, 1), 0.5f, 0.00001f},
        {2.0f, 0.0f, CapsuleCollider::kDirectionY, Vector3f(1, 1, 1), 0.00001f, 2.0f},
    };
    for (const Case& test : cases)
    {
        GameObject& gameObject = MakeObject("Capsule");
        gameObject.GetTransform()->SetLocalScale(test.scale);
        TestCapsuleCollider& capsule = Add<TestCapsuleCollider>(gameObject);
        capsule.m_Height = test.height;
        capsule.m_Radius = test.radius;
        capsule.m_Direction = test.direction;
        float radius = 0.0f;
        float length = 0.0f;
        capsule.GetGlobalExtents(Vector3f(1, 1, 1), radius, length);
        EXPECT_FLOAT_EQ(radius, test.expectedRadius) << test.height << " " << test.direction;
        EXPECT_FLOAT_EQ(length, test.expectedLength) << test.height << " " << test.direction;
    }
}

TEST_F(PhysicsGlueTest, CapsulePoseTurnsTheKitsXAxisToTheDirection)
{
    GameObject& gameObject = MakeObject("Capsule", Vector3f(1, 2, 3));
    TestCapsuleCollider& capsule = Add<TestCapsuleCollider>(gameObject);
    capsule.m_Center = Vector3f(0, 1, 0);
    for (int direction : {0, 1, 2})
    {
        capsule.m_Direction = direction;
        Vector3f position;
        Quaternionf rotation;
        capsule.GetGlobalPose(position, rotation);
        EXPECT_EQ(position, Vector3f(1, 3, 3));
        // The kit's capsule axis X, turned, is the collider's axis.
        const Vector3f u(rotation.x, rotation.y, rotation.z);
        // Turns X by the quaternion as v + w * t + u x t, with t = 2 * (u x v). A quarter turn
        // about Z has u = (0, 0, 0.7071) and w = 0.7071: t is (0, 1.4142, 0) and the sum is (0, 1,
        // 0).
        const Vector3f t = 2.0f * Cross(u, Vector3f(1, 0, 0));
        const Vector3f axis = Vector3f(1, 0, 0) + rotation.w * t + Cross(u, t);
        // A capsule is the same from both ends, so its axis may point either way.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::fabs(axis[i]), i == direction ? 1.0f : 0.0f, 1e-6f) << direction;
    }
}

TEST_F(PhysicsGlueTest, CapsuleHeightResizesTheShapeAndTheBodysMass)
{
    GameObject& gameObject = MakeObject("Capsule");
    Rigidbody& body = AddBody(gameObject);
    TestCapsuleCollider& capsule = Add<TestCapsuleCollider>(gameObject);
    // Needed before SetHeight, which works the shape out from the radius too: 5 less two radii of
    // 0.5 is 4, half of which is the 2 checked below.
    capsule.m_Radius = 0.5f;
    capsule.Create(PhysicsKitGeometry::Capsule(0.5f, 0.5f), false);
    // Across the capsule's axis (the kit's X) the inertia grows with its length.
    const float inertiaBefore = body.GetActor()->GetMassSpaceInertiaTensor().y;
    capsule.SetHeight(5.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->GetGeometry().halfHeight, 2.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->GetGeometry().radius, 0.5f);
    EXPECT_GT(body.GetActor()->GetMassSpaceInertiaTensor().y, inertiaBefore);
}

// The radius uses the largest absolute scale, 0.5 * 3 = 1.5, while the centre keeps the scale's
// sign: 1 * -3 + 1 = -2.
TEST_F(PhysicsGlueTest, SphereRadiusTakesTheLargestScaleAndCentreTheTransform)
{
    GameObject& gameObject = MakeObject("Sphere", Vector3f(0, 1, 0));
    gameObject.GetTransform()->SetLocalScale(Vector3f(1, -3, 2));
    TestSphereCollider& sphere = Add<TestSphereCollider>(gameObject);
    sphere.m_Radius = 0.5f;
    sphere.m_Center = Vector3f(0, 1, 0);
    EXPECT_FLOAT_EQ(sphere.GetGlobalRadius(), 1.5f);
    EXPECT_EQ(sphere.GetGlobalCenter(), Vector3f(0, -2, 0));
    sphere.m_Radius = 0.0f;
    EXPECT_FLOAT_EQ(sphere.GetGlobalRadius(), 0.00001f);
}

// The components are gone from the actor as soon as the velocities are set, with no step in
// between. One body serves the whole table, since SetConstraints replaces the earlier bits.
TEST_F(PhysicsGlueTest, FrozenAxesDropTheirVelocityComponents)
{
    GameObject& gameObject = MakeObject("Body");
    Rigidbody& body = AddBody(gameObject);
    AddSphere(gameObject, 0.5f);
    struct Case
    {
        uint32_t constraints;
        Vector3f linear;
        Vector3f angular;
    };
    const Case cases[] = {
        {0, Vector3f(1, 2, 3), Vector3f(1, 2, 3)},
        {Rigidbody::kFreezePositionY, Vector3f(1, 0, 3), Vector3f(1, 2, 3)},
        {Rigidbody::kFreezePositionX | Rigidbody::kFreezePositionZ, Vector3f(0, 2, 0), Vector3f(1, 2, 3)},
        {Rigidbody::kFreezeRotationX, Vector3f(1, 2, 3), Vector3f(0, 2, 3)},
    };
    for (const Case& test : cases)
    {
        body.SetConstraints(test.constraints);
        body.SetVelocity(Vector3f(1, 2, 3));
        body.SetAngularVelocity(Vector3f(1, 2, 3));
        EXPECT_EQ(FromKit(body.GetActor()->GetLinearVelocity()), test.linear) << test.constraints;
        EXPECT_EQ(FromKit(body.GetActor()->GetAngularVelocity()), test.angular) << test.constraints;
    }
}

TEST_F(PhysicsGlueTest, RotationsThatAreNotUnitLengthAreRefused)
{
    GameObject& gameObject = MakeObject("Body");
    Rigidbody& body = AddBody(gameObject);
    struct Case
    {
        Quaternionf rotation;
        bool accepted;
    };
    const float half = std::sqrt(0.5f);
    // Lengths 2 percent off are refused and 0.5 percent off pass. NaN needs care: ordered
    // comparisons with it are false, so a check written as "error above the tolerance" would let
    // it through.
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 1.02f), false}, {Quaternionf(0, 0, 0, 0.98f), false},  {Quaternionf(0, 0, 0, NAN), false},
        {Quaternionf(0, 0, 0, 1.005f), true}, {Quaternionf(0, half, 0, half), true},
    };
    for (const Case& test : cases)
    {
        // Turned about X, which no case is.
        body.GetActor()->SetGlobalPose(PhysicsKitTransform{{half, 0, 0, half}, {}});
        LogCapture console;
        body.SetRotation(test.rotation);
        EXPECT_EQ(console.Count("Rotation quaternions must be unit length."), test.accepted ? 0 : 1) << test.rotation.w;
        // A refused rotation leaves the starting pose, whose x is about 0.71; the accepted ones
        // have x = 0.
        EXPECT_EQ(body.GetActor()->GetGlobalPose().q.x > 0.5f, !test.accepted) << test.rotation.w;
    }
}

TEST_F(PhysicsGlueTest, BodiesOfTriggersOnlyGetUnitInertiaAtTheirOrigin)
{
    GameObject& triggerOnly = MakeObject("TriggerOnly");
    Rigidbody& triggerBody = AddBody(triggerOnly);
    AddSphere(triggerOnly, 2.0f, true);
    EXPECT_EQ(FromKit(triggerBody.GetActor()->GetMassSpaceInertiaTensor()), Vector3f(1, 1, 1));
    EXPECT_EQ(FromKit(triggerBody.GetActor()->GetCMassLocalPose().p), Vector3f(0, 0, 0));

    // A solid shape gives the inertia of its mass: 2/5 m r^2 for a sphere.
    GameObject& solid = MakeObject("Solid");
    Rigidbody& solidBody = AddBody(solid);
    solidBody.SetMass(10.0f);
    AddSphere(solid, 2.0f);
    AddSphere(solid, 1.0f, true);
    const Vector3f inertia = FromKit(solidBody.GetActor()->GetMassSpaceInertiaTensor());
    // 0.4 * 10 * 2 * 2 = 16: the trigger sphere on the same body adds nothing.
    EXPECT_NEAR(inertia.x, 16.0f, 1e-3f);
    EXPECT_NEAR(inertia.z, 16.0f, 1e-3f);
}

TEST_F(PhysicsGlueTest, FrozenPositionHoldsTheTransformsCoordinateThroughSteps)
{
    GameObject& gameObject = MakeObject("Body", Vector3f(1, 5, 0));
    Rigidbody& body = AddBody(gameObject);
    AddSphere(gameObject, 0.5f);
    body.SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationZ);
    body.SetVelocity(Vector3f(2, 0, 0));
    // Ten steps at speed 2 cover 0.4, which makes a step 0.02 long, and Y must still be 5 although
    // the body is free to fall otherwise.
    Steps(10);
    const Vector3f position = gameObject.GetTransform()->GetPosition();
    EXPECT_FLOAT_EQ(position.y, 5.0f);
    EXPECT_NEAR(position.x, 1.4f, 1e-3f);
    // A frozen rotation axis reaches the actor as a zero inertia component.
    EXPECT_EQ(body.GetActor()->GetMassSpaceInertiaTensor().z, 0.0f);
}

// The layer change message writes the layer into both filter words; the
// collider's address and the other bits stay.
TEST_F(PhysicsGlueTest, LayerChangesReachTheShapesFilterWords)
{
    GameObject& gameObject = MakeObject("Sphere");
    TestSphereCollider& sphere = AddSphere(gameObject, 0.5f);
    gameObject.SetLayer(9);
    // Cast to Collider first, because the filter words hold the base's address, which need not
    // equal that of the derived object.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(static_cast<Collider*>(&sphere)));
    for (const PhysicsKitFilterData& data :
         {sphere.GetShape()->GetSimulationFilterData(), sphere.GetShape()->GetQueryFilterData()})
    {
        EXPECT_EQ(data.word0, kTestContactReports | 9u);
        EXPECT_EQ(data.word1, uint32_t(address));
        EXPECT_EQ(data.word3, uint32_t(address >> 32));
    }
}

TEST_F(PhysicsGlueTest, ForcedRecreationRebuildsEnabledCollidersOfActiveGameObjectsOnly)
{
    struct Case
    {
        const char* name;
        bool active;
        bool enabled;
        int recreations;
    };
    const Case cases[] = {
        {"enabled and active", true, true, 1}, {"disabled", true, false, 0}, {"inactive", false, true, 0}};
    for (const Case& test : cases)
    {
        GameObject& gameObject = MakeObject(test.name);
        TestSphereCollider& sphere = AddSphere(gameObject, 0.5f);
        sphere.SetEnabledByte(test.enabled);
        gameObject.SetActive(test.active);
        // Counted from here, so that any recreation caused by the lines above stays out of the
        // result.
        const int before = sphere.recreations;
        MessageData data;
        gameObject.SendMessage(kForceRecreateCollider, data);
        EXPECT_EQ(sphere.recreations - before, test.recreations) << test.name;
    }
}

// While the step writes poses, the colliders do not hear of the transform
// changes their own body made.
TEST_F(PhysicsGlueTest, TheStepMutesColliderTransformMessages)
{
    GameObject& gameObject = MakeObject("Ball", Vector3f(0, 5, 0));
    AddBody(gameObject);
    TestSphereCollider& sphere = AddSphere(gameObject, 0.5f);
    Steps(3);
    EXPECT_LT(gameObject.GetTransform()->GetPosition().y, 5.0f);
    EXPECT_EQ(sphere.transformChanges, 0);
    // A move made outside the step is heard, so the muting ends with the step and the zero above
    // does not come from a collider that hears nothing.
    gameObject.GetTransform()->SetPosition(Vector3f(0, 9, 0));
    EXPECT_EQ(sphere.transformChanges, 1);
}

TEST_F(PhysicsGlueTest, MaterialsCopyTheirValuesIntoTheKitMaterial)
{
    ScopedObject<PhysicMaterial> material;
    material->m_DynamicFriction = 0.25f;
    material->m_StaticFriction = 0.75f;
    material->m_Bounciness = 3.0f;
    material->m_FrictionCombine = kPhysicsKitCombineMax;
    material->m_BounceCombine = kPhysicsKitCombineMin;
    // The members are set before this call, after which the kit material exists and holds their
    // values.
    material->AwakeAfterLoad(0);
    const PhysicsKitMaterial* kit = material->GetKitMaterial();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->GetDynamicFriction(), 0.25f);
    EXPECT_EQ(kit->GetStaticFriction(), 0.75f);
    EXPECT_EQ(kit->GetRestitution(), 1.0f) << "bounciness is clamped to 0..1";
    EXPECT_EQ(kit->GetFrictionCombineMode(), kPhysicsKitCombineMax);
    EXPECT_EQ(kit->GetRestitutionCombineMode(), kPhysicsKitCombineMin);
    material->ReleaseKitMaterial();
    EXPECT_EQ(material->GetKitMaterial(), nullptr);
}
} // namespace
