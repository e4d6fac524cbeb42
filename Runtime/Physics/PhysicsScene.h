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

// The second scene, which holds the cloths: made on first use with the
// physics settings' gravity, simulated once a frame by the cloth hook, and
// released (the cloths with it, through their components) when it holds no
// cloth or with the simulation scene. FindClothScene answers null when there
// is none.
PhysicsKitScene* GetClothScene();
PhysicsKitScene* FindClothScene();
void ReleaseClothScene();
void SimulateClothScene(float dt);

// Makes the scene with the engine's fixed settings (gravity (0, -9.81, 0),
// the filter shader, the job dispatcher) and the kit's two spare materials.
void CreatePhysicsScene(bool adaptiveForce);
void ReleasePhysicsScene();
