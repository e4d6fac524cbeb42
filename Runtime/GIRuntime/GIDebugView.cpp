/*
 * Holds the selection of the debug overlay and the one texture it shows. On each Draw the view
 * steps on if cycling is due, resolves the selected renderer, rebuilds the texture if its hash
 * changed, and hands both to the drawing functions. The texture comes from the published source
 * but is owned by the view, which deletes it on a rebuild and on destruction.
 */
#include "Runtime/GIRuntime/GIDebugView.h"

#include "Runtime/Camera/Renderer/MeshRenderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/GIDebugDrawing.h"
#include "Runtime/GIRuntime/MetaPass.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <vector>

namespace
{
// Borrowed, never freed here: whoever publishes a source must set null before the source goes
// away.
GIDebugTextureSource* gGIDebugTextureSource = nullptr;
LazyGlobalObject<GIDebugView> gGIDebugView(kMemGI, kCreateAtStartup, "", "");

// Holds a raw pointer, so entries are only good for the moment; Step builds the list anew each
// time and keeps just the instance ID.
struct DebugViewEntry
{
    Object* renderer;
    Hash128 inputSystemHash;
};

// Every renderer of the scene mapping once. Terrains, which would be listed
// once for all their chunks, have no component in this engine.
std::vector<DebugViewEntry> BuildRendererList()
{
    std::vector<DebugViewEntry> entries;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return entries;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const auto& systems = mapping.GetSystems();
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        // A renderer without a valid system stays in the list under the zero hash, so stepping
        // still reaches it.
        const bool systemKnown = record.systemId >= 0 && size_t(record.systemId) < systems.size();
        entries.push_back(
            {record.renderer, systemKnown ? systems[size_t(record.systemId)].inputSystemHash : Hash128()});
    }
    return entries;
}

// The selected object, whatever its class; only a mesh renderer gets a box.
Object* FindShownRenderer(InstanceID instanceID)
{
    return instanceID != 0 ? FindObjectByInstanceIDNoLoad(instanceID) : nullptr;
}
} // namespace

GIDebugTextureSource* GetGIDebugTextureSource()
{
    return gGIDebugTextureSource;
}

void SetGIDebugTextureSource(GIDebugTextureSource* source)
{
    gGIDebugTextureSource = source;
}

GIDebugView::~GIDebugView()
{
    if (m_Texture != nullptr)
        DeleteObjectAndForgetPersistent(m_Texture);
}

void GIDebugView::Step(int n)
{
    const std::vector<DebugViewEntry> entries = BuildRendererList();
    if (entries.empty())
        return;
    const int count = int(entries.size());
    // The remainder keeps the sign of n and is smaller than count, so one correction either way is
    // enough. With 5 entries, index 1 and n = -7, this gives 1 - 2 = -1, which becomes 4.
    int index = m_Index + n % count;
    if (index >= count)
        index -= count;
    if (index < 0)
        index += count;
    // The list may have shrunk since the last step: index 9 plus 1 in a list of 3 gives 7 after
    // the correction, which is clamped to 2.
    m_Index = std::clamp(index, 0, count - 1);
    const DebugViewEntry& entry = entries[size_t(m_Index)];
    // A null renderer leaves the old selection in place, but the index has moved, so the next step
    // gets past it.
    if (entry.renderer != nullptr)
    {
        m_Renderer = entry.renderer->GetInstanceID();
        m_SystemHash = entry.inputSystemHash;
    }
}

void GIDebugView::RefreshTexture()
{
    GIDebugTextureSource* source = GetGIDebugTextureSource();
    if (source == nullptr)
        return;
    const Hash128 hash = source->GetDebugTextureHash(m_SystemHash, m_TextureType);
    if (hash == m_TextureHash)
        return;
    m_TextureHash = Hash128();
    if (m_Texture != nullptr)
        DeleteObjectAndForgetPersistent(m_Texture);
    m_Texture = source->CreateDebugTexture(m_SystemHash, m_TextureType);
    // Stored even when the creation returned null, so a failed build is not tried again on every
    // draw but only once the hash changes.
    m_TextureHash = hash;
}

void GIDebugView::Draw()
{
    // The player is always in play mode; the manager must exist.
    if (GetGIDebugTextureSource() == nullptr)
        return;
    if (m_Cycling && !m_Paused)
    {
        const double now = GetTimeSinceStartup();
        if (now > m_NextStepTime)
        {
            // Counted from now, not from the missed due time, so a long pause causes one step and
            // not a burst: due at 10, drawn at 13, next due after 15.
            m_NextStepTime = now + m_Interval;
            Step(1);
        }
    }
    // Checked before the refresh so that no texture is built for a renderer that is gone.
    if (FindShownRenderer(m_Renderer) == nullptr)
        return;
    RefreshTexture();
    if (m_Texture == nullptr)
        return;
    const int formerFilterMode = m_Texture->GetSettings().m_FilterMode;
    m_Texture->SetFilterMode(m_FilterMode);
    // The texture's rebuild may have destroyed objects: look the renderer up again.
    if (Object* renderer = FindShownRenderer(m_Renderer))
    {
        if (Renderer* meshRenderer = FindMeshRendererByInstanceID(m_Renderer))
        {
            const AABB bounds = meshRenderer->GetWorldAABB();
            DrawBoundsWireBox(bounds.m_Center, bounds.m_Extent);
        }
        DrawGIDebugTexture(m_Texture, kGIDebugRealtimeUVs, renderer, m_TextureType, 1.0f);
    }
    // The texture outlives this draw, so it gets back the filter it was built with.
    m_Texture->SetFilterMode(formerFilterMode);
}

bool GIDebugViewExists()
{
    return gGIDebugView.GetIfCreated() != nullptr;
}

GIDebugView* GetGIDebugView()
{
    return gGIDebugView.GetIfCreated();
}
