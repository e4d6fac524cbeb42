#pragma once

class Renderer;
struct ColorRGBAf;

// Stand-in: the GI runtime manager is not built. These are the operations of
// it that the lightmap scene callbacks and the renderers' animated material
// properties call when a manager is published (GetEnlightenRuntimeManager);
// only tests publish one.
class EnlightenRuntimeManager
{
public:
    // A scene was loaded: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Drops the GI data of systems that are no longer mapped; an empty path
    // loads nothing new.
    virtual void UpdateGIData(const char* path) = 0;
    // Rewrites the emission of a renderer in real-time GI; false when the
    // renderer is not in any of the runtime's systems.
    virtual bool SetRendererEmissive(Renderer& renderer, const ColorRGBAf& color) = 0;

protected:
    ~EnlightenRuntimeManager() = default;
};
