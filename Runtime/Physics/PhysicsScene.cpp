/*
 * Brings the physics kit up and down, owns its scenes and carries out the simulation step.
 * InitializeClass makes the foundation, physics, cooking and scene in that order and then installs
 * the player-loop hooks; CleanupClass takes them away again. The kit objects are shared through
 * file globals, where null means absent. In a frame, transforms are first restored to the
 * simulated poses, then stepped by FixedUpdate, then placed between steps by Interpolate. Cloth
 * lives in a second scene that is made on demand and released together with the main one.
 */
#include "Runtime/Physics/PhysicsScene.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/CharacterControllers.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitAdapters.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RenamedFields.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
PhysicsKitFoundation* gFoundation = nullptr;
PhysicsKitPhysics* gPhysics = nullptr;
PhysicsKitCooking* gCooking = nullptr;
PhysicsKitScene* gScene = nullptr;
PhysicsKitScene* gClothScene = nullptr;
PhysXRaycast* gRaycast = nullptr;
// Made with the first scene and kept until shutdown; nothing else uses them.
PhysicsKitMaterial* gSpareMaterialOne = nullptr;
PhysicsKitMaterial* gSpareMaterialTwo = nullptr;
CompletionTask gStepTask;
CompletionTask gClothStepTask;

// The hooks are plain function pointers, so each looks the manager up when it is called and does
// nothing if there is none.
void FixedStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedUpdate();
}

void InterpolationHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Interpolate();
}

void RestoreHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RestoreInterpolatedTransforms();
}

// While time stands still the physics has nothing to do.
void TimePausedHook() {}

void ClothHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->UpdateCloth();
}

void RecreateSceneAfterUnload()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RecreateSceneIfEmpty();
}

// Only the kit's side is released; the PhysicMaterial objects stay alive, and RecreateSceneIfEmpty
// awakens them again once there is a new scene.
void ReleaseAllKitMaterials()
{
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, materials, false);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
}

// The pointer is taken by reference: the first call creates the material and stores it in the
// global, and calls for later scenes only reset its values.
void SetMaterial(PhysicsKitMaterial*& material, float staticFriction, float dynamicFriction, float restitution)
{
    if (material == nullptr)
    {
        material = gPhysics->CreateMaterial(staticFriction, dynamicFriction, restitution);
        return;
    }
    material->SetStaticFriction(staticFriction);
    material->SetDynamicFriction(dynamicFriction);
    material->SetRestitution(restitution);
}

// A body without a game object has no transform to place and is skipped.
void SetWorldPose(Rigidbody& body, const Vector3f& position, const Quaternionf& rotation)
{
    if (GameObject* gameObject = body.GetGameObjectPtr())
        gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
}

// Handling of "OnTransformChanged" by the rigid body's class.
void SetRigidbodyTransformMessages(bool enabled)
{
    GetMessageHandlerRegistry().SetMessageHandled(kOnTransformChanged.messageID, Rigidbody::kClassID, enabled);
}
} // namespace

PhysicsKitPhysics* GetKitPhysics()
{
    return gPhysics;
}

PhysicsKitCooking* GetKitCooking()
{
    return gCooking;
}

PhysicsKitScene* GetPhysicsScene()
{
    return gScene;
}

PhysicsKitScene* FindClothScene()
{
    return gClothScene;
}

// Makes the scene on the first request, unlike FindClothScene, which only reports an existing one.
// Without the kit the result is null.
PhysicsKitScene* GetClothScene()
{
    if (gClothScene != nullptr || gPhysics == nullptr)
        return gClothScene;
    // Like the simulation scene, with the kit's own pair filter and no events.
    PhysicsKitSceneDesc desc;
    desc.gravity = ToKit(kDefaultGravity);
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    // A fifth of the kit's typical speed: a scale speed of 10 gives a threshold of 2.
    desc.bounceThresholdVelocity = 0.2f * gPhysics->GetToleranceScale().speed;
    gClothScene = gPhysics->CreateScene(desc);
    // The scene starts with the default gravity and takes the project's as soon as it exists, if
    // there is a manager to ask.
    const PhysicsManager* manager = GetPhysicsManager();
    gClothScene->SetGravity(ToKit(manager != nullptr ? manager->GetGravity() : kDefaultGravity));
    return gClothScene;
}

void ReleaseClothScene()
{
    if (gClothScene == nullptr)
        return;
    gClothScene->FetchResults(false);
    // The components let go of their kit cloths, which leave the scene.
    PhysicsKitCloth* cloth = nullptr;
    // Only the first cloth is asked for in each round, because releasing one changes the scene's
    // list. The loop ends only if Release really takes the kit cloth out of the scene, and
    // userData must point to the owning Cloth.
    while (gClothScene->GetCloths(&cloth, 1) == 1)
        static_cast<Cloth*>(cloth->userData)->Release();
    gClothScene->Release();
    gClothScene = nullptr;
}

// Does not create the scene, so a project without cloth pays nothing here.
void SimulateClothScene(float dt)
{
    if (gClothScene != nullptr)
        gClothStepTask.SimulateAndWait(*gClothScene, dt);
}

// Needs the kit's physics object, and the former scene must already be released, since gScene is
// overwritten. The scene starts with default gravity and threshold; RecreateSceneIfEmpty puts the
// project's settings on it afterwards through AwakeAfterLoad.
void CreatePhysicsScene(bool adaptiveForce)
{
    const PhysicsKitToleranceScale& scale = gPhysics->GetToleranceScale();
    PhysicsKitSceneDesc desc;
    desc.gravity = ToKit(kDefaultGravity);
    desc.filterShader = &PhysicsFilterShader;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.flags = kPhysicsKitSceneEnableContinuousCollision;
    if (adaptiveForce)
        desc.flags |= kPhysicsKitSceneAdaptiveForce;
    gScene = gPhysics->CreateScene(desc);
    // A controller manager is bound to one scene, so a new scene needs its own.
    RecreateControllerManager();
    gScene->SetGravity(ToKit(kDefaultGravity));
    SetMaterial(gSpareMaterialOne, 1.0f, 1.0f, 0.01f);
    SetMaterial(gSpareMaterialTwo, 0.0f, 0.0f, 1.0f);
    gSpareMaterialTwo->SetFlag(kPhysicsKitMaterialDisableFriction, true);
    CreateVehicleState();
}

// What lives in or beside the scene goes first: the vehicle state, then the cloth scene, which the
// next GetClothScene makes anew. Without a scene this does nothing.
void ReleasePhysicsScene()
{
    if (gScene == nullptr)
        return;
    ReleaseVehicleState();
    ReleaseClothScene();
    gScene->Release();
    gScene = nullptr;
}

void PhysicsManager::InitializeClass()
{
    // Older files misspell the bounce threshold's key.
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // Published before the kit is tried, so the ray interface is there even if the kit does not
    // come up; queries through the manager then find no scene.
    gRaycast = NewWithLabel<PhysXRaycast>(kMemPhysics);
    SetIPhysXRaycast(gRaycast);
    gFoundation = PhysicsKitCreateFoundation(kPhysicsKitVersion, GetNovodexAllocator(), GetErrorStream());
    // Returning here or below leaves the hooks unset and the kit marked as not loaded, so the
    // player loop runs without physics.
    if (gFoundation == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    const PhysicsKitToleranceScale scale;
    gPhysics = PhysicsKitCreatePhysics(kPhysicsKitVersion, scale);
    if (gPhysics == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    // Cooked meshes are written for the device, with the table from their
    // triangles back to the mesh's.
    PhysicsKitCookingParams cooking;
    cooking.targetPlatform = kPhysicsKitPlatformARM;
    cooking.suppressTriangleMeshRemapTable = false;
    cooking.scale = scale;
    gCooking = PhysicsKitCreateCooking(kPhysicsKitVersion, *gFoundation, cooking);
    // The project's adaptive force setting is not used for this first scene; it takes effect in
    // scenes made by RecreateSceneIfEmpty.
    CreatePhysicsScene(false);
    CreateControllerManager();
    // Set only after the scene and controller manager exist, because settings bound to the kit are
    // taken from then on.
    SetPhysicsKitLoaded(true);

    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.PhysicsFixedStepHook = &FixedStepHook;
    hooks.PhysicsAfterFixedStepsHook = &InterpolationHook;
    hooks.PhysicsTimePausedHook = &TimePausedHook;
    hooks.PhysicsFrameHook = &ClothHook;
    hooks.PhysicsBeforeFixedStepsHook = &RestoreHook;
    GetGlobalCallbacks().oldSceneObjectsGone.Register(&RecreateSceneAfterUnload);
}

void PhysicsManager::CleanupClass()
{
    // Ways in are closed first: the ray interface, the hooks and the unload callback are withdrawn
    // before the objects they lead to are released.
    SetIPhysXRaycast(nullptr);
    DeleteWithLabel(gRaycast, kMemPhysics);
    gRaycast = nullptr;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.PhysicsFixedStepHook = nullptr;
    hooks.PhysicsAfterFixedStepsHook = nullptr;
    hooks.PhysicsTimePausedHook = nullptr;
    hooks.PhysicsFrameHook = nullptr;
    hooks.PhysicsBeforeFixedStepsHook = nullptr;
    GetGlobalCallbacks().oldSceneObjectsGone.Unregister(&RecreateSceneAfterUnload);
    // Released from the dependants down: controllers and materials, the scene, cooking, the
    // physics object, and last the foundation that everything else rests on.
    if (gPhysics != nullptr)
    {
        ReleaseControllerManager();
        ReleaseAllKitMaterials();
        if (gScene != nullptr)
            gScene->SetSimulationEventCallback(nullptr);
        ReleasePhysicsScene();
        // The spare materials go with the physics object. Clearing the pointers makes SetMaterial
        // create new ones after another start, where it would otherwise write through stale
        // pointers.
        gSpareMaterialOne = nullptr;
        gSpareMaterialTwo = nullptr;
        FreeVehicleArrays();
        if (gCooking != nullptr)
            gCooking->Release();
        gCooking = nullptr;
        gPhysics->Release();
        gPhysics = nullptr;
    }
    PhysicsKitReleaseFoundation(gFoundation);
    gFoundation = nullptr;
    SetPhysicsKitLoaded(false);
}

// Switches handling for whole classes, not single objects, so whoever turns it off must turn it on
// again before other code moves a collider.
void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    for (int classID : m_ColliderClassIDs)
        registry.SetMessageHandled(kOnTransformChanged.messageID, classID, enabled);
    m_TransformMessagesEnabled = enabled;
}

void PhysicsManager::FixedUpdate()
{
    // Printed before the scene is checked, so queued reports appear even when there is nothing to
    // simulate. The object is looked up by ID, as it may have been destroyed since the report was
    // queued.
    for (const auto& [message, instanceID] : m_PendingReports)
    {
        Object* object = PPtrToObject(instanceID);
        ReportMessage(PendingReportText(message, object).c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
    }
    m_PendingReports.clear();
    if (gScene == nullptr)
        return;

    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
    // Has to happen before the step: the pose read here becomes the starting point Interpolate
    // blends from, and after the simulation it would equal the end point. Bodies that extrapolate
    // need no earlier pose.
    for (RigidbodyInterpolationNode* node : m_InterpolatedBodies)
    {
        node->movedThisFrame = 0;
        PhysicsKitActor* actor = node->body->GetActor();
        if (node->body->GetInterpolation() == Rigidbody::kInterpolate && actor != nullptr)
        {
            const PhysicsKitTransform pose = actor->GetGlobalPose();
            node->previousPosition = FromKit(pose.p);
            node->previousRotation = FromKit(pose.q);
        }
    }

    // Vehicles are updated ahead of the scene so that what they apply to their bodies counts in
    // this same step.
    UpdateVehicles(dt);
    gStepTask.SimulateAndWait(*gScene, dt);
    m_SimulatedTime += dt;

    // The poses written below come from the actors themselves, so colliders must not react to them
    // as if something else had moved them.
    SetTransformMessagesEnabled(false);
    // Lower lists are written first. Moving a parent carries its children along, so a child body
    // written before its parent would end up away from its actor's pose.
    for (dynamic_array<Rigidbody*>& list : m_BodyLists)
    {
        for (Rigidbody* body : list)
        {
            PhysicsKitActor* actor = body->GetActor();
            // A sleeping actor has not moved, so its transform is left alone and no velocity
            // message goes out.
            if (actor == nullptr || actor->IsSleeping())
                continue;
            // Applied before the pose is read, so the transform gets the constrained result. It
            // also runs for bodies whose write-back is skipped below.
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            if (body->GetState() & Rigidbody::kStateSkipWriteBack)
                continue;
            const PhysicsKitTransform pose = actor->GetGlobalPose();
            SetWorldPose(*body, FromKit(pose.p), FromKit(pose.q));
            GameObject* gameObject = body->GetGameObjectPtr();
            // Checked first so that the velocity is read and sent only for objects that have a
            // receiver.
            if (gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsVelocityChange))
            {
                const Vector3f velocity = FromKit(actor->GetLinearVelocity());
                MessageData data;
                data.SetData(&velocity, kMessageParameterVelocity);
                gameObject->SendMessage(kOnDidVelocityChange, data);
            }
        }
    }
    SetTransformMessagesEnabled(true);

    // The queued records hold raw collider pointers, and scripts run during the dispatch. An
    // object destroyed at once by one callback would leave later records pointing to freed memory.
    SetDisableImmediateDestruction(true);
    ProcessTriggerEvents();
    ProcessTriggerStays();
    ProcessCollisions();
    ProcessJointBreaks();
    SetDisableImmediateDestruction(false);
}

// Places moving bodies between or beyond their simulated poses for display; the actors are only
// read. Does nothing until the rigid body class is linked.
void PhysicsManager::Interpolate()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (!m_RigidbodyClassLinked || time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    // Here the rigid body's own handling is off as well, since a pose made for display must not
    // count as a move of the body.
    SetRigidbodyTransformMessages(false);
    // With the fixed time at 1.00, the current time at 1.015 and a step of 0.02, diff is 0.015 and
    // t is 0.75. Only t is clamped; extrapolation uses diff as it is.
    const float diff = float(time->GetCurTime()) - float(time->GetFixedTime());
    const float t = std::clamp(diff / time->GetFixedDeltaTime(), 0.0f, 1.0f);
    for (RigidbodyInterpolationNode* node : m_InterpolatedBodies)
    {
        PhysicsKitActor* actor = node->body->GetActor();
        // A body placed by a script since the last step keeps that place until the next one, when
        // FixedUpdate clears the mark.
        if (node->movedThisFrame || actor == nullptr || actor->IsSleeping())
            continue;
        const PhysicsKitTransform pose = actor->GetGlobalPose();
        const Vector3f position = FromKit(pose.p);
        const Quaternionf rotation = FromKit(pose.q);
        if (node->body->GetInterpolation() == Rigidbody::kExtrapolate)
        {
            const Vector3f w = FromKit(actor->GetAngularVelocity());
            const float m = Magnitude(w);
            Quaternionf delta;
            // Guards the division by m; a body that hardly turns keeps the default rotation delta.
            if (m > 0.00001f)
            {
                // The turn is diff times m about the axis w / m, and a quaternion takes half the
                // angle. For w = (0, 2, 0) and diff = 0.01, s is about 0.005, giving y of about
                // 0.01 and a real part close to 1.
                const float s = std::sin(diff * m * 0.5f) / m;
                const Quaternionf turn(w.x * s, w.y * s, w.z * s, std::cos(diff * m * 0.5f));
                const float length = std::sqrt(Dot(turn, turn));
                if (length >= 0.00001f)
                    delta = turn * (1.0f / length);
            }
            // The delta stands on the left because the angular velocity is in world space.
            SetWorldPose(*node->body, position + diff * FromKit(actor->GetLinearVelocity()), delta * rotation);
        }
        else if (node->body->GetInterpolation() == Rigidbody::kInterpolate)
        {
            // The shown pose trails the simulation by up to one step: going from x = 2 to x = 6, t
            // = 0.75 shows 5.
            SetWorldPose(*node->body, t * position + (1.0f - t) * node->previousPosition,
                         Slerp(node->previousRotation, rotation, t));
        }
    }
    SetTransformMessagesEnabled(true);
    SetRigidbodyTransformMessages(true);
}

// Undoes what Interpolate wrote, so the fixed steps begin from the actors' poses and not from
// displayed ones.
void PhysicsManager::RestoreInterpolatedTransforms()
{
    for (RigidbodyInterpolationNode* node : m_InterpolatedBodies)
    {
        PhysicsKitActor* actor = node->body->GetActor();
        if (actor == nullptr || actor->IsSleeping())
            continue;
        const PhysicsKitTransform pose = actor->GetGlobalPose();
        SetWorldPose(*node->body, FromKit(pose.p), FromKit(pose.q));
    }
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    if (gScene == nullptr)
        return;
    // The pairs are keyed by shape pointers that the unload may have freed, so they are dropped
    // even when the scene itself is kept.
    m_TriggerStayPairs.clear();
    m_SilentTriggerPairs.clear();
    // Waits for a running step to finish, so the actor count below is final. A single remaining
    // actor keeps the scene.
    gScene->FetchResults(true);
    if (gScene->GetNbActors(kPhysicsKitRigidStatic | kPhysicsKitRigidDynamic) != 0)
        return;
    ReleaseAllKitMaterials();
    // Detached first, so that tearing the scene down cannot send events to the manager.
    gScene->SetSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    // Adaptive force is a flag given at creation, so a changed setting reaches the simulation only
    // with a new scene.
    CreatePhysicsScene(m_EnableAdaptiveForce);
    gScene->SetSimulationEventCallback(this);
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, materials, false);
    for (Object* material : materials)
        material->AwakeAfterLoad(0);
    // Comes last, because it puts the project's settings on the new scene, which was made with the
    // defaults.
    AwakeAfterLoad(0);
}
