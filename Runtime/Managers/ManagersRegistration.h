#pragma once

// The manager stand-ins' classes (factories and sizes) in the class
// registration list. Called from the player's start-up list.
void RegisterManagers();
