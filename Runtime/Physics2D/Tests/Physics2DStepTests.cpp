/*
 * Drives a live 2D physics world through fixed steps and checks what reaches the engine's
 * transforms and Box2D's bodies. The usual path is to make an object, add a rigid body, change the
 * Box2D body or the settings directly, run Steps and compare the result. Interpolation tests set
 * the mode on the body, invalidate the module's interpolated bodies, step to obtain poses and then
 * call InterpolateAt with a time since the last step. Bodies created directly in the shared world
 * are destroyed by the test that made them.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Physics2D/Twist2D.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>

#include <cmath>
#include <limits>

namespace
{
using Physics2DStepTest = Physics2DTest;

// The fixed-step hook steps the world with the settings' gravity, also
// with no rigid body of the engine in it, and writes bodies back.
TEST_F(Physics2DStepTest, TheFixedStepHookStepsTheWorldAndWritesBodiesBack)
{
    ASSERT_NE(GetPlayerLoopHooks().Physics2DFixedStepHook, nullptr);
    ASSERT_NE(GetPlayerLoopHooks().Physics2DAfterFixedStepsHook, nullptr);
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    b2Body* raw = World().CreateBody(&definition);
    const b2MassData mass{1.0f, b2Vec2(0.0f, 0.0f), 1.0f};
    // The body has no fixture to take mass from, so mass and inertia are set by hand for gravity
    // to act on.
    raw->SetMassData(&mass);
    GameObject& gameObject = MakeObject("Falling", Vector3f(2, 10, 5));
    AddBody(gameObject);
    Steps(3);
    EXPECT_LT(raw->GetPosition().y, 0.0f);
    const Vector3f position = gameObject.GetTransform()->GetPosition();
    EXPECT_FLOAT_EQ(position.x, 2.0f);
    EXPECT_LT(position.y, 10.0f);
    EXPECT_FLOAT_EQ(position.z, 5.0f) << "the step keeps the transform's depth";
    World().DestroyBody(raw);
}

TEST_F(Physics2DStepTest, ASleepingBodyKeepsItsTransform)
{
    GameObject& gameObject = MakeObject("Sleeper", Vector3f(0, 10, 0));
    Rigidbody2D& body = AddBody(gameObject);
    body.GetBody()->SetAwake(false);
    // Moved by hand while the body sleeps. An awake body would have its falling pose written over
    // this position.
    gameObject.GetTransform()->SetPosition(Vector3f(3, 3, 0));
    Steps(2);
    EXPECT_EQ(gameObject.GetTransform()->GetPosition(), Vector3f(3, 3, 0));
}

TEST_F(Physics2DStepTest, ABodyWithoutAFinitePoseIsResetToTheOriginInTheSameStep)
{
    GameObject& gameObject = MakeObject("Lost", Vector3f(4, 4, 1));
    Rigidbody2D& body = AddBody(gameObject);
    // NaN in x is enough to lose the whole pose: the finite y of 4 and the angle of 1 are reset
    // along with it.
    body.GetBody()->SetTransform(b2Vec2(std::numeric_limits<float>::quiet_NaN(), 4.0f), 1.0f);
    Steps(1);
    EXPECT_EQ(body.GetBody()->GetAngle(), 0.0f);
    const Vector3f position = gameObject.GetTransform()->GetPosition();
    EXPECT_NEAR(position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(position.y, 0.0f, 0.01f) << "one step of fall from the origin at most";
    EXPECT_EQ(position.z, 1.0f);
}

TEST_F(Physics2DStepTest, TheBodysAngleTurnsTheTransformAboutZOnlyKeepingItsTilt)
{
    GameObject& gameObject = MakeObject("Tilted");
    const float tilt = 0.3f;
    const Quaternionf tilted{std::sin(tilt * 0.5f), 0.0f, 0.0f, std::cos(tilt * 0.5f)};
    gameObject.GetTransform()->SetRotation(tilted);
    Rigidbody2D& body = AddBody(gameObject);
    body.GetBody()->SetGravityScale(0.0f);
    body.GetBody()->SetTransform(b2Vec2(0.0f, 0.0f), 1.0f);
    Steps(1);
    const Quaternionf rotation = gameObject.GetTransform()->GetRotation();
    // The turn about z stands on the left, so it is applied after the tilt and about the world's z
    // axis; the other order would turn about the tilted axis.
    const Quaternionf expected = RotationAboutZ(1.0f) * tilted;
    // A quaternion and its negative are the same rotation, hence the absolute value: 1 means
    // equal, whatever the sign.
    EXPECT_NEAR(std::fabs(Dot(rotation, expected)), 1.0f, 1e-5f);
}

// Interpolation places the body between its last two step poses: t above 1
// is the current pose, below 0 the previous one; z stays the transform's.
TEST_F(Physics2DStepTest, InterpolationIsLimitedToTheLastTwoStepPoses)
{
    GameObject& gameObject = MakeObject("Smooth", Vector3f(0, 10, 2));
    Rigidbody2D& body = AddBody(gameObject);
    body.m_Interpolation = Rigidbody2D::kInterpolate;
    // The mode was written straight into the field, so the module has to be told that its set of
    // interpolated bodies is out of date.
    m_Module->InvalidateInterpolatedBodies();
    Steps(3);
    const InterpolationNode2D& node = body.m_Node;
    ASSERT_TRUE(node.poseValid);
    // The poses must differ, or the three cases below would expect the same y and prove nothing.
    ASSERT_LT(node.currentPose.position.y, node.previousPose.position.y);
    const float step = m_Time->GetFixedDeltaTime();
    struct Case
    {
        float t;
        float expectedY;
    };
    // The expected heights are copied out of the node before the first pass. With a previous y of
    // 9.9 and a current y of 9.8, for example, they would be 9.8, 9.9 and 9.85.
    for (const Case& c : {Case{1.5f, node.currentPose.position.y}, Case{-0.2f, node.previousPose.position.y},
                          Case{0.5f, 0.5f * (node.currentPose.position.y + node.previousPose.position.y)}})
    {
        // Overwrites the last result, so a correct y must come from the call below. Depth 7
        // differs from the 2 the object was made with and shows that z is taken from the transform
        // at that moment.
        gameObject.GetTransform()->SetPosition(Vector3f(0, 0, 7));
        m_Module->InterpolateAt(c.t * step, step);
        const Vector3f position = gameObject.GetTransform()->GetPosition();
        EXPECT_FLOAT_EQ(position.y, c.expectedY) << "t = " << c.t;
        EXPECT_EQ(position.z, 7.0f) << "t = " << c.t;
    }
}

// Extrapolation runs the velocity over the whole time since the last step,
// also past one step.
TEST_F(Physics2DStepTest, ExtrapolationMovesByTheVelocityOverTheTimeSinceTheLastStep)
{
    GameObject& gameObject = MakeObject("Sliding", Vector3f(0, 0, 3));
    Rigidbody2D& body = AddBody(gameObject);
    body.GetBody()->SetGravityScale(0.0f);
    body.m_Interpolation = Rigidbody2D::kExtrapolate;
    body.SetVelocity(Vector2f(2.0f, 0.0f));
    m_Module->InvalidateInterpolatedBodies();
    Steps(2);
    const InterpolationNode2D& node = body.m_Node;
    ASSERT_TRUE(node.poseValid);
    const float step = m_Time->GetFixedDeltaTime();
    // With a velocity of 2, half a step moves the body by 1 step length and one and a half steps
    // by 3. Limiting the time to one step would give 2 in the second pass and fail.
    for (float elapsed : {0.5f * step, 1.5f * step})
    {
        m_Module->InterpolateAt(elapsed, step);
        const Vector3f position = gameObject.GetTransform()->GetPosition();
        // Measured from the current step pose and not from the transform, so the second pass does
        // not add to the first.
        EXPECT_NEAR(position.x, node.currentPose.position.x + 2.0f * elapsed, 1e-5f) << elapsed / step;
        EXPECT_EQ(position.z, 3.0f);
    }
}

// While physics writes poses the collider classes do not handle transform
// changes; while the interpolation writes them, the rigid body's class does
// not either. Both are restored afterwards.
TEST_F(Physics2DStepTest, PoseWritesMuteTransformMessagesOfColliderClassesAndInterpolationThoseOfBodies)
{
    MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    const int message = kOnTransformChanged.messageID;
    ASSERT_TRUE(registry.HasMessage(message, TestBoxCollider2D::kClassID));
    m_Module->SetTransformMessagesEnabled(false);
    EXPECT_FALSE(registry.HasMessage(message, TestBoxCollider2D::kClassID));
    EXPECT_FALSE(m_Module->GetTransformMessagesEnabled());
    m_Module->SetTransformMessagesEnabled(true);
    EXPECT_TRUE(registry.HasMessage(message, TestBoxCollider2D::kClassID));

    GameObject& gameObject = MakeObject("Falling", Vector3f(0, 10, 0));
    Rigidbody2D& body = AddBody(gameObject);
    AddBox(gameObject);
    body.m_Interpolation = Rigidbody2D::kInterpolate;
    m_Module->InvalidateInterpolatedBodies();
    Rigidbody2DTransformMessages().clear();
    Steps(2);
    // An entry stands for one transform message that reached the body's class, and its value tells
    // whether the collider classes were listening then.
    EXPECT_EQ(Rigidbody2DTransformMessages(), std::vector<bool>(2, false)) << "one write per step, colliders muted";
    Rigidbody2DTransformMessages().clear();
    const float step = m_Time->GetFixedDeltaTime();
    m_Module->InterpolateAt(0.5f * step, step);
    // Empty because interpolation mutes the body's class as well; the two registry checks that
    // follow show that both classes are listening again.
    EXPECT_TRUE(Rigidbody2DTransformMessages().empty());
    EXPECT_TRUE(registry.HasMessage(message, Rigidbody2D::kClassID));
    EXPECT_TRUE(registry.HasMessage(message, TestBoxCollider2D::kClassID));
    gameObject.GetTransform()->SetPosition(Vector3f(1, 1, 0));
    EXPECT_EQ(Rigidbody2DTransformMessages(), std::vector<bool>{true});
}

// A component of the step list is called with the fixed step before the
// world steps, once its library object exists.
TEST_F(Physics2DStepTest, StepComponentsRunBeforeTheWorldStepsOnceTheirLibraryObjectExists)
{
    struct Component final : IPhysics2DStepComponent
    {
        bool HasLibraryObject() const override { return made; }
        void FixedStep(float deltaTime) override { seen.push_back({deltaTime, body->GetPosition().y}); }
        bool made = false;
        b2Body* body = nullptr;
        std::vector<std::pair<float, float>> seen;
    };
    GameObject& gameObject = MakeObject("Falling", Vector3f(0, 10, 0));
    Component component;
    component.body = AddBody(gameObject).GetBody();
    m_Module->AddStepComponent(component);
    Steps(1);
    EXPECT_TRUE(component.seen.empty());
    component.made = true;
    // Read between two steps. Had the world moved before the component was called, the recorded
    // height would be lower than this one.
    const float before = component.body->GetPosition().y;
    Steps(1);
    ASSERT_EQ(component.seen.size(), 1u);
    EXPECT_EQ(component.seen[0].first, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(component.seen[0].second, before) << "called before the world stepped";
    EXPECT_LT(component.body->GetPosition().y, before);
    // The component is a local object, so it leaves the module's list before the test returns. The
    // further step shows that it is no longer called.
    m_Module->RemoveStepComponent(component);
    Steps(1);
    EXPECT_EQ(component.seen.size(), 1u);
}

TEST_F(Physics2DStepTest, InterpolationWithoutInterpolatedBodiesLeavesTransformsAlone)
{
    GameObject& gameObject = MakeObject("Plain", Vector3f(0, 10, 0));
    AddBody(gameObject);
    Steps(1);
    // Set after the step, so it survives only if neither the hook nor InterpolateAt writes a body
    // that does not interpolate.
    gameObject.GetTransform()->SetPosition(Vector3f(1, 1, 1));
    GetPlayerLoopHooks().Physics2DAfterFixedStepsHook();
    m_Module->InterpolateAt(0.0f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(gameObject.GetTransform()->GetPosition(), Vector3f(1, 1, 1));
}

// The settings as stored with another velocity threshold.
struct StoredVelocityThreshold
{
    float value = 3.0f;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // One field under the settings' type name: the tree lacks the others, so the matching
        // reader changes the threshold and leaves the rest of the settings.
        transfer.Transfer(value, "m_VelocityThreshold");
    }
};

TEST_F(Physics2DStepTest, AChangedVelocityThresholdReachesEveryFixture)
{
    GameObject& box = MakeObject("Box");
    AddBody(box);
    AddBox(box);
    GameObject& ground = MakeObject("Ground", Vector3f(0, -5, 0));
    AddBox(ground, Vector2f(10.0f, 0.5f));

    StoredVelocityThreshold stored;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *m_Settings);
    // Applies the loaded value. Box2D fixtures hold their own restitution threshold, so those that
    // exist already have to be updated one by one.
    m_Settings->AwakeAfterLoad(0);
    int fixtures = 0;
    for (b2Body* body = World().GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            EXPECT_EQ(fixture->GetRestitutionThreshold(), 3.0f);
            ++fixtures;
        }
    }
    // Guards the loop, which would pass without checking anything if the world held no fixtures.
    EXPECT_EQ(fixtures, 2);
}

// The settings as stored with another gravity.
struct StoredGravity
{
    Vector2f gravity;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(gravity, "m_Gravity");
    }
};

// Writes one gravity as a stored record, reads it into the settings by name and applies it. The
// read fills the field; the awake then hands the value to the world and wakes the bodies it moves.
void LoadGravity(Physics2DSettings& settings, const Vector2f& gravity)
{
    StoredGravity stored{gravity};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), settings);
    settings.AwakeAfterLoad(0);
}

TEST_F(Physics2DStepTest, ASleepingBodyFallsOnceLoadedSettingsChangeTheGravity)
{
    GameObject& gameObject = MakeObject("Resting", Vector3f(0, 10, 0));
    Rigidbody2D& body = AddBody(gameObject);
    body.GetBody()->SetAwake(false);
    Steps(2);
    ASSERT_EQ(gameObject.GetTransform()->GetPosition().y, 10.0f) << "asleep, it stays";
    LoadGravity(*m_Settings, Vector2f(0.0f, -20.0f));
    EXPECT_EQ(World().GetGravity().y, -20.0f);
    Steps(2);
    EXPECT_LT(gameObject.GetTransform()->GetPosition().y, 10.0f);
}

// A gravity other than (0, 0) wakes the dynamic bodies it moves: not one of
// gravity scale 0, not a kinematic one.
TEST_F(Physics2DStepTest, ANewGravityWakesOnlyTheDynamicBodiesItMoves)
{
    const auto makeAsleep = [this](b2BodyType type, float gravityScale) {
        b2BodyDef definition;
        definition.type = type;
        definition.gravityScale = gravityScale;
        b2Body* body = World().CreateBody(&definition);
        body->SetAwake(false);
        return body;
    };
    b2Body* dynamic = makeAsleep(b2_dynamicBody, 1.0f);
    b2Body* weightless = makeAsleep(b2_dynamicBody, 0.0f);
    b2Body* kinematic = makeAsleep(b2_kinematicBody, 1.0f);
    // Zero gravity is loaded while the bodies still sleep; after the next load the dynamic one is
    // awake and could no longer show this.
    LoadGravity(*m_Settings, Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(dynamic->IsAwake()) << "no gravity wakes nothing";
    LoadGravity(*m_Settings, Vector2f(0.0f, -1.0f));
    EXPECT_TRUE(dynamic->IsAwake());
    EXPECT_FALSE(weightless->IsAwake());
    EXPECT_FALSE(kinematic->IsAwake());
    for (b2Body* body : {dynamic, weightless, kinematic})
        World().DestroyBody(body);
}

TEST_F(Physics2DStepTest, AnUnloadLeavingOnlyTheGroundGivesAFreshWorldWithTheSettingsGravity)
{
    b2World* before = &World();
    GameObject& gameObject = MakeObject("Stays");
    Rigidbody2D& body = AddBody(gameObject);
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    EXPECT_EQ(&World(), before) << "a world holding a second body stays";
    body.DestroyBody();
    // Marks the old world: reading the settings' gravity below shows that a new one was set up.
    // The address is not compared again, as a new world may be placed where the old one was.
    World().SetGravity(b2Vec2(0.0f, 0.0f));
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    EXPECT_EQ(World().GetBodyCount(), 1);
    EXPECT_EQ(World().GetGravity().y, m_Settings->GetGravity().y);
    EXPECT_EQ(World().GetBodyList(), Physics2DWorld::Get()->GetGroundBody());
}

// The library's own blocks (the body pool, the broad-phase tree, the
// contacts) come from the engine's allocator under the 2D physics label and
// go back to it.
TEST_F(Physics2DStepTest, TheLibrarysMemoryLandsUnderThe2DPhysicsLabel)
{
    BaseAllocator& allocator = *GetMemoryManager().GetAllocator(kMemPhysics2D);
    const size_t before = allocator.GetAllocatedBytes();
    {
        // The inner scope ends this world before the second measurement; its destructor has to
        // give back all its bytes for the totals to be equal.
        b2World world(b2Vec2(0.0f, -9.81f));
        b2BodyDef definition;
        world.CreateBody(&definition);
        EXPECT_GE(allocator.GetAllocatedBytes(), before + 16 * 1024) << "a body takes a 16 KB block of the library";
    }
    EXPECT_EQ(allocator.GetAllocatedBytes(), before);
    EXPECT_EQ(GetMemoryManager().FindOwningAllocator(Physics2DWorld::Get()), &allocator);
}

// The holder keeps the module registered when it was made and its hooks
// step that one; its clean-up forgets it.
TEST_F(Physics2DStepTest, TheHolderStepsTheModuleRegisteredWhenItWasMade)
{
    EXPECT_EQ(Physics2DWorld::Get()->GetModule(), m_Module);
    GameObject& gameObject = MakeObject("Falling", Vector3f(0, 10, 0));
    AddBody(gameObject);
    // With no manager registered, a hook that looked it up at each step would find none and the
    // body would stay at 10.
    SetPhysics2DManager(nullptr);
    Steps(2);
    SetPhysics2DManager(m_Module);
    EXPECT_LT(gameObject.GetTransform()->GetPosition().y, 10.0f);
}
} // namespace
