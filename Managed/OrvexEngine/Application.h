#pragma once

#include "Managed/OrvexEngine/AssetBundle.h"

namespace OrvexEngine
{
// The running application: which scene is loaded and loading the next one.
class Application : public System::Object
{
public:
    static System::String* get_loadedLevelName();
    // False in the player: there is no editor.
    static bool get_isEditor();
    // The folder where the game keeps data across launches; empty when the
    // host has none.
    static System::String* get_persistentDataPath();
    // A single load of the scene with that name, not forced into the next frame.
    static AsyncOperation* LoadLevelAsync(System::String* levelName)
    {
        return LoadLevelAsync(levelName, -1, false, false);
    }
    // Null when the build does not list the scene.
    static AsyncOperation* LoadLevelAsync(System::String* levelName, int32_t index, bool additive,
                                          bool mustCompleteNextFrame);
};
} // namespace OrvexEngine
