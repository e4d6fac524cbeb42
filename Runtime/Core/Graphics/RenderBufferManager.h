#pragma once

#include "Runtime/Core/Memory/PoolNodeAllocator.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <functional>
#include <list>
#include <set>

class RenderTexture;

// The pool of temporary render textures. One instance lives from engine
// initialisation to engine clean-up; the pool's operations are the texture
// code's.
class RenderBufferManager
{
public:
    struct FreeEntry
    {
        PPtr<RenderTexture> texture;
        int releasedFrame = 0;
    };

    // Read/write modes of GetTempBuffer.
    enum ReadWrite
    {
        kReadWriteDefault = 0,
        kReadWriteLinear = 1,
        kReadWriteSRGB = 2,
    };
    // Request options.
    enum
    {
        kCube = 1,
        kContentsNotNeeded = 2,
        kDepthSurfaceFlag = 4,
    };

    // A pooled texture of the shape, reused from the oldest matching release
    // or created; null for invalid requests. Sizes below 1 are taken from the
    // viewport size given: -n divides it by n.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int options, int readWrite,
                                 int antiAliasing, int viewportWidth, int viewportHeight);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame and destroys free textures older than framesToKeep.
    void GarbageCollect(int framesToKeep);
    // Destroys every texture of the pool, taken or free.
    void Cleanup();

    // Both containers take their nodes from memory pools.
    std::list<FreeEntry, PoolNodeAllocator<FreeEntry>> m_FreeTextures;
    std::set<InstanceID, std::less<InstanceID>, PoolNodeAllocator<InstanceID>> m_TakenTextures;
    int m_CreatedCount = 0;
    int m_CurrentFrame = 0;
};

void CreateRenderBufferManager();
// Frees the pool's bookkeeping, not the render textures it names. Harmless
// when there is no instance.
void DestroyRenderBufferManager();
// Null before creation and after destruction. Takes no lock.
RenderBufferManager* GetRenderBufferManager();
