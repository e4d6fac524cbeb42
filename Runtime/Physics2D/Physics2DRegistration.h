#pragma once

// The 2D physics settings class. Called from the player's start-up list.
void RegisterPhysics2D();
