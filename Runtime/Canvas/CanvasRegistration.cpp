/*
 * Hooks the three canvas classes and the canvas module into start-up. RegisterCanvas hands over
 * one registrar for each; a class registrar, when run, passes on that class's callbacks. The
 * Canvas callbacks also carry the lifetime of the canvas manager and its subscription to lost
 * graphics buffers.
 */
#include "Runtime/Canvas/CanvasRegistration.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"

namespace
{
void InitializeCanvasClass()
{
    UI::Canvas::InitializeClass();
    InitializeCanvasManager();
    // Comes after the manager's creation, so that a reported buffer loss finds a manager whose
    // batches it can reset.
    GetGfxDeviceCallbacks().buffersLost.Register(&ResetAllCanvasBatches);
}

void CleanupCanvasClass()
{
    // The reverse of the initialisation order: once the manager is gone, no buffer loss may call
    // ResetAllCanvasBatches.
    GetGfxDeviceCallbacks().buffersLost.Unregister(&ResetAllCanvasBatches);
    CleanupCanvasManager();
}

void RegisterCanvasRendererCallbacks()
{
    RegisterClassCallbacks(UI::CanvasRenderer::kClassID, &RegisterObjectClass<UI::CanvasRenderer>, nullptr,
                           &UI::CanvasRenderer::InitializeClass);
}

void RegisterCanvasCallbacks()
{
    // Only this class passes a cleanup callback, because the manager and the buffer subscription
    // hang on it.
    RegisterClassCallbacks(UI::Canvas::kClassID, &RegisterObjectClass<UI::Canvas>, nullptr, &InitializeCanvasClass,
                           &CleanupCanvasClass);
}

void RegisterCanvasGroupCallbacks()
{
    RegisterClassCallbacks(UI::CanvasGroup::kClassID, &RegisterObjectClass<UI::CanvasGroup>, nullptr,
                           &UI::CanvasGroup::InitializeClass);
}

// The canvas module has no work of its own at those points: its classes do it.
void NothingToDo() {}

void RegisterCanvasModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&NothingToDo);
}
} // namespace

void RegisterCanvas()
{
    SetClassRegistrar(UI::CanvasRenderer::kClassID, &RegisterCanvasRendererCallbacks);
    SetClassRegistrar(UI::Canvas::kClassID, &RegisterCanvasCallbacks);
    SetClassRegistrar(UI::CanvasGroup::kClassID, &RegisterCanvasGroupCallbacks);
    SetModuleRegistrar(kModuleUICanvas, &RegisterCanvasModule);
}
