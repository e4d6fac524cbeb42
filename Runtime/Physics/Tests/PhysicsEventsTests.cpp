/*
 * Checks how pairs of shapes reported by the physics kit turn into messages on game objects, from
 * the filter that decides whether a pair is handled at all to trigger, collision and joint break
 * messages. Some tests let real steps produce the reports; others hand made-up records to the
 * manager's callbacks and then call its Process methods to send the messages. Recorders on the
 * game objects append to one shared log, so a test can compare whole message sequences, and must
 * clear the log or use other names between rounds.
 */
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Packs filter data the way the shader reads it: word 1 takes the low half of the collider's
// address and word 3 the high half, so 0x180002000 becomes 0x80002000 and 1. The parameter is a
// Collider pointer, so a derived collider is converted to its base before the address is taken.
PhysicsKitFilterData Words(uint32_t word0, uint32_t word2, const Collider* collider = nullptr)
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(collider));
    return {word0, uint32_t(address), word2, uint32_t(address >> 32)};
}

using FilterShaderTest = PhysicsTest;

TEST_F(FilterShaderTest, SuppressesOrAsksForTriggerOrSolidPairFlags)
{
    TestSphereCollider& first = AddSphere(MakeObject("A"), 0.5f);
    TestSphereCollider& second = AddSphere(MakeObject("B"), 0.5f);
    // The shader looks the pair up from the first shape's collider to the second's, so the case
    // with the two addresses swapped is let through.
    first.SetCollisionIgnored(second, true);
    StoredPhysicsSettings stored;
    // Clears bit 5 in row 3 but leaves bit 3 in row 5 alone, so the matrix is lopsided and the
    // cases can tell which layer picks the row.
    stored.matrix[3] &= ~(1u << 5);
    ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);

    struct Case
    {
        const char* name;
        uint32_t attributes0;
        PhysicsKitFilterData data0;
        PhysicsKitFilterData data1;
        uint16_t answer;
        uint16_t pairFlags;
    };
    // Answer 0 lets a pair through and 2 suppresses it. A solid pair starts from 1025, a trigger
    // pair from 20. A bit of word 2 within 0x3FF3 meets the other side's bit two places higher,
    // whichever side holds the lower one: 0x1 meets 0x4 and ORs in 2049, so 1025 becomes 3073 and
    // 20 becomes 2069. 0x8 would meet 0x20 but lies outside the mask. Word 0 of both sides adds
    // bits eight places lower: 0x0400 gives 4 and 0x0800 gives 8.
    const Case cases[] = {
        {"solid pair", 0, Words(0, 0), Words(0, 0), 0, 1025},
        {"trigger pair", kPhysicsKitFilterObjectTrigger, Words(0, 0), Words(0, 0), 0, 20},
        {"clear layer matrix bit", 0, Words(3, 0), Words(5, 0), 2, 0xBEEF},
        {"the matrix row of the first layer only", 0, Words(5, 0), Words(3, 0), 0, 1025},
        {"word 2 bit 4 of the first", 0, Words(0, 16), Words(0, 0), 2, 0xBEEF},
        {"word 2 bit 4 of the second", 0, Words(0, 0), Words(0, 16), 2, 0xBEEF},
        {"ignored pair", 0, Words(0, 0, &first), Words(0, 0, &second), 2, 0xBEEF},
        {"ignored by the second only", 0, Words(0, 0, &second), Words(0, 0, &first), 0, 1025},
        {"request bit meets the bit two places higher", 0, Words(0, 0x1), Words(0, 0x4), 0, 3073},
        {"trigger pair with requests", kPhysicsKitFilterObjectTrigger, Words(0, 0x4), Words(0, 0x1), 0, 2069},
        {"request bits that do not meet", 0, Words(0, 0x1), Words(0, 0x2), 0, 1025},
        {"bits that meet outside 0x3FF3", 0, Words(0, 0x8), Words(0, 0x20), 0, 1025},
        {"extra pair flags of word 0", 0, Words(0x0400, 0), Words(0x0800, 0), 0, 1025 | 4 | 8},
    };
    for (const Case& test : cases)
    {
        // A filler value: a suppressed pair must leave the caller's flags untouched, so it has to
        // be found again afterwards.
        uint16_t pairFlags = 0xBEEF;
        EXPECT_EQ(PhysicsFilterShader(test.attributes0, test.data0, 0, test.data1, pairFlags, nullptr, 0), test.answer)
            << test.name;
        EXPECT_EQ(pairFlags, test.pairFlags) << test.name;
    }
}

// Two shapes on layers that do not collide never touch: the ball falls
// through the floor.
TEST_F(FilterShaderTest, ShapesOnLayersThatDoNotCollideFallThrough)
{
    StoredPhysicsSettings stored;
    // Both rows are cleared because the filter reads the row of whichever shape comes first, and
    // the test does not control that order.
    stored.matrix[1] &= ~(1u << 2);
    stored.matrix[2] &= ~(1u << 1);
    ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);
    for (bool separated : {false, true})
    {
        // Both rounds share one scene and one log, so the second stands 100 away and its ball has
        // another name.
        const float x = separated ? 100.0f : 0.0f;
        GameObject& floor = MakeObject("Floor", Vector3f(x, 0, 0));
        floor.SetLayer(separated ? 1 : 0);
        AddBox(floor, Vector3f(5, 0.5f, 5));
        GameObject& ball = MakeObject(separated ? "Apart" : "Ball", Vector3f(x, 1.5f, 0));
        ball.SetLayer(separated ? 2 : 0);
        AddBody(ball);
        AddSphere(ball, 0.5f);
        AddRecorder(ball);
        Steps(50);
        // Resting on the floor, the ball's centre is at 1.0, the floor's top at 0.5 plus the
        // radius 0.5, so a height below 0 means it went through.
        EXPECT_EQ(ball.GetTransform()->GetPosition().y < 0.0f, separated);
        // Counts entries that begin with this ball's name and a colon, which leaves out what the
        // first round's ball logged.
        const auto heard = std::count_if(PhysicsLog().begin(), PhysicsLog().end(), [&](const std::string& entry) {
            return entry.rfind(std::string(ball.GetName()) + ":", 0) == 0;
        });
        EXPECT_EQ(heard == 0, separated);
    }
}

using PhysicsEventsTest = PhysicsTest;

// A ball falls through a trigger: enter and exit reach the trigger's and the
// ball's game object; stays go only where someone handles them.
TEST_F(PhysicsEventsTest, TriggerStaysOnlyWhereAGameObjectHandlesThem)
{
    // The ball's recorder is the same in both rounds and asks for no stays; with the mask on the
    // trigger alone, both sides still hear them in turn.
    for (uint32_t stayMask : {0u, kSupportsTriggerStay})
    {
        SCOPED_TRACE(stayMask);
        PhysicsLog().clear();
        // Each round far from the last.
        const float x = stayMask == 0 ? 0.0f : 100.0f;
        GameObject& trigger = MakeObject("Trigger", Vector3f(x, 0, 0));
        AddSphere(trigger, 1.0f, true);
        AddRecorder(trigger, stayMask);
        // The surfaces meet at a height of 1.25, so from 2.0 the ball starts outside and the enter
        // comes from its fall.
        GameObject& ball = MakeObject("Ball", Vector3f(x, 2.0f, 0));
        AddBody(ball);
        AddSphere(ball, 0.25f);
        AddRecorder(ball);
        Steps(60);
        const Strings& log = PhysicsLog();
        // Two enters and two exits are the least expected; with fewer entries the iterators below
        // would run out of range.
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(Strings(log.begin(), log.begin() + 2),
                  (Strings{"Trigger:OnTriggerEnter Ball", "Ball:OnTriggerEnter Trigger"}));
        EXPECT_EQ(Strings(log.end() - 2, log.end()),
                  (Strings{"Trigger:OnTriggerExit Ball", "Ball:OnTriggerExit Trigger"}));
        const Strings stays(log.begin() + 2, log.end() - 2);
        if (stayMask == 0)
        {
            EXPECT_TRUE(stays.empty());
            continue;
        }
        ASSERT_GE(stays.size(), 2u);
        for (size_t i = 0; i < stays.size(); ++i)
            EXPECT_EQ(stays[i], i % 2 == 0 ? "Trigger:OnTriggerStay Ball" : "Ball:OnTriggerStay Trigger") << i;
    }
}

// A trigger message reaches the trigger's game object, the other collider's
// body's, the other collider's own when it is a trigger on another game object
// than its body, and the trigger's body's.
TEST_F(PhysicsEventsTest, TriggerMessagesReachTheBodiesGameObjectsToo)
{
    for (bool otherIsTrigger : {true, false})
    {
        SCOPED_TRACE(otherIsTrigger);
        DestroyObjects();
        PhysicsLog().clear();
        GameObject& zoneBody = MakeObject("ZoneBody");
        Rigidbody& zoneRigidbody = AddBody(zoneBody);
        AddRecorder(zoneBody);
        GameObject& zoneChild = MakeObject("ZoneChild", Vector3f(10, 0, 0));
        TestSphereCollider& zone = AddSphere(zoneChild, 1.0f, true);
        AddRecorder(zoneChild);
        GameObject& ballBody = MakeObject("BallBody", Vector3f(20, 0, 0));
        Rigidbody& ballRigidbody = AddBody(ballBody);
        AddRecorder(ballBody);
        GameObject& ballChild = MakeObject("BallChild", Vector3f(30, 0, 0));
        TestSphereCollider& ball = AddSphere(ballChild, 0.5f, otherIsTrigger);
        AddRecorder(ballChild);
        // The colliders' shapes as if they hung on the bodies of other game objects.
        zone.GetShape()->GetActor()->userData = &zoneRigidbody;
        ball.GetShape()->GetActor()->userData = &ballRigidbody;

        SendTriggerMessage(&zone, &ball, kOnTriggerEnter);
        // The name after the message is that of the collider on the far side, not of its body:
        // BallBody hears of ZoneChild, and ZoneBody of BallChild.
        Strings expected{"ZoneChild:OnTriggerEnter BallChild", "BallBody:OnTriggerEnter ZoneChild"};
        if (otherIsTrigger)
            expected.push_back("BallChild:OnTriggerEnter ZoneChild");
        expected.push_back("ZoneBody:OnTriggerEnter BallChild");
        EXPECT_EQ(PhysicsLog(), expected);
        // Unhooks the actors before the objects are destroyed, so that none is left pointing at a
        // body that has already gone.
        zone.GetShape()->GetActor()->userData = nullptr;
        ball.GetShape()->GetActor()->userData = nullptr;
    }
}

// A pair the kit reports with a removed shape leaves the pair maps at once:
// it gets no exit and no further stays, even while its shapes still answer.
TEST_F(PhysicsEventsTest, ATriggerPairWithARemovedShapeGetsNoExitAndNoMoreStays)
{
    GameObject& trigger = MakeObject("Trigger");
    TestSphereCollider& zone = AddSphere(trigger, 1.0f, true);
    AddRecorder(trigger, kSupportsTriggerStay);
    GameObject& ball = MakeObject("Ball", Vector3f(10, 0, 0));
    TestSphereCollider& inside = AddSphere(ball, 0.25f);
    AddRecorder(ball);

    // The spheres are 10 apart and no step runs, so the touch exists in this record alone.
    PhysicsKitTriggerPair pair;
    pair.triggerShape = zone.GetShape();
    pair.otherShape = inside.GetShape();
    pair.status = kPhysicsKitPairNotifyTouchFound;
    // The first round enters the pair and shows enter and stay. The second reports the touch as
    // lost with the other shape removed, where a plain loss would send exits and a pair left in
    // the maps would send more stays.
    for (uint8_t removed : {uint8_t(0), uint8_t(kPhysicsKitTriggerRemovedOtherShape)})
    {
        SCOPED_TRACE(int(removed));
        PhysicsLog().clear();
        pair.flags = removed;
        m_Manager->OnTrigger(&pair, 1);
        m_Manager->ProcessTriggerEvents();
        m_Manager->ProcessTriggerStays();
        if (removed == 0)
        {
            EXPECT_EQ(PhysicsLog(), (Strings{"Trigger:OnTriggerEnter Ball", "Ball:OnTriggerEnter Trigger",
                                             "Trigger:OnTriggerStay Ball", "Ball:OnTriggerStay Trigger"}));
        }
        else
        {
            EXPECT_TRUE(PhysicsLog().empty());
        }
        pair.status = kPhysicsKitPairNotifyTouchLost;
    }
}

// The kit reports a pair that touched and parted in one step as one record:
// enter goes before exit, to both sides, each with its report: the summed
// impulses, the first actor's velocity less the second's, the contacts.
TEST_F(PhysicsEventsTest, TouchingAndPartingInOneStepSendsEnterBeforeExit)
{
    GameObject& ball = MakeObject("Ball");
    Rigidbody& body = AddBody(ball);
    body.SetVelocity(Vector3f(3, 0, 0));
    TestSphereCollider& ballShape = AddSphere(ball, 0.5f);
    AddRecorder(ball);
    GameObject& wall = MakeObject("Wall", Vector3f(5, 0, 0));
    TestBoxCollider& wallShape = AddBox(wall, Vector3f(1, 1, 1));
    AddRecorder(wall);

    // The impulses are summed as normal times impulse: (1,0,0) * 2 + (0,1,0) * 0.5 gives the (2,
    // 0.5, 0) expected as the first vector.
    PhysicsKitContactPoint contacts[2];
    contacts[0].position = {4, 0, 0};
    contacts[0].normal = {1, 0, 0};
    contacts[0].impulse = 2.0f;
    contacts[1].position = {4, 1, 0};
    contacts[1].normal = {0, 1, 0};
    contacts[1].impulse = 0.5f;
    PhysicsKitContactPairHeader header;
    header.actors[0] = body.GetActor();
    // The wall has no Rigidbody, so its side of the report has a null body and counts as standing
    // still: (3,0,0) less zero.
    header.actors[1] = wallShape.GetShape()->GetActor();
    PhysicsKitContactPair pair;
    pair.shapes[0] = ballShape.GetShape();
    pair.shapes[1] = wallShape.GetShape();
    pair.contacts = contacts;
    pair.contactCount = 2;
    pair.flags = kPhysicsKitPairHasImpulses;
    pair.events = kPhysicsKitPairNotifyTouchFound | kPhysicsKitPairNotifyTouchLost;
    m_Manager->OnContact(header, &pair, 1);
    // A pair whose shape went away is dropped.
    pair.flags |= kPhysicsKitPairRemovedShape1;
    m_Manager->OnContact(header, &pair, 1);
    m_Manager->ProcessCollisions();
    EXPECT_EQ(PhysicsLog(), (Strings{"Ball:OnCollisionEnter", "Wall:OnCollisionEnter second", "Ball:OnCollisionExit",
                                     "Wall:OnCollisionExit second"}));
    ASSERT_EQ(ToldCollisions().size(), 4u);
    const ToldCollision& told = ToldCollisions()[0];
    EXPECT_EQ(told.report.firstRigidbody, &body);
    EXPECT_EQ(told.report.secondRigidbody, nullptr);
    EXPECT_EQ(told.report.firstCollider, &ballShape);
    EXPECT_EQ(told.report.secondCollider, &wallShape);
    EXPECT_EQ(told.report.firstVector, Vector3f(2, 0.5f, 0));
    EXPECT_EQ(told.report.secondVector, Vector3f(3, 0, 0));
    ASSERT_EQ(told.contacts.size(), 2u);
    EXPECT_EQ(told.contacts[1].firstCollider, &ballShape);
    EXPECT_EQ(told.contacts[1].secondCollider, &wallShape);
    EXPECT_EQ(told.contacts[1].point, Vector3f(4, 1, 0));
    EXPECT_EQ(told.contacts[1].normal, Vector3f(0, 1, 0));
    // Without the impulses flag the impulses are not summed.
    ToldCollisions().clear();
    // Zero takes off the removed shape flag as well; with it still set, the pair would be dropped
    // again.
    pair.flags = 0;
    m_Manager->OnContact(header, &pair, 1);
    m_Manager->ProcessCollisions();
    ASSERT_FALSE(ToldCollisions().empty());
    EXPECT_EQ(ToldCollisions()[0].report.firstVector, Vector3f());
    PhysicsLog().clear();
    m_Manager->ProcessCollisions();
    EXPECT_TRUE(PhysicsLog().empty()) << "records last one step";
}

// A ball dropped onto a floor: the kit's contact reports become enter, stays
// and, once the ball is lifted away, exit.
TEST_F(PhysicsEventsTest, ABallLandingAndLiftedGetsEnterStaysAndExit)
{
    GameObject& floor = MakeObject("Floor");
    AddBox(floor, Vector3f(5, 0.5f, 5));
    AddRecorder(floor);
    // Starts 0.2 above its resting height of 1.0, so that the first contact comes from a real fall
    // within the 30 steps.
    GameObject& ball = MakeObject("Ball", Vector3f(0, 1.2f, 0));
    Rigidbody& body = AddBody(ball);
    AddSphere(ball, 0.5f);
    AddRecorder(ball);
    Steps(30);
    // At a height of 10 the ball is clear of the floor, and one step is enough for the lost touch
    // to be reported.
    body.SetPosition(Vector3f(0, 10, 0));
    Steps(1);
    const Strings& log = PhysicsLog();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(Strings(log.begin(), log.begin() + 4), (Strings{"Floor:OnCollisionEnter", "Ball:OnCollisionEnter second",
                                                              "Floor:OnCollisionStay", "Ball:OnCollisionStay second"}));
    EXPECT_EQ(Strings(log.end() - 2, log.end()), (Strings{"Floor:OnCollisionExit", "Ball:OnCollisionExit second"}));
}

// The kit breaks a joint holding a body against gravity: an active owner
// hears of it, an inactive one does not; the joint is destroyed either way.
TEST_F(PhysicsEventsTest, BrokenJointsAreDestroyedAndOnlyActiveOwnersHearOfThem)
{
    for (bool active : {true, false})
    {
        SCOPED_TRACE(active);
        GameObject& weight = MakeObject("Weight", Vector3f(active ? 0.0f : 10.0f, 0, 0));
        Rigidbody& body = AddBody(weight);
        AddSphere(weight, 0.5f);
        AddRecorder(weight);
        TestFixedJoint& joint = Add<TestFixedJoint>(weight);
        // With no first actor the joint ties the body to the world. The break force of 1 set next
        // is less than gravity's pull on the body, so stepping breaks it.
        joint.SetKitJoint(GetKitPhysics()->CreateFixedJoint(nullptr, *body.GetActor()));
        joint.GetKitJoint()->SetBreakForce(1.0f, 1.0f);
        // Taken before the break, because the joint object is destroyed by the time of the checks
        // and the ID can be looked up without touching it.
        const InstanceID jointID = joint.GetInstanceID();
        if (active)
        {
            Steps(2);
        }
        else
        {
            // The kit reported the break; the owner became inactive before the dispatch.
            PhysicsKitConstraintInfo info{joint.GetKitJoint()};
            m_Manager->OnConstraintBreak(&info, 1);
            weight.SetActive(false);
            // The owner's state counts here, at the dispatch, and not when the break was reported,
            // so the weight made inactive in between gets no message.
            m_Manager->ProcessJointBreaks();
        }
        EXPECT_EQ(PPtrToObject(jointID), nullptr);
        EXPECT_EQ(weight.FindComponentOfClass(Joint::kClassID), nullptr);
        EXPECT_EQ(PhysicsLog(), active ? Strings{"Weight:OnJointBreak"} : Strings{});
        PhysicsLog().clear();
    }
}
} // namespace
