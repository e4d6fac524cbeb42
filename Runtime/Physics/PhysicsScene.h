#pragma once

class PhysicsKitCooking;
class PhysicsKitPhysics;
class PhysicsKitScene;
class PhysicsKitMaterial;

// The kit's global objects and the one simulation scene; null until the
// physics manager's class initialisation brought them up.
PhysicsKitPhysics* GetKitPhysics();
PhysicsKitCooking* GetKitCooking();
PhysicsKitScene* GetPhysicsScene();

// Makes the scene with the engine's fixed settings (gravity (0, -9.81, 0),
// the filter shader, the job dispatcher) and the kit's two spare materials.
void CreatePhysicsScene(bool adaptiveForce);
void ReleasePhysicsScene();
