#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Contacts2DTest = Physics2DTest;

std::string NameOfComponentForTest(const Component* component)
{
    return component->GetGameObjectPtr()->GetName();
}

int CountOf(const std::string& entry)
{
    return int(std::count(Physics2DLog().begin(), Physics2DLog().end(), entry));
}

// A falling box with its body, collider and recorder on one game object,
// and a static ground box with its recorder.
TEST_F(Contacts2DTest, ABodyAndItsColliderOnOneObjectGetOneMessagePerEvent)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
    AddBox(ground, Vector2f(5.0f, 0.5f));
    AddRecorder(ground);
    GameObject& box = MakeObject("Box", Vector3f(0, 0.05f, 0));
    AddBody(box);
    AddBox(box);
    AddRecorder(box);
    Steps(15);
    EXPECT_EQ(CountOf("Box:OnCollisionEnter2D Ground"), 1);
    EXPECT_EQ(CountOf("Ground:OnCollisionEnter2D Box"), 1);
    EXPECT_EQ(CountOf("Box:OnCollisionStay2D Ground"), CountOf("Ground:OnCollisionStay2D Box"));
    EXPECT_GT(CountOf("Box:OnCollisionStay2D Ground"), 0);
}

// Both sides see the other collider and a normal pointing towards
// themselves: the record's values, negated for its first side.
TEST_F(Contacts2DTest, BothSidesOfACollisionSeeMirroredValues)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
    AddBox(ground, Vector2f(5.0f, 0.5f));
    MessageRecorder2D& groundRecorder = AddRecorder(ground);
    GameObject& box = MakeObject("Box", Vector3f(0, 0.05f, 0));
    AddBody(box);
    AddBox(box);
    MessageRecorder2D& boxRecorder = AddRecorder(box);
    Steps(10);
    ASSERT_EQ(CountOf("Box:OnCollisionEnter2D Ground"), 1);
    EXPECT_FLOAT_EQ(boxRecorder.lastNormal.x, -groundRecorder.lastNormal.x);
    EXPECT_FLOAT_EQ(boxRecorder.lastNormal.y, -groundRecorder.lastNormal.y);
    EXPECT_NEAR(std::fabs(boxRecorder.lastNormal.y), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(boxRecorder.lastRelativeVelocity.y, -groundRecorder.lastRelativeVelocity.y);
}

TEST_F(Contacts2DTest, ATriggerGetsEnterStaysAndExitWithTheOtherCollider)
{
    GameObject& zone = MakeObject("Zone");
    AddBox(zone, Vector2f(1.0f, 0.5f), true);
    AddRecorder(zone);
    GameObject& ball = MakeObject("Ball", Vector3f(0, 1.0f, 0));
    Rigidbody2D& body = AddBody(ball);
    AddBox(ball, Vector2f(0.2f, 0.2f));
    AddRecorder(ball);
    body.GetBody()->SetGravityScale(0.0f);
    body.SetVelocity(Vector2f(0.0f, -10.0f));
    Steps(20);
    const std::vector<std::string> zoneMessages = [] {
        std::vector<std::string> messages;
        for (const std::string& entry : Physics2DLog())
        {
            if (entry.starts_with("Zone:"))
                messages.push_back(entry);
        }
        return messages;
    }();
    ASSERT_GE(zoneMessages.size(), 3u);
    EXPECT_EQ(zoneMessages.front(), "Zone:OnTriggerEnter2D Ball");
    EXPECT_EQ(zoneMessages.back(), "Zone:OnTriggerExit2D Ball");
    for (size_t i = 1; i + 1 < zoneMessages.size(); ++i)
        EXPECT_EQ(zoneMessages[i], "Zone:OnTriggerStay2D Ball");
    EXPECT_EQ(CountOf("Ball:OnTriggerEnter2D Zone"), 1);
    EXPECT_EQ(CountOf("Ball:OnTriggerExit2D Zone"), 1);
}

TEST_F(Contacts2DTest, ATouchWithinOneStepSendsNothing)
{
    GameObject& zone = MakeObject("Zone");
    AddBox(zone, Vector2f(1.0f, 1.0f), true);
    AddRecorder(zone);
    GameObject& ball = MakeObject("Ball", Vector3f(0, 0, 0));
    Rigidbody2D& body = AddBody(ball);
    AddBox(ball, Vector2f(0.2f, 0.2f));
    AddRecorder(ball);
    // Two library steps between two reports: in, then out again.
    World().Step(0.02f, 8, 3);
    ASSERT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 1u);
    body.GetBody()->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    World().Step(0.02f, 8, 3);
    Physics2DWorld::Get()->GetListener().ReportContacts();
    EXPECT_TRUE(Physics2DLog().empty());
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 0u);
}

// Remaking a collider's shapes while it touches continues the pair: no
// second enter and no exit; disabling it drops the pair silently.
TEST_F(Contacts2DTest, RemadeShapesContinueThePairAndDisabledOnesDropIt)
{
    GameObject& zone = MakeObject("Zone");
    TestBoxCollider2D& zoneBox = AddBox(zone, Vector2f(1.0f, 1.0f), true);
    AddRecorder(zone);
    GameObject& ball = MakeObject("Ball");
    Rigidbody2D& body = AddBody(ball);
    body.GetBody()->SetGravityScale(0.0f);
    AddBox(ball, Vector2f(0.2f, 0.2f));
    Steps(2);
    zoneBox.RecreateShapes(true, nullptr);
    Steps(2);
    EXPECT_EQ(CountOf("Zone:OnTriggerEnter2D Ball"), 1);
    EXPECT_EQ(CountOf("Zone:OnTriggerExit2D Ball"), 0);
    EXPECT_EQ(CountOf("Zone:OnTriggerStay2D Ball"), 3);

    Physics2DLog().clear();
    zoneBox.SetEnabled(false);
    Steps(2);
    EXPECT_TRUE(Physics2DLog().empty());
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 0u);
}

TEST_F(Contacts2DTest, TwoStaticCollidersMakeNoRecord)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
    AddBox(ground, Vector2f(5.0f, 0.5f));
    GameObject& box = MakeObject("Box", Vector3f(0, -1, 0));
    AddBody(box);
    AddBox(box);
    GameObject& other = MakeObject("Other", Vector3f(0, -1, 0));
    AddBox(other);
    Steps(1);
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 2u) << "the body with each static box";
}
// A handler on the ground takes its collider's contacts: it sees each begin
// from its own side, keeps a record while the contact lasts and sees its
// pre-solves; the messages still go out as usual.
TEST_F(Contacts2DTest, AHandlerSeesItsCollidersContactsAndKeepsThemWhileTheyLast)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
    AddBox(ground, Vector2f(5.0f, 0.5f));
    TestContactHandler2D& handler = AddHandler(ground);
    GameObject& box = MakeObject("Box", Vector3f(0, 0.05f, 0));
    Rigidbody2D& body = AddBody(box);
    AddBox(box);
    AddRecorder(box);
    Steps(10);
    EXPECT_EQ(CountOf("Ground:began Box first") + CountOf("Ground:began Box second"), 1);
    ASSERT_EQ(handler.GetContactRecords().size(), 1u);
    const HandlerContact2D& record = handler.GetContactRecords().front();
    EXPECT_EQ(NameOfComponentForTest(record.collider), "Ground");
    EXPECT_EQ(NameOfComponentForTest(record.otherCollider), "Box");
    EXPECT_EQ(record.body, record.collider->GetBody());
    EXPECT_GT(handler.preSolves, 0);
    EXPECT_EQ(CountOf("Box:OnCollisionEnter2D Ground"), 1);

    body.GetBody()->SetTransform(b2Vec2(0.0f, 20.0f), 0.0f);
    Steps(1);
    EXPECT_TRUE(handler.GetContactRecords().empty()) << "the end removes the contact's record";
}

// Not kept: no record, but the begin is still seen. Disabled: the record is
// kept, the begin and pre-solves are not seen.
TEST_F(Contacts2DTest, AHandlerKeepsWhatItChoosesAndSeesCallsOnlyWhileEnabled)
{
    for (const bool keep : {false, true})
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
        AddBox(ground, Vector2f(5.0f, 0.5f));
        TestContactHandler2D& handler = AddHandler(ground);
        handler.keepContacts = keep;
        handler.SetEnabled(!keep);
        GameObject& box = MakeObject("Box", Vector3f(0, 0.05f, 0));
        AddBody(box);
        AddBox(box);
        Physics2DLog().clear();
        Steps(5);
        EXPECT_EQ(handler.GetContactRecords().size(), keep ? 1u : 0u) << keep;
        EXPECT_EQ(Physics2DLog().size(), keep ? 0u : 1u) << keep;
        EXPECT_EQ(handler.preSolves > 0, !keep) << keep;
        ground.SetActive(false);
        box.SetActive(false);
    }
}

TEST_F(Contacts2DTest, AnActiveHandlerDecidesInPlaceOfTheLayerMatrix)
{
    struct Case
    {
        const char* name;
        bool usedByHandler;
        bool handlerActive;
        uint32_t colliderMask;
        bool excludeTheBox;
        bool expectTouch;
    };
    // The box is on layer 3; the matrix keeps layers 0 and 3 apart.
    const Case cases[] = {
        {"plain collider: the matrix", false, true, ~0u, false, false},
        {"inactive handler: the matrix", true, false, ~0u, false, false},
        {"active handler: allowed", true, true, ~0u, false, true},
        {"active handler: layer not in its mask", true, true, ~(1u << 3), false, false},
        {"active handler: collider excluded", true, true, ~0u, true, false},
    };
    SetLayersIgnored(0, 3);
    for (const Case& c : cases)
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
        TestBoxCollider2D& groundBox = AddBox(ground, Vector2f(5.0f, 0.5f));
        TestContactHandler2D& handler = Add<TestContactHandler2D>(ground);
        groundBox.m_UsedByHandler = c.usedByHandler;
        handler.m_Active = c.handlerActive;
        handler.m_ColliderMask = c.colliderMask;
        GameObject& box = MakeObject("Box", Vector3f(0, -0.2f, 0));
        box.SetLayer(3);
        AddBody(box);
        TestBoxCollider2D& boxCollider = AddBox(box);
        handler.excluded = c.excludeTheBox ? &boxCollider : nullptr;
        Steps(1);
        EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), c.expectTouch ? 1u : 0u) << c.name;
        ground.SetActive(false);
        box.SetActive(false);
        Steps(1);
    }
}

// A handler's collider never touches a collider on a static body, whatever
// the matrix says.
TEST_F(Contacts2DTest, AHandlersColliderDoesNotTouchStaticColliders)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -1, 0));
    AddBox(ground, Vector2f(5.0f, 0.5f));
    GameObject& box = MakeObject("Box", Vector3f(0, -0.2f, 0));
    AddBody(box);
    AddBox(box);
    AddHandler(box);
    Steps(1);
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 0u);
}

// Ignoring a touching pair ends it at the next step (exit sent); letting it
// collide again starts it anew.
TEST_F(Contacts2DTest, AnIgnoredPairStopsTouchingUntilItIsLetGo)
{
    GameObject& zone = MakeObject("Zone");
    TestBoxCollider2D& zoneBox = AddBox(zone, Vector2f(1.0f, 1.0f), true);
    AddRecorder(zone);
    GameObject& ball = MakeObject("Ball");
    AddBody(ball).GetBody()->SetGravityScale(0.0f);
    TestBoxCollider2D& ballBox = AddBox(ball, Vector2f(0.2f, 0.2f));
    Steps(2);
    EXPECT_FALSE(m_Module->IsPairIgnored(&zoneBox, &ballBox));
    m_Module->IgnorePair(ballBox, zoneBox, true);
    EXPECT_TRUE(m_Module->IsPairIgnored(&zoneBox, &ballBox));
    EXPECT_FALSE(m_Module->IsPairIgnored(&zoneBox, &zoneBox));
    EXPECT_FALSE(m_Module->IsPairIgnored(&zoneBox, nullptr));
    Steps(3);
    EXPECT_EQ(CountOf("Zone:OnTriggerExit2D Ball"), 1);
    EXPECT_EQ(CountOf("Zone:OnTriggerStay2D Ball"), 1);
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 0u);

    // The library finds the pair again at the end of one step and begins
    // its contact in the next.
    m_Module->IgnorePair(zoneBox, ballBox, false);
    Steps(2);
    EXPECT_EQ(CountOf("Zone:OnTriggerEnter2D Ball"), 2);
}

TEST_F(Contacts2DTest, CollidersOnLayersTheMatrixKeepsApartMakeNoRecord)
{
    SetLayersIgnored(2, 5);
    GameObject& zone = MakeObject("Zone");
    zone.SetLayer(2);
    AddBox(zone, Vector2f(1.0f, 1.0f), true);
    GameObject& ball = MakeObject("Ball");
    ball.SetLayer(5);
    AddBody(ball).GetBody()->SetGravityScale(0.0f);
    AddBox(ball, Vector2f(0.2f, 0.2f));
    Steps(2);
    EXPECT_EQ(Physics2DWorld::Get()->GetListener().GetRecordCount(), 0u);
}
// Two bodies, each with its trigger collider on a child, overlapping. Each
// body's recorder disables the other side's collider at its first message:
// whichever side the library makes A, its body's first message drops B.
TEST_F(Contacts2DTest, ACallbackThatDropsAColliderStopsTheContactsLaterMessagesOnlyWhenSet)
{
    for (const bool stops : {true, false})
    {
        SetChangeStopsCallbacks(stops);
        Physics2DLog().clear();
        TestBoxCollider2D* colliders[2];
        MessageRecorder2D* bodyRecorders[2];
        for (int side = 0; side < 2; ++side)
        {
            const std::string name = std::string(side == 0 ? "One" : "Two") + (stops ? "Stops" : "Goes");
            GameObject& carrier = MakeObject((name + "Body").c_str(), Vector3f(float(side) * 0.3f, 0, 0));
            AddBody(carrier).GetBody()->SetGravityScale(0.0f);
            bodyRecorders[side] = &AddRecorder(carrier);
            GameObject& child = MakeObject((name + "Collider").c_str(), Vector3f(float(side) * 0.3f, 0, 0));
            child.GetTransform()->SetParent(carrier.GetTransform(), kWorldPositionStays);
            colliders[side] = &AddBox(child, Vector2f(0.5f, 0.5f), true);
            AddRecorder(child);
        }
        bodyRecorders[0]->disableOnMessage = colliders[1];
        bodyRecorders[1]->disableOnMessage = colliders[0];
        Steps(1);
        EXPECT_EQ(Physics2DLog().size(), stops ? 1u : 4u) << stops;
        for (TestBoxCollider2D* collider : colliders)
            collider->GetGameObjectPtr()->SetActive(false);
        Steps(1);
    }
}

// Stays stop while both bodies of a pair sleep; a sleeping body touching a
// static collider still gets them.
TEST_F(Contacts2DTest, OnlyAPairOfSleepingBodiesGetsNoStays)
{
    GameObject& zone = MakeObject("Zone");
    AddBox(zone, Vector2f(1.0f, 1.0f), true);
    GameObject& ball = MakeObject("Ball", Vector3f(-0.5f, 0, 0));
    Rigidbody2D& ballBody = AddBody(ball);
    AddBox(ball, Vector2f(0.2f, 0.2f));
    AddRecorder(ball);
    GameObject& stone = MakeObject("Stone", Vector3f(-0.6f, 0, 0));
    Rigidbody2D& stoneBody = AddBody(stone);
    AddBox(stone, Vector2f(0.2f, 0.2f), true);
    for (Rigidbody2D* body : {&ballBody, &stoneBody})
        body->GetBody()->SetGravityScale(0.0f);
    Steps(2);
    ASSERT_EQ(CountOf("Ball:OnTriggerEnter2D Zone"), 1);
    ASSERT_EQ(CountOf("Ball:OnTriggerEnter2D Stone"), 1);
    ballBody.GetBody()->SetAwake(false);
    stoneBody.GetBody()->SetAwake(false);
    Physics2DLog().clear();
    Steps(3);
    EXPECT_EQ(CountOf("Ball:OnTriggerStay2D Zone"), 3);
    EXPECT_EQ(CountOf("Ball:OnTriggerStay2D Stone"), 0);
}
} // namespace
