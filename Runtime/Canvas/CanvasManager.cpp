/*
 * Keeps the list of canvases and drives them through the player loop: placing their rectangles,
 * following their cameras, building batches, then submitting or drawing them by render mode. Free
 * hook functions forward each step to the one global manager, which is created before they are
 * installed. List order is submission and draw order, so adding and sorting decide what covers
 * what. Beside the list, a map holds for each canvas the renderers whose changes still have to be
 * synced to its nodes.
 */
#include "Runtime/Canvas/CanvasManager.h"

#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
CanvasManager* gCanvasManager = nullptr;

// The depth comparisons the UI shaders read: overlays draw over everything,
// canvases seen by cameras test against what the cameras drew.
constexpr float kZTestAlways = 8.0f;
constexpr float kZTestLessEqual = 4.0f;

// The value is global and stays until the next call, so each pass sets its own mode before it
// submits or draws. Without a global shader state nothing is set.
void SetGUIZTestMode(float mode)
{
    if (Lumacode::GlobalShaderState* globals = Lumacode::GetGlobalShaderState())
        globals->sheet->SetFloat(GetCanvasShaderProperties().guiZTestMode, mode);
}

// The hooks use the manager unchecked, so they may only be installed while it exists.
void UpdateCanvasRectsHook()
{
    gCanvasManager->UpdateCanvasRects();
}

void UpdateCameraCanvasesHook()
{
    gCanvasManager->UpdateCameraCanvases();
}

void WillRenderCanvasesHook()
{
    gCanvasManager->WillRenderCanvases();
}

void SubmitWorldCanvasesHook()
{
    gCanvasManager->SubmitWorldCanvases();
}

void SubmitCameraCanvasesHook()
{
    gCanvasManager->SubmitCameraCanvases();
}

void DrawOverlayCanvasesHook()
{
    gCanvasManager->DrawOverlayCanvases();
}

void SubmitCanvasesForCameraHook(Camera* camera)
{
    gCanvasManager->SubmitCanvasesForCamera(camera);
}

bool IsOverlay(const UI::Canvas* canvas)
{
    return canvas->GetRenderMode() == UI::Canvas::kScreenSpaceOverlay;
}
} // namespace

CanvasManager* GetCanvasManagerPtr()
{
    return gCanvasManager;
}

// Overlays go in before the first listed canvas of a higher sorting order, so equal orders keep
// the order of adding: 1 added to 0, 2, 2 lands second, and another 2 lands last. Other canvases
// go to the end.
void CanvasManager::AddCanvas(UI::Canvas* canvas)
{
    if (!IsOverlay(canvas))
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int order = canvas->GetSortingOrder();
    auto later = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                              [order](const UI::Canvas* listed) { return listed->GetSortingOrder() > order; });
    m_Canvases.insert(later, canvas);
}

void CanvasManager::RemoveCanvas(UI::Canvas* canvas)
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (it != m_Canvases.end())
        m_Canvases.erase(it);
    // Done even for an unlisted canvas, as the map would otherwise keep its pointer as a key.
    DropDirtyRenderers(canvas);
}

void CanvasManager::SortCanvases()
{
    // Each render mode is sorted among the places its canvases hold.
    for (int mode : {UI::Canvas::kScreenSpaceOverlay, UI::Canvas::kScreenSpaceCamera})
    {
        // The places of one mode are collected, its canvases sorted and put back into the same
        // places. Overlays of order 5 and 1 around a world canvas become 1, world, 5; the world
        // canvas never moves.
        std::vector<size_t> places;
        std::vector<UI::Canvas*> canvases;
        for (size_t i = 0; i < m_Canvases.size(); ++i)
        {
            if (m_Canvases[i]->GetRenderMode() != mode)
                continue;
            places.push_back(i);
            canvases.push_back(m_Canvases[i]);
        }
        if (mode == UI::Canvas::kScreenSpaceOverlay)
            std::stable_sort(canvases.begin(), canvases.end(), [](const UI::Canvas* a, const UI::Canvas* b) {
                return a->GetSortingOrder() < b->GetSortingOrder();
            });
        else
            std::stable_sort(canvases.begin(), canvases.end(), [](const UI::Canvas* a, const UI::Canvas* b) {
                // Larger plane distances come first, so nearer canvases are submitted after
                // farther ones.
                return a->GetPlaneDistance() > b->GetPlaneDistance();
            });
        for (size_t i = 0; i < places.size(); ++i)
            m_Canvases[places[i]] = canvases[i];
    }
}

// A canvas that isn't listed gets the list's size, one past the last valid order.
int CanvasManager::GetRenderOrder(const UI::Canvas* canvas) const
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return int(it - m_Canvases.begin());
}

void CanvasManager::MarkAllNodeListsDirty()
{
    for (UI::Canvas* canvas : m_Canvases)
        canvas->GetRenderData().flags |= kCanvasNodeListDirty;
}

void CanvasManager::SetDirty(UI::Canvas* canvas, UI::CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(renderer);
}

// The set holds plain pointers that SyncRenderers calls through, so a renderer must be taken out
// before it is destroyed.
void CanvasManager::RemoveDirty(UI::Canvas* canvas, UI::CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto it = m_DirtyRenderers.find(canvas);
    if (it != m_DirtyRenderers.end())
        it->second.erase(renderer);
}

void CanvasManager::DropDirtyRenderers(UI::Canvas* canvas)
{
    m_DirtyRenderers.erase(canvas);
}

void CanvasManager::SyncRenderers(UI::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto it = m_DirtyRenderers.find(canvas);
    if (it == m_DirtyRenderers.end())
        return;
    // Syncing never registers renderers, so the set is walked as it is.
    for (UI::CanvasRenderer* renderer : it->second)
        renderer->SyncToNodes();
    // Only the set is emptied; the canvas keeps its map entry for the next SetDirty.
    it->second.clear();
}

size_t CanvasManager::GetDirtyRendererCount(UI::Canvas* canvas) const
{
    auto it = m_DirtyRenderers.find(canvas);
    return it != m_DirtyRenderers.end() ? it->second.size() : 0;
}

void CanvasManager::UpdateCanvasRects()
{
    // Indexing reads the size and the storage anew at each step, so the loop holds no iterator
    // that a change to the list could invalidate.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvasRectTransform(false);
}

void CanvasManager::UpdateCameraCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        UI::Canvas* canvas = m_Canvases[i];
        if (canvas->GetRenderMode() != UI::Canvas::kScreenSpaceCamera)
            continue;
        const uint32_t mask = canvas->UpdateCameraPlacement();
        GameObject* gameObject = canvas->GetGameObjectPtr();
        // A mask of 0 means the placement changed nothing to announce.
        if (mask != 0 && gameObject != nullptr)
            gameObject->GetTransform()->SendTransformChanged(mask);
    }
}

void CanvasManager::WillRenderCanvases()
{
    // Looked up at every call: the script assemblies may have changed.
    const ScriptMethodRef method =
        FindScriptMethod("OrvexEngine.dll", "OrvexEngine", "Canvas", "SendWillRenderCanvases");
    if (method.method != nullptr)
    {
        // The script callback runs before the batches are updated, so what scripts change in it
        // can still enter this update's batches.
        ScriptingInvocation invocation(method);
        invocation.InvokeChecked();
    }
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateBatches(false);
}

void CanvasManager::SubmitWorldCanvases()
{
    SetGUIZTestMode(kZTestLessEqual);
    // One counter starts at 0 for the pass and is handed to each submitted canvas in list order.
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (m_Canvases[i]->GetRenderMode() == UI::Canvas::kWorldSpace)
            m_Canvases[i]->SubmitToCamera(nullptr, counter, false);
    }
}

void CanvasManager::SubmitCameraCanvases()
{
    SetGUIZTestMode(kZTestLessEqual);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        UI::Canvas* canvas = m_Canvases[i];
        if (canvas->GetRenderMode() == UI::Canvas::kScreenSpaceCamera)
            canvas->SubmitToCamera(canvas->GetWorldCamera(), counter, false);
    }
}

void CanvasManager::SubmitCanvasesForCamera(Camera* camera)
{
    SetGUIZTestMode(kZTestLessEqual);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        UI::Canvas* canvas = m_Canvases[i];
        const int mode = canvas->GetRenderMode();
        // World canvases go to whichever camera is rendering, camera-space ones only to their own.
        if (mode == UI::Canvas::kWorldSpace ||
            (mode == UI::Canvas::kScreenSpaceCamera && canvas->GetWorldCamera() == camera))
            canvas->SubmitToCamera(camera, counter, true);
    }
}

void CanvasManager::DrawOverlayCanvases()
{
    const ScreenManager* screen = GetScreenManager();
    // Without a screen manager the rectangle is empty.
    const Rectf screenRect(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                           screen != nullptr ? float(screen->GetHeight()) : 0.0f);
    SetViewportRect(GetGfxDevice(), screenRect);
    SetGUIZTestMode(kZTestAlways);
    // With the depth test always passing, later canvases cover earlier ones, so a higher sorting
    // order ends up on top.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (IsOverlay(m_Canvases[i]))
            m_Canvases[i]->DrawOverlay();
    }
}

void InitializeCanvasManager()
{
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = new CanvasManager;
    // Called for its side effect: the property names are made here, before any job reads them.
    GetCanvasShaderProperties();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.CanvasRenderWorldSpaceHook = &SubmitWorldCanvasesHook;
    hooks.CanvasRenderCameraSpaceHook = &SubmitCameraCanvasesHook;
    hooks.CanvasRenderOverlayHook = &DrawOverlayCanvasesHook;
    hooks.CanvasUpdateHook = &UpdateCanvasRectsHook;
    hooks.CanvasCameraSpaceTransformsHook = &UpdateCameraCanvasesHook;
    hooks.CanvasWillRenderHook = &WillRenderCanvasesHook;
    // Covers renders requested for a single camera; the hooks above serve the regular loop.
    GetGlobalCallbacks().requestedRenderBegins.Register(&SubmitCanvasesForCameraHook);
}

void CleanupCanvasManager()
{
    if (gCanvasManager == nullptr)
        return;
    delete gCanvasManager;
    gCanvasManager = nullptr;
    // A hook left in place would call through the null manager, so each one installed at
    // initialisation is cleared here. A new hook needs a line in both functions.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.CanvasRenderWorldSpaceHook = nullptr;
    hooks.CanvasRenderCameraSpaceHook = nullptr;
    hooks.CanvasRenderOverlayHook = nullptr;
    hooks.CanvasUpdateHook = nullptr;
    hooks.CanvasCameraSpaceTransformsHook = nullptr;
    hooks.CanvasWillRenderHook = nullptr;
    GetGlobalCallbacks().requestedRenderBegins.Unregister(&SubmitCanvasesForCameraHook);
}

void ResetAllCanvasBatches()
{
    // Finds the canvases by class, not through the manager's list, so it also reaches unlisted
    // ones and works with no manager.
    std::vector<Object*> canvases;
    FindObjectsOfClass(ClassID::Canvas, canvases, false);
    for (Object* object : canvases)
    {
        auto* canvas = static_cast<UI::Canvas*>(object);
        canvas->GetBatchData().Reset();
        // The buffers and batches are gone after the reset, so the canvas is marked to rebuild
        // everything; its other flags stay.
        canvas->GetRenderData().flags |= kCanvasRebuildAll;
    }
}
