/*
 * Moves kit capsule controllers against a wall and against each other, and checks what stops them
 * and which hits the glue records. The fixture gives each controller the glue's hit report as
 * callback and a component as user data, and that component is the one a recorded hit names. The
 * hit report is shared between tests, so its hits are counted only after a clear. Each test
 * releases its controllers before it ends.
 */
#include "Runtime/Physics/CharacterControllers.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "TestSupport/SerializeTestSupport.h"

#include <vector>

namespace
{
class CharacterControllerTest : public PhysicsTest
{
protected:
    void TearDown() override
    {
        // The recorded hits point at components of this test, so they go before the base teardown
        // runs.
        GetControllerHitReport().ClearHits();
        PhysicsTest::TearDown();
    }

    // A capsule of radius 0.5 for the component, reporting to the glue.
    PhysicsKitController& Controller(Component& component, const Vector3f& position)
    {
        PhysicsKitCapsuleControllerDesc desc;
        desc.position = {position.x, position.y, position.z};
        desc.material = DefaultKitMaterial();
        desc.reportCallback = &GetControllerHitReport();
        desc.userData = &component;
        PhysicsKitController* controller = GetControllerManager()->CreateController(desc);
        EXPECT_NE(controller, nullptr);
        return *controller;
    }
    static uint8_t MoveX(PhysicsKitController& controller, float distance)
    {
        // The glue's filter callback is asked about other controllers in the way, so the layer
        // matrix has a say in the move.
        PhysicsKitControllerFilters filters;
        filters.controllerFilterCallback = &GetControllerFilterCallback();
        return controller.Move({distance, 0, 0}, 0.001f, 0.02f, filters);
    }
    // Layers 1 and 2 do not collide with layer 0.
    void SeparateLayers()
    {
        StoredPhysicsSettings stored;
        for (uint32_t layer : {1u, 2u})
        {
            // The matrix is symmetric, so both rows change: for layer 1, row 1 loses bit 0 and row
            // 0 loses bit 1.
            stored.matrix[layer] &= ~1u;
            stored.matrix[0] &= ~(1u << layer);
        }
        // The settings reach the manager by being written out and read back into it, as stored
        // settings would.
        ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);
    }
};

TEST_F(CharacterControllerTest, ControllersOnLayersThatDoNotCollidePassThroughEachOther)
{
    struct Case
    {
        const char* name;
        int moverLayer;
        // The layer the other's shape's query filter data names.
        uint32_t shapeLayer;
        // True when the mover is stopped by the other controller, false when it passes through.
        bool meet;
    };
    const Case cases[] = {
        {"layers that collide", 0, 0, true},
        {"game object layers that do not, whatever the shapes say", 1, 0, false},
        {"shape layers that do not", 0, 2, false},
    };
    SeparateLayers();
    for (const Case& test : cases)
    {
        GameObject& moverObject = MakeObject("Mover");
        moverObject.SetLayer(test.moverLayer);
        GameObject& otherObject = MakeObject("Other");
        PhysicsKitController& mover = Controller(*moverObject.GetTransform(), Vector3f(0, 0, 0));
        PhysicsKitController& other = Controller(*otherObject.GetTransform(), Vector3f(3, 0, 0));
        PhysicsKitShape* shape = nullptr;
        other.GetActor()->GetShapes(&shape, 1);
        // Set on the kit shape itself, so the shape's layer can differ from that of its game
        // object.
        shape->SetQueryFilterData({test.shapeLayer, 0, 0, 0});
        MoveX(mover, 6.0f);
        // Two radii of 0.5 stop the mover near x = 2, while a free move of 6 ends at x = 6, so 3
        // tells the two apart.
        EXPECT_EQ(mover.GetPosition().x < 3.0, test.meet) << test.name;
        // Each case uses the same places, so controllers left over would stand in the way of the
        // next one.
        mover.Release();
        other.Release();
    }
}

TEST_F(CharacterControllerTest, HitsAreRecordedForGameObjectsThatHandleThem)
{
    TestBoxCollider& wall = AddBox(MakeObject("Wall", Vector3f(3, 0, 0)), Vector3f(0.5f, 5, 5));
    GameObject& listening = MakeObject("Listening");
    PhysicsKitController& heard = Controller(AddRecorder(listening), Vector3f(0, 0, 0));
    GameObject& deaf = MakeObject("Deaf", Vector3f(0, 0, 3));
    PhysicsKitController& unheard = Controller(*deaf.GetTransform(), Vector3f(0, 0, 3));

    // The sides flag shows that the capsule did touch the wall, so the empty report below comes
    // from the missing handler and not from a missed contact.
    EXPECT_EQ(MoveX(unheard, 5.0f), kPhysicsKitControllerCollisionSides);
    EXPECT_TRUE(GetControllerHitReport().GetHits().empty());
    MoveX(heard, 5.0f);
    const dynamic_array<ControllerHit>& hits = GetControllerHitReport().GetHits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].other, &wall);
    // The wall's near face is at 3 - 0.5 = 2.5.
    EXPECT_NEAR(hits[0].point.x, 2.5f, 0.01f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hits[0].moveDirection, Vector3f(1, 0, 0));
    // The length is the distance asked for, not the roughly 2 units travelled before the wall.
    EXPECT_EQ(hits[0].moveLength, 5.0f);
    heard.Release();
    unheard.Release();

    // Another controller met is named by its component.
    GameObject& walker = MakeObject("Walker", Vector3f(0, 0, 6));
    // At z = 6 the capsules are clear of the wall, which ends at z = 5, so the one hit can only be
    // the other controller.
    PhysicsKitController& mover = Controller(AddRecorder(MakeObject("Mover")), Vector3f(-3, 0, 6));
    PhysicsKitController& standing = Controller(*walker.GetTransform(), Vector3f(0, 0, 6));
    GetControllerHitReport().ClearHits();
    MoveX(mover, 5.0f);
    ASSERT_EQ(GetControllerHitReport().GetHits().size(), 1u);
    EXPECT_EQ(GetControllerHitReport().GetHits()[0].other, walker.GetTransform());
    mover.Release();
    standing.Release();
}

TEST_F(CharacterControllerTest, ASceneMadeAnewGetsItsOwnControllerManager)
{
    PhysicsKitControllerManager* first = GetControllerManager();
    ASSERT_NE(first, nullptr);
    m_Manager->RecreateSceneIfEmpty();
    ASSERT_NE(GetControllerManager(), nullptr);
    GameObject& walker = MakeObject("Walker");
    PhysicsKitController& controller = Controller(*walker.GetTransform(), Vector3f());
    // A new manager may reuse the old address, so the actor's scene is compared instead of the
    // manager pointers.
    EXPECT_EQ(controller.GetActor()->GetScene(), GetPhysicsScene());
    controller.Release();
}
} // namespace
