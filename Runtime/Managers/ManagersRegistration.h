#pragma once

// The manager stand-ins' classes in the class registration list; none is
// left, every manager's subsystem registers it. Called from the player's
// start-up list.
void RegisterManagers();
