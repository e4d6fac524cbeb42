#pragma once

// The 3D physics settings class, which brings up the physics kit, its scene
// and the player-loop hooks, and the collider base class. Called from the
// player's start-up list.
void RegisterPhysics();
