#pragma once

// The start-up registrations of the texture and image subsystem. Called from
// the player's start-up list, before the start-up pass.
void RegisterGraphics();
