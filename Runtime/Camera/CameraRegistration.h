#pragma once

// The start-up registrations of the camera subsystem's renderers. Called from
// the player's start-up list, before the start-up pass.
void RegisterCamera();
