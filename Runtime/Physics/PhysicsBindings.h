#pragma once

// The 3D ray casts that script code calls ("OrvexEngine.Physics::..."),
// registered by RegisterPhysics.
void RegisterPhysicsBindings();
