#include "Runtime/Core/Graphics/RenderBufferManager.h"

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
}

void CreateRenderBufferManager()
{
    // A second call would leak the first instance with every entry it holds.
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager();
}

void DestroyRenderBufferManager()
{
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}
