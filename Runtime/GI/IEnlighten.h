#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class Renderer;
struct ColorRGBAf;

// What the rest of the engine calls of the real-time GI runtime, reached
// through GetEnlightenRuntimeManager; the runtime itself lives in the
// GIRuntime library above the render loops.
class IEnlighten
{
public:
    // Rewrites the emission of a renderer in real-time GI; false when the
    // renderer is not in any of the runtime's systems.
    virtual bool SetRendererEmissive(Renderer& renderer, const ColorRGBAf& color) = 0;
    // Queues the renderer's system for new albedo and emission; false when
    // the renderer is in no system.
    virtual bool UpdateRendererMaterials(InstanceID renderer) = 0;
    // A scene was loaded: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Brings the runtime in step with the scene mapping, loading from the
    // folder what it lacks; an empty path loads nothing new and drops what is
    // no longer mapped.
    virtual void UpdateGIData(const char* path) = 0;
    // Queues every system for new albedo and emission.
    virtual void UpdateAllMaterials() = 0;

protected:
    ~IEnlighten() = default;
};
