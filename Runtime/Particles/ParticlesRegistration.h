#pragma once

// The particle system: its class (with the frame list it creates at class
// initialisation), its module with player-loop hooks 20 and 21, and its
// internal calls. Called from the player's start-up list.
void RegisterParticles();
