/*
 * Tests the character controllers' Move: stopping at a wall and sliding along it, landing on a
 * floor, passing what the filters exclude, and meeting other controllers. The fixture creates a
 * controller manager on the base fixture's scene, and its helpers make a capsule controller that
 * reports into m_Hits and a wall at a fixed place. Each test moves a controller and checks the
 * returned collision flags, the new position and the recorded hits.
 */
#include "Platform/Physics/Tests/PhysicsKitTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
class RecordingHits : public PhysicsKitUserControllerHitReport
{
public:
    void OnShapeHit(const PhysicsKitControllerShapeHit& hit) override
    {
        shapes.push_back(hit.shape);
        // Copies only the part common to both kinds of hit; OnControllerHit leaves it as it was.
        last = hit;
    }
    void OnControllerHit(const PhysicsKitControllersHit& hit) override { controllers.push_back(hit.other); }

    std::vector<PhysicsKitShape*> shapes;
    std::vector<PhysicsKitController*> controllers;
    PhysicsKitControllerHit last;
};

class Answer : public PhysicsKitControllerFilterCallback
{
public:
    bool Filter(const PhysicsKitController&, const PhysicsKitController&) override { return collide; }
    bool collide = true;
};

class PhysicsKitControllerTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        PhysicsKitTest::SetUp();
        // The manager is built on the scene, so the base SetUp has to run first, and TearDown
        // releases the manager before the base fixture goes.
        m_Manager = PhysicsKitCreateControllerManager(*m_Scene);
    }
    void TearDown() override
    {
        m_Manager->Release();
        PhysicsKitTest::TearDown();
    }

    // A capsule of radius 0.5 keeping 0.1 to what it meets.
    PhysicsKitController& Controller(const PhysicsKitExtendedVec3& position)
    {
        // The position is the capsule's centre; half the height plus the radius puts its ends 1.0
        // above and below it.
        PhysicsKitCapsuleControllerDesc desc;
        desc.position = position;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.contactOffset = 0.1f;
        desc.material = m_Material;
        desc.reportCallback = &m_Hits;
        PhysicsKitController* controller = m_Manager->CreateController(desc);
        EXPECT_NE(controller, nullptr);
        return *controller;
    }
    // A wall whose face is the plane x = 2.5.
    PhysicsKitShape& Wall(uint32_t flags = kPhysicsKitShapeSimulation | kPhysicsKitShapeSceneQuery)
    {
        // A half extent of 0.5 around x = 3 puts the near face at 2.5. The wall reaches 5 to each
        // side in y and z, so the tests' moves cannot go around it.
        PhysicsKitActor& wall = Add(m_Physics->CreateRigidStatic({{}, {3, 0, 0}}));
        return *wall.CreateShape(PhysicsKitGeometry::Box({0.5f, 5, 5}), *m_Material, flags);
    }

    PhysicsKitControllerManager* m_Manager = nullptr;
    RecordingHits m_Hits;
};

TEST_F(PhysicsKitControllerTest, AMoveStopsAtTheWallAndSlidesAlongIt)
{
    PhysicsKitShape& wall = Wall();
    PhysicsKitController& controller = Controller({0, 0, 0});
    EXPECT_EQ(controller.Move({5, 0, 2}, 0.001f, 0.02f, {}), kPhysicsKitControllerCollisionSides);
    // The face at 2.5 less the radius 0.5 and the contact offset 0.1 leaves 1.9.
    EXPECT_NEAR(controller.GetPosition().x, 1.9, 0.01);
    EXPECT_NEAR(controller.GetPosition().z, 2.0, 0.01) << "the rest of the move slides along the wall";
    ASSERT_EQ(m_Hits.shapes, std::vector<PhysicsKitShape*>{&wall});
    EXPECT_NEAR(m_Hits.last.worldNormal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(m_Hits.last.worldPos.x, 2.5, 0.01);
    // dir and length describe the whole move asked for, (5, 0, 2) with length sqrt(25 + 4), and
    // not the part left at the hit.
    EXPECT_NEAR(m_Hits.last.dir.x, 5.0f / std::sqrt(29.0f), 1e-5f);
    EXPECT_NEAR(m_Hits.last.length, std::sqrt(29.0f), 1e-5f);

    PhysicsKitActor& floor = Floor();
    // Back at x = 0, clear of the wall. Falling 5 from here would end at y = -2 if the floor did
    // not stop it.
    controller.SetPosition({0, 3, 0});
    EXPECT_EQ(controller.Move({0, -5, 0}, 0.001f, 0.02f, {}), kPhysicsKitControllerCollisionDown);
    EXPECT_NEAR(controller.GetPosition().y, 1.6, 0.01) << "the capsule's bottom 0.1 over the floor's top";
    EXPECT_EQ(m_Hits.shapes.back()->GetActor(), &floor);
}

TEST_F(PhysicsKitControllerTest, TriggersAndFilteredShapesAreNotMet)
{
    class NoneOnWord2 : public PhysicsKitQueryFilterCallback
    {
    public:
        PhysicsKitQueryHitType PreFilter(const PhysicsKitFilterData&, const PhysicsKitShape& shape,
                                         const PhysicsKitActor&, uint16_t) override
        {
            return shape.GetQueryFilterData().word2 != 0 ? kPhysicsKitHitNone : kPhysicsKitHitBlock;
        }
        PhysicsKitQueryHitType PostFilter(const PhysicsKitFilterData&, const PhysicsKitRaycastHit&) override
        {
            return kPhysicsKitHitBlock;
        }
    } filter;
    // Both walls stand in the same place, one a trigger and the other dropped by the filter, so
    // the move is free only if both are passed over.
    Wall(kPhysicsKitShapeTrigger | kPhysicsKitShapeSceneQuery);
    PhysicsKitShape& filtered = Wall();
    filtered.SetQueryFilterData({0, 0, 1, 0});
    PhysicsKitController& controller = Controller({0, 0, 0});
    PhysicsKitControllerFilters filters;
    filters.filterCallback = &filter;
    EXPECT_EQ(controller.Move({5, 0, 0}, 0.001f, 0.02f, filters), 0);
    EXPECT_NEAR(controller.GetPosition().x, 5.0, 1e-5);
    EXPECT_TRUE(m_Hits.shapes.empty());
}

TEST_F(PhysicsKitControllerTest, ControllersMeetEachOtherAsTheFilterSays)
{
    Answer answer;
    PhysicsKitController& mover = Controller({0, 0, 0});
    PhysicsKitController& other = Controller({3, 0, 0});
    PhysicsKitControllerFilters filters;
    filters.controllerFilterCallback = &answer;
    EXPECT_EQ(mover.Move({2, 0, 0}, 0.001f, 0.02f, filters), kPhysicsKitControllerCollisionSides);
    // The other's surface is at 3 - 0.5 = 2.5, so the centre stops at 2.5 - 0.5 - 0.1 = 1.9, just
    // short of the 2 asked for.
    EXPECT_NEAR(mover.GetPosition().x, 1.9, 0.01) << "its offset from the other's capsule";
    EXPECT_EQ(m_Hits.controllers, std::vector<PhysicsKitController*>{&other});

    answer.collide = false;
    mover.SetPosition({0, 0, 0});
    // The way to 6 leads straight through the other controller at 3, so arriving there without a
    // new hit shows that the filter's false is heeded.
    EXPECT_EQ(mover.Move({6, 0, 0}, 0.001f, 0.02f, filters), 0);
    EXPECT_NEAR(mover.GetPosition().x, 6.0, 1e-5);
    EXPECT_EQ(m_Hits.controllers.size(), 1u);
    EXPECT_EQ(m_Manager->GetNbControllers(), 2u);
    other.Release();
    EXPECT_EQ(m_Manager->GetController(0), &mover);
}
} // namespace
