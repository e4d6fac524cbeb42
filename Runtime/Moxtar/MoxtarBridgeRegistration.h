#pragma once

// The script bridge's classes (factories and sizes) in the class
// registration list. Called from the player's start-up list.
void RegisterMoxtarBridge();
