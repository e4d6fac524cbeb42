#pragma once

// Stand-in: the GI runtime manager is not built. These are the two of its
// operations that the lightmap scene callbacks call when a manager is
// published (GetEnlightenRuntimeManager); only tests publish one.
class EnlightenRuntimeManager
{
public:
    // A scene was loaded: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Drops the GI data of systems that are no longer mapped; an empty path
    // loads nothing new.
    virtual void UpdateGIData(const char* path) = 0;

protected:
    ~EnlightenRuntimeManager() = default;
};
