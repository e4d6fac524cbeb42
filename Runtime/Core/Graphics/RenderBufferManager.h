#pragma once

#include "Runtime/Core/Objects/PPtr.h"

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

    std::list<FreeEntry> m_FreeTextures;
    std::set<InstanceID> m_TakenTextures;
    int m_CreatedCount = 0;
    int m_CurrentFrame = 0;
};

void CreateRenderBufferManager();
// Frees the pool's bookkeeping, not the render textures it names. Harmless
// when there is no instance.
void DestroyRenderBufferManager();
// Null before creation and after destruction. Takes no lock.
RenderBufferManager* GetRenderBufferManager();
