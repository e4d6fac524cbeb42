#pragma once

// A diagnostic overlay drawn after a camera has rendered: one GI debug
// texture of the selected renderer's system, with the renderer's UV layout
// and a wire box round it, optionally stepping through the renderers of the
// scene's GI mapping every few seconds. Nothing in the player selects a
// renderer or turns the stepping on, so there it draws nothing.

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"

#include <cstdint>

class Texture2D;

// What the debug view asks of the GI runtime manager: the change hash of a
// debug texture (GetGIDebugTextureHash with the manager's albedo-update and
// texture-upload counters) and a new debug texture (CreateGIDebugTexture
// over the manager's scene mapping, data store and system maps). The
// engine's manager is published here while it exists; without one the view
// draws nothing.
class GIDebugTextureSource
{
public:
    virtual Hash128 GetDebugTextureHash(const Hash128& inputSystemHash, int type) = 0;
    // A new texture owned by the caller, or null.
    virtual Texture2D* CreateDebugTexture(const Hash128& inputSystemHash, int type) = 0;

protected:
    ~GIDebugTextureSource() = default;
};
GIDebugTextureSource* GetGIDebugTextureSource();
void SetGIDebugTextureSource(GIDebugTextureSource* source);

class GIDebugView
{
public:
    GIDebugView() = default;
    ~GIDebugView();
    GIDebugView(const GIDebugView&) = delete;
    GIDebugView& operator=(const GIDebugView&) = delete;

    // After a camera rendered: steps when cycling is due, then draws the
    // selected renderer's bounds and debug texture.
    void Draw();
    // Moves the selection n entries through the scene mapping's renderers,
    // wrapping round either end.
    void Step(int n);
    // Builds the debug texture again when its change hash moved.
    void RefreshTexture();

    InstanceID m_Renderer = 0;
    int32_t m_TextureType = kGIDebugOutput0;
    Hash128 m_SystemHash;
    Hash128 m_TextureHash;
    Texture2D* m_Texture = nullptr;
    int32_t m_FilterMode = 0;
    bool m_Cycling = false;
    bool m_Paused = false;
    int32_t m_Index = 0;
    float m_Interval = 2.0f;
    double m_NextStepTime = 0;
};

// The process-wide view, made by the start-up pass and freed at clean-up.
bool GIDebugViewExists();
GIDebugView* GetGIDebugView();
