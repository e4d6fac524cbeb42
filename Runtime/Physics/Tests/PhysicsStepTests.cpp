#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Tests/StoredPhysicsSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>
#include <vector>

namespace
{
using PhysicsStepTest = PhysicsTest;

TEST_F(PhysicsStepTest, TheKitsStartUpInstallsTheHooksAndLoadsTheKit)
{
    EXPECT_TRUE(IsPhysicsKitLoaded());
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (PlayerLoopHooks::Hook hook :
         {hooks.PhysicsFixedStepHook, hooks.PhysicsAfterFixedStepsHook, hooks.PhysicsTimePausedHook,
          hooks.PhysicsFrameHook, hooks.PhysicsBeforeFixedStepsHook})
        EXPECT_NE(hook, nullptr);
    hooks.PhysicsFixedStepHook();
    EXPECT_NEAR(m_Manager->GetSimulatedTime(), TimeManager::kDefaultFixedTimestep, 1e-7);
}

// Between fixed steps an interpolated body is drawn between its last two
// poses; one a script placed since the step stays where it was put, and the
// restore before the next steps puts both back on their actors.
TEST_F(PhysicsStepTest, InterpolationSkipsBodiesAScriptPlaced)
{
    GameObject& free = MakeObject("Free", Vector3f(0, 10, 0));
    Rigidbody& freeBody = AddBody(free);
    freeBody.SetInterpolation(Rigidbody::kInterpolate);
    AddSphere(free, 0.5f);
    GameObject& placed = MakeObject("Placed", Vector3f(5, 10, 0));
    Rigidbody& placedBody = AddBody(placed);
    placedBody.SetInterpolation(Rigidbody::kInterpolate);
    AddSphere(placed, 0.5f);
    Steps(5);
    const float freeAfterStep = free.GetTransform()->GetPosition().y;
    const float placedAfterStep = placed.GetTransform()->GetPosition().y;
    placedBody.SetPosition(Vector3f(5, 20, 0));

    // The time manager's clock stands at its fixed time: t is 0, the pose before the last step.
    GetPlayerLoopHooks().PhysicsAfterFixedStepsHook();
    EXPECT_GT(free.GetTransform()->GetPosition().y, freeAfterStep);
    EXPECT_EQ(placed.GetTransform()->GetPosition().y, placedAfterStep) << "placing moves the actor only";

    GetPlayerLoopHooks().PhysicsBeforeFixedStepsHook();
    EXPECT_FLOAT_EQ(free.GetTransform()->GetPosition().y, freeAfterStep);
    EXPECT_FLOAT_EQ(placed.GetTransform()->GetPosition().y, 20.0f);
}

TEST_F(PhysicsStepTest, ExtrapolationWithoutTurningKeepsTheRotation)
{
    GameObject& gameObject = MakeObject("Body", Vector3f(0, 10, 0));
    const Quaternionf turned(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    gameObject.GetTransform()->SetRotation(turned);
    Rigidbody& body = AddBody(gameObject);
    body.SetInterpolation(Rigidbody::kExtrapolate);
    AddSphere(gameObject, 0.5f);
    Steps(2);
    body.SetAngularVelocity(Vector3f());
    GetPlayerLoopHooks().PhysicsAfterFixedStepsHook();
    const Quaternionf rotation = gameObject.GetTransform()->GetRotation();
    EXPECT_NEAR(rotation.y, turned.y, 1e-6f);
    EXPECT_NEAR(rotation.w, turned.w, 1e-6f);
}

// An unload that leaves no actors replaces the scene; the new one has the
// settings' gravity and bounce threshold and the default material again.
TEST_F(PhysicsStepTest, AnUnloadLeavingNoActorsGivesAFreshSceneWithTheSameSettings)
{
    StoredPhysicsSettings stored;
    stored.gravity = Vector3f(0, -3, 1);
    stored.bounceThreshold = 4.0f;
    stored.enableAdaptiveForce = false;
    ReadObjectFromBytes(WriteToBytes(stored), *m_Manager);
    m_Manager->AwakeAfterLoad(0);

    GameObject& ball = MakeObject("Ball");
    AddBody(ball);
    PhysicsKitScene* first = GetPhysicsScene();
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    EXPECT_EQ(GetPhysicsScene(), first) << "a scene with actors stays";

    ball.SetActive(false);
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    PhysicsKitScene* scene = GetPhysicsScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetSimulationEventCallback(), m_Manager);
    EXPECT_EQ(FromKit(scene->GetGravity()), Vector3f(0, -3, 1));
    EXPECT_EQ(scene->GetBounceThresholdVelocity(), 4.0f);
    const PhysicsKitMaterial* material = DefaultKitMaterial();
    EXPECT_EQ(material->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(material->GetStaticFriction(), 0.6f);
    EXPECT_EQ(material->GetRestitution(), 0.0f);
    Steps(1);
}

// The same falling stack, built twice in a fresh scene, ends in the same poses.
TEST_F(PhysicsStepTest, TheSameFallingStackGivesTheSamePoses)
{
    std::vector<Vector3f> runs[2];
    for (std::vector<Vector3f>& poses : runs)
    {
        std::vector<GameObject*> boxes;
        GameObject& ground = MakeObject("Ground");
        AddBox(ground, Vector3f(10, 0.5f, 10));
        for (int i = 0; i < 4; ++i)
        {
            GameObject& box = MakeObject("Box", Vector3f(0.1f * float(i), 1.5f + 1.2f * float(i), 0));
            AddBody(box);
            AddBox(box, Vector3f(0.5f, 0.5f, 0.5f));
            boxes.push_back(&box);
        }
        Steps(120);
        for (GameObject* box : boxes)
        {
            poses.push_back(box->GetTransform()->GetPosition());
            const Quaternionf rotation = box->GetTransform()->GetRotation();
            poses.push_back(Vector3f(rotation.x, rotation.y, rotation.z));
        }
        DestroyObjects();
        m_Manager->RecreateSceneIfEmpty();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GT(runs[0][0].y, 0.5f) << "the lowest box rests on the ground";
    EXPECT_LT(runs[0][6].y, 5.0f) << "the top box fell";
}

// After each step the awake bodies' transforms follow their actors, and game
// objects that ask for it hear of the new velocity; sleeping bodies are left
// as they are.
TEST_F(PhysicsStepTest, WriteBackTellsOfTheVelocityAndSkipsSleepingBodies)
{
    GameObject& told = MakeObject("Told", Vector3f(0, 10, 0));
    AddBody(told);
    AddSphere(told, 0.5f);
    AddRecorder(told, kSupportsVelocityChange);
    GameObject& quiet = MakeObject("Quiet", Vector3f(5, 10, 0));
    AddBody(quiet);
    AddSphere(quiet, 0.5f);
    AddRecorder(quiet);
    GameObject& asleep = MakeObject("Asleep", Vector3f(10, 10, 0));
    Rigidbody& sleeper = AddBody(asleep);
    AddSphere(asleep, 0.5f);
    AddRecorder(asleep, kSupportsVelocityChange);
    sleeper.GetActor()->PutToSleep();
    Steps(2);
    EXPECT_EQ(PhysicsLog(), std::vector<std::string>(2, "Told:OnDidVelocityChange falling"));
    EXPECT_LT(told.GetTransform()->GetPosition().y, 10.0f);
    EXPECT_LT(quiet.GetTransform()->GetPosition().y, 10.0f);
    EXPECT_EQ(asleep.GetTransform()->GetPosition().y, 10.0f);
}

TEST_F(PhysicsStepTest, PendingReportsArePrintedOnceWithTheObjectsHierarchy)
{
    GameObject& gameObject = MakeObject("Wheel");
    m_Manager->QueuePendingReport("The wheel is broken", &gameObject);
    LogCapture console;
    Steps(2);
    EXPECT_EQ(console.Count("The wheel is broken Scene hierarchy path \"Wheel\""), 1);
}
} // namespace
