#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;
} // namespace UI

// Knows every canvas drawn as a unit (roots and nested canvases with override
// sorting), keeps the renderers changed since their canvas last synchronised
// and places the canvas work in the frame through the player-loop hooks.
class CanvasManager
{
public:
    // Overlay canvases go before the first listed canvas of a greater
    // sorting order; every other canvas is appended.
    void AddCanvas(UI::Canvas* canvas);
    // Also forgets the canvas's waiting renderers.
    void RemoveCanvas(UI::Canvas* canvas);
    // Overlay canvases by sorting order, camera canvases by their own plane
    // distance, farthest first; equal keys and world canvases keep their order.
    void SortCanvases();
    // The position in the list; the list's length when absent.
    int GetRenderOrder(const UI::Canvas* canvas) const;
    void MarkAllNodeListsDirty();
    const std::vector<UI::Canvas*>& GetCanvases() const { return m_Canvases; }

    // A null canvas does nothing.
    void SetDirty(UI::Canvas* canvas, UI::CanvasRenderer* renderer);
    void RemoveDirty(UI::Canvas* canvas, UI::CanvasRenderer* renderer);
    void DropDirtyRenderers(UI::Canvas* canvas);
    // Each waiting renderer of the canvas, in address order, copies itself
    // into its nodes; the set is emptied.
    void SyncRenderers(UI::Canvas* canvas);
    size_t GetDirtyRendererCount(UI::Canvas* canvas) const;

    // The frame's steps.
    void UpdateCanvasRects();
    void UpdateCameraCanvases();
    void WillRenderCanvases();
    void SubmitWorldCanvases();
    void SubmitCameraCanvases();
    // Camera renders outside the frame's camera list: every world canvas and
    // the camera canvases of that camera.
    void SubmitCanvasesForCamera(Camera* camera);
    void DrawOverlayCanvases();

private:
    std::vector<UI::Canvas*> m_Canvases;
    std::map<UI::Canvas*, std::set<UI::CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside InitializeCanvasManager .. CleanupCanvasManager.
CanvasManager* GetCanvasManagerPtr();
// Creates the manager, sets the canvas hooks of the player loop and joins
// the list of renders on request.
void InitializeCanvasManager();
void CleanupCanvasManager();
// Drops every canvas's batches and buffers, so that the next update rebuilds everything.
void ResetAllCanvasBatches();
