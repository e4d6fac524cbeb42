#pragma once

#include <string>

// The player's start-up and shutdown, in the order the program calls them:
// PlayerStartupOnce, PlayerInitEngineNoGraphics, PlayerInitEngineGraphics,
// PlayerStartFirstScene, one PlayerLoop per frame, PlayerStop,
// PlayerFinalCleanup.
// Each stage that can fail prints its reason and answers false; the program
// then exits with status 1.

class WWW;

// The name of the global managers' file in the data folder.
constexpr const char* kMainDataFileName = "mainData";
// The shared assets of the first scene, which "mainData" holds.
constexpr const char* kFirstSceneSharedAssetsFileName = "sharedassets0.assets";

// Memory, the file system, every subsystem's registrations (the start-up
// list) and the start-up callbacks of the engine's units. The calling thread
// becomes the main thread. Only the first call does anything until
// PlayerFinalCleanup.
void PlayerStartupOnce();
// The class registry with every class of this build, the batch-delete
// thread, the message registry, the manager context's classes and the
// modules. The
// persistent manager is created before it. False, with the classes named on
// the console, when a class of the class list did not come out of the
// registration as the list gives it; nothing else is started then.
bool InitializeEngine();
// Points the built-in resource files' names at the files shipped in the data
// folder: "orvex default resources" there, "Resources/orvex_builtin_extra"
// below it.
void RegisterBuiltinResourceFiles(const std::string& dataFolder);
// First stage: with "mainData" in dataFolder, creates the persistent manager,
// makes the folder the current directory (relative paths are resolved against
// it from then on), maps the built-in resource files, initialises the engine
// and reads the managers needed before graphics.
bool PlayerInitEngineNoGraphics(const char* dataFolder);
// Second stage: the classes' late set-up, the hardware statistics report and
// every global manager.
bool PlayerInitEngineGraphics();
// Announces the engine version, starts the job workers and runs the classes'
// late set-up; only the first call does anything. Nothing in it fails today:
// always true.
bool InitializeEngineGraphics();
// The managers awoken into every slot, the run-on-load methods before the
// first scene, the first scene from "mainData", then the run-on-load methods
// after it.
void PlayerStartFirstScene();
// Back to level 0 with a fresh clock, then the first scene, loaded and integrated.
void LoadFirstScene();

// The platform code the player reports to scripts and in the hardware
// statistics: the phone player.
constexpr int GetRuntimePlatform()
{
    return 8;
}

// The host's part of graphics start-up and shutdown: the one-time hardware
// statistics report, which keeps its request in the player's holder, and the
// release of that request. The host installs its own; until then no report
// is sent.
class HardwareStatsReporter
{
public:
    virtual ~HardwareStatsReporter() = default;
    virtual void SendHardwareStatsReport(WWW*& holder) = 0;
    virtual void ReleaseHardwareStatsRequest(WWW*& holder) = 0;
};
// Null installs the one that sends nothing.
void SetHardwareStatsReporter(HardwareStatsReporter* reporter);

// 0 running, 2 paused by the host (which then runs no frames).
void SetPlayerPauseState(int state);
int GetPlayerPauseState();
// "OnApplicationFocus" to every active game object.
void SendApplicationFocus(bool focus);

// Marks the quit, sends "OnApplicationQuit" to every active game object and
// stops the loading thread; nothing is destroyed yet.
void PlayerQuit();
// Destroys and deletes every object in passes, script-visible and scene
// objects first, the managers last.
void UnloadAllObjects();
// Undoes InitializeEngineGraphics: the default shader and the built-in
// resources go.
void CleanupEngineGraphics();
// Undoes InitializeEngine: once the GPU is done, every object goes, then the
// engine's services.
void CleanupEngine();
// The shutdown of a started player: pause, quit, the preload manager, the
// preferences written out, CleanupEngine, then the release of a pending
// statistics request.
void PlayerStop();
// Undoes PlayerStartupOnce; nothing happens when it has not run.
void PlayerFinalCleanup();
