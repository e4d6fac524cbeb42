#pragma once

#include "Managed/OrvexEngine/AssetBundle.h"
#include "Platform/Moxtar/Delegate.h"

#include <cstdint>

namespace OrvexEngine
{
// What kind of message a log line is.
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// The running application: which scene is loaded and loading the next one,
// where it keeps its data, the network, and the script handlers of the
// engine's log.
class Application : public System::Object
{
public:
    // Hears a log message: its text, its stack trace and its type.
    class LogCallback : public Moxtar::TypedDelegate<LogCallback, void(System::String*, System::String*, LogType)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    static System::String* get_loadedLevelName();
    // Always true in the player.
    static bool get_isPlaying();
    // False in the player: there is no editor.
    static bool get_isEditor();
    // The runtime platform's number.
    static int32_t get_platform();
    // The folder where the game keeps data across launches; empty when the
    // host has none.
    static System::String* get_persistentDataPath();
    // 0 not reachable, 1 through the carrier's data network, 2 through a
    // local area network.
    static int32_t get_internetReachability();
    // A single load of the scene with that name, not forced into the next frame.
    static AsyncOperation* LoadLevelAsync(System::String* levelName)
    {
        return LoadLevelAsync(levelName, -1, false, false);
    }
    // Null when the build does not list the scene.
    static AsyncOperation* LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                          bool mustCompleteNextFrame);

    // The engine hands every log message here: the main-thread handler hears
    // it when it was reported on the main thread, then the threaded handler
    // hears it on the reporting thread.
    static void CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
                                bool invokedOnMainThread);

    // Null unless script code sets them.
    static inline LogCallback* s_MainThreadLogHandler = nullptr;
    static inline LogCallback* s_ThreadedLogHandler = nullptr;
};
} // namespace OrvexEngine
