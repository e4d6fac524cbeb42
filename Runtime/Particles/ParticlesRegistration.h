#pragma once

// The particle internal calls. Called from the player's start-up list.
void RegisterParticles();
