#pragma once

// The player's start-up and shutdown, in the order the program calls them:
// InitializeRuntime, PlayerInitEngineNoGraphics, PlayerInitEngineGraphics,
// ... the game ..., PlayerShutdown, CleanupRuntime.

// The name of the global managers' file in the data folder.
constexpr const char* kMainDataFileName = "mainData";

// Memory, the file system, every subsystem's registrations (the start-up
// list) and the start-up callbacks of the engine's units. The calling thread
// becomes the main thread. Runs once per process.
void InitializeRuntime();
// Engine threads, the class registry with every class of this build, the
// message registry, the manager context's classes, the modules and the
// persistent manager.
void InitializeEngine();
// First stage: with "mainData" in dataFolder, makes the folder the current
// directory (relative paths are resolved against it from then on),
// initialises the engine and reads the managers needed before graphics.
// False, with the reason reported, when start-up cannot go on.
bool PlayerInitEngineNoGraphics(const char* dataFolder);
// Second stage: the classes' late set-up and every global manager.
bool PlayerInitEngineGraphics();
// Undoes InitializeEngine.
void PlayerShutdown();
// Undoes InitializeRuntime.
void CleanupRuntime();
