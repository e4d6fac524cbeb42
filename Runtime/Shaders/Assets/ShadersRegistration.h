#pragma once

// The start-up registrations of the shader and material classes. Called from
// the player's start-up list, before the start-up pass.
void RegisterShaders();
