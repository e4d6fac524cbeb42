/*
 * Checks how colliders and rigid bodies keep the Box2D world in step with the scene. The collider
 * tests count shape builds through shapeBuilds while objects are reparented, moved or deactivated.
 * The rigid body tests read joints, mass and inertia straight from the library body after
 * SetConstraints, SetMass and UpdateMass. Counts are exact, so a superfluous rebuild fails a test
 * just as a missing one does.
 */
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>

namespace
{
using Collider2DTest = Physics2DTest;

TEST_F(Collider2DTest, ReparentingUnderARigidBodyMovesTheShapesOntoItsBody)
{
    GameObject& carrier = MakeObject("Carrier", Vector3f(0, 5, 0));
    Rigidbody2D& body = AddBody(carrier);
    GameObject& plain = MakeObject("Plain", Vector3f(3, 0, 0));
    GameObject& child = MakeObject("Child", Vector3f(1, 5, 0));
    TestBoxCollider2D& box = AddBox(child);
    // Without a rigid body above it, a collider puts its shapes on the shared ground body.
    ASSERT_EQ(box.GetBody(), Physics2DWorld::Get()->GetGroundBody());
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);

    child.GetTransform()->SetParent(plain.GetTransform(), kWorldPositionStays);
    EXPECT_EQ(box.shapeBuilds, 1) << "no rigid body on either side: the shapes stay";

    child.GetTransform()->SetParent(carrier.GetTransform(), kWorldPositionStays);
    EXPECT_EQ(box.shapeBuilds, 2);
    EXPECT_EQ(box.GetBody(), body.GetBody());
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
    // The child keeps its world position, so its offset from the carrier is (1, 0). Had the offset
    // been lost, the shape would cover (0, 5), which the next check excludes.
    EXPECT_TRUE(box.OverlapPoint(Vector2f(1.0f, 5.0f))) << "the shape sits at the child's offset on the body";
    EXPECT_FALSE(box.OverlapPoint(Vector2f(0.0f, 5.0f)));
}

TEST_F(Collider2DTest, OnlyMovesAboveTheToleranceRebuildTheShapes)
{
    GameObject& gameObject = MakeObject("Box", Vector3f(1, 1, 0));
    TestBoxCollider2D& box = AddBox(gameObject);
    // A move of about a millionth of a unit stays under the tolerance.
    gameObject.GetTransform()->SetPosition(Vector3f(1.000001f, 1, 0));
    EXPECT_EQ(box.shapeBuilds, 1);
    struct Case
    {
        const char* change;
        void (*apply)(Transform&);
    };
    for (const Case& c : {Case{"position", [](Transform& t) { t.SetPosition(t.GetPosition() + Vector3f(0.1f, 0, 0)); }},
                          Case{"rotation",
                               [](Transform& t) {
                                   // Turns the object by about 23 degrees around z; the quaternion
                                   // is only nearly of unit length.
                                   t.SetRotation(Quaternionf{0, 0, 0.2f, 0.98f});
                               }},
                          Case{"scale", [](Transform& t) { t.SetLocalScale(Vector3f(2, 2, 1)); }}})
    {
        // Taken anew for each case, so every change must cause exactly one build whatever ran
        // before.
        const int before = box.shapeBuilds;
        c.apply(*gameObject.GetTransform());
        EXPECT_EQ(box.shapeBuilds, before + 1) << c.change;
    }
}

TEST_F(Collider2DTest, AnInactiveColliderContainsNoPointAndLosesItsShapes)
{
    GameObject& gameObject = MakeObject("Box");
    TestBoxCollider2D& box = AddBox(gameObject);
    ASSERT_TRUE(box.OverlapPoint(Vector2f(0.0f, 0.0f)));
    gameObject.SetActive(false);
    EXPECT_FALSE(box.OverlapPoint(Vector2f(0.0f, 0.0f)));
    // Even a direct request builds nothing while the object is inactive, and the build count stays
    // at 1.
    box.RecreateShapes(true, nullptr);
    EXPECT_TRUE(box.GetShapes().empty());
    EXPECT_EQ(box.shapeBuilds, 1);
    gameObject.SetActive(true);
    EXPECT_EQ(box.shapeBuilds, 2);
}

TEST_F(Collider2DTest, FreezingBothAxesMakesTwoWheelJointsThatAMassChangeRemakes)
{
    GameObject& gameObject = MakeObject("Frozen", Vector3f(0, 4, 0));
    Rigidbody2D& body = AddBody(gameObject);
    AddBox(gameObject);
    body.SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY);
    ASSERT_EQ(World().GetJointCount(), 2);
    for (b2Joint* joint : {body.m_FreezeXJoint, body.m_FreezeYJoint})
    {
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->GetType(), e_wheelJoint);
        EXPECT_EQ(joint->GetBodyA(), Physics2DWorld::Get()->GetGroundBody());
        EXPECT_EQ(joint->GetBodyB(), body.GetBody());
    }
    const b2Joint* oldX = body.m_FreezeXJoint;
    body.SetMass(5.0f);
    EXPECT_EQ(World().GetJointCount(), 2);
    // ApplyConstraints frees both joints before making new ones. The library reuses the last freed
    // block first, so the new x joint lands in the old y joint's block and the addresses differ.
    EXPECT_NE(body.m_FreezeXJoint, oldX);
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 5.0f);
    Steps(20);
    // Gravity still acts on the body; the joint that holds y has to cancel it.
    EXPECT_NEAR(gameObject.GetTransform()->GetPosition().y, 4.0f, 1e-3f) << "frozen against gravity";

    body.SetConstraints(0);
    EXPECT_EQ(World().GetJointCount(), 0);
}

// The engine's mass rule: the body's mass is the rigid body's, the shapes'
// inertia is scaled to it, and a body whose shapes give no inertia gets 1.
TEST_F(Collider2DTest, TheMassRuleTakesTheRigidBodysMassAndNeverAZeroInertia)
{
    // With no fixtures there is no shape inertia to scale, which leads to the fallback of 1.
    GameObject& bare = MakeObject("Bare");
    Rigidbody2D& bareBody = AddBody(bare);
    bareBody.SetMass(3.0f);
    EXPECT_FLOAT_EQ(bareBody.GetBody()->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(bareBody.GetBody()->GetInertia(), 1.0f);

    GameObject& boxed = MakeObject("Boxed");
    Rigidbody2D& boxedBody = AddBody(boxed);
    AddBox(boxed, Vector2f(1.0f, 1.0f));
    boxedBody.SetMass(2.0f);
    // A 2 x 2 box of density 1 has mass 4 and inertia 4 * (4 + 4) / 12.
    EXPECT_FLOAT_EQ(boxedBody.GetBody()->GetMass(), 2.0f);
    // Half the mass gives half the inertia, about 1.333.
    EXPECT_NEAR(boxedBody.GetBody()->GetInertia(), (2.0f / 4.0f) * (4.0f * 8.0f / 12.0f), 1e-5f);

    boxedBody.m_UseCustomInertia = true;
    boxedBody.m_Inertia = 7.0f;
    boxedBody.m_UseCustomCenterOfMass = true;
    boxedBody.m_CenterOfMass = Vector2f(0.5f, 0.0f);
    // The fields are written directly, so nothing reaches the library until this call.
    boxedBody.UpdateMass();
    EXPECT_FLOAT_EQ(boxedBody.GetBody()->GetLocalCenter().x, 0.5f);
    // GetInertia answers about the body origin: 7 + 2 * 0.5 * 0.5 = 7.5, so the offset's share is
    // taken off again.
    EXPECT_NEAR(boxedBody.GetBody()->GetInertia() - 2.0f * 0.25f, 7.0f, 1e-5f) << "about the custom centre";

    boxedBody.SetConstraints(Rigidbody2D::kFreezeRotation);
    EXPECT_TRUE(boxedBody.GetBody()->IsFixedRotation());
    // Fixing the rotation makes the library reset the mass to the shape's own 4; the second
    // UpdateMass pass brings back 2.
    EXPECT_FLOAT_EQ(boxedBody.GetBody()->GetMass(), 2.0f) << "the library's own reset does not stay";
}
} // namespace
