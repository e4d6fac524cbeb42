#pragma once

// The script runtime bridge's classes in the class registration list. Called
// from the player's start-up list.
void RegisterMoxtarBridge();
