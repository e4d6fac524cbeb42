// The immediate-mode GUI's repaint of 500 buttons in one owner pass (control
// IDs, event type, state choice, culling and the background's draw call) on
// the null device, against 500 plain GUI texture draws of the same
// background, the drawing the buttons come down to.

#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kButtons = 500;

void RegisterBenchmarkProgram()
{
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterCamera();
}

// The GUI module and a button style with a 4 x 4 background, once per program.
struct GUIEngine
{
    GUIEngine()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        InitializeIMGUIModule();
        Texture2D* texture = NewTextureFromCode<Texture2D>(4, kMemBaseObject);
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
        background = texture;
        style.m_States[GUIStyle::kNormal].background = PPtr<Texture2D>(texture);
        style.m_Border = RectOffset{1, 1, 1, 1};
    }

    static Rectf ButtonRect(int i) { return Rectf(float(i % 20) * 40.0f, float(i / 20) * 24.0f, 38.0f, 22.0f); }

    Texture2D* background = nullptr;
    GUIStyle style;
    GUIOwnerState owner;
};

GUIEngine& GetGUIEngine()
{
    static GUIEngine engine;
    return engine;
}

void BM_RepaintButtons(benchmark::State& state)
{
    GUIEngine& engine = GetGUIEngine();
    GUIGlobalState& gui = GetGUIState();
    const GUIContent content;
    for (auto _ : state)
    {
        InputEvent& event = gui.GetCurrentEvent();
        event.m_Type = kEventRepaint;
        gui.m_ClipStack.Begin(event);
        gui.BeginOwner(engine.owner);
        for (int i = 0; i < kButtons; ++i)
            benchmark::DoNotOptimize(DoButtonControl(GUIEngine::ButtonRect(i), content, engine.style));
        gui.EndOwner();
        gui.m_ClipStack.End(event);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_RepaintButtons);

void BM_DrawGUITexture(benchmark::State& state)
{
    GUIEngine& engine = GetGUIEngine();
    Material* material = GetGUITextureMaterial();
    for (auto _ : state)
    {
        for (int i = 0; i < kButtons; ++i)
            DrawGUITexture(GUIEngine::ButtonRect(i), engine.background, 1, 1, 1, 1, ColorRGBA32(255, 255, 255, 255),
                           material);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_DrawGUITexture);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the plain GUI texture draws",
                                   {{"BM_RepaintButtons", "BM_DrawGUITexture"}});
}
