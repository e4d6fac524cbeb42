#pragma once

// The classes of the engine core (factories, sizes and class callbacks) in
// the class registration list. Called from the player's start-up list.
void RegisterCore();
