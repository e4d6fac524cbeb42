#pragma once

// The 3D physics settings class. Called from the player's start-up list.
void RegisterPhysics();
