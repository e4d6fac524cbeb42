#pragma once

// The scene the UI benchmarks on a canvas share: the UI script engine with a
// 640 x 1136 screen, the camera and canvas managers, and an overlay canvas
// at the root, under which the benchmark makes its rect-transform objects.
#include "Benchmarks/UIBenchmarkSupport.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

namespace UIBenchmarks
{
inline OrvexEngine::RectTransform* ScriptRectOf(::GameObject* object)
{
    return Moxtar::As<OrvexEngine::RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
}

// An active object with a rect transform under the parent.
inline OrvexEngine::RectTransform* MakeChildRect(const char* name, OrvexEngine::RectTransform* parent)
{
    ::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
    object->GetTransform()->SetParent(static_cast<::Transform*>(parent->GetCachedPtr()), 0);
    return ScriptRectOf(object);
}

// The engine and the canvas; the canvas's rect transform.
inline OrvexEngine::RectTransform* StartOverlayCanvas(const char* benchImage)
{
    StartUIScriptEngine(benchImage);
    CreateScreenManager(new FixedScreen(640, 1136));
    InitializeCameraRenderManager();
    InitializeCanvasManager();
    ::GameObject* root = CreateGameObject("Canvas", "RectTransform", nullptr);
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByName(*root, "Canvas", nullptr));
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas->UpdateCanvasRectTransform(true);
    return ScriptRectOf(root);
}

// The canvas update of a frame: rects, the will-render step, batches.
inline void CanvasFrame()
{
    GetCanvasManagerPtr()->UpdateCanvasRects();
    GetCanvasManagerPtr()->WillRenderCanvases();
}
} // namespace UIBenchmarks
