#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Contacts2DTest = Physics2DTest;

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
} // namespace
