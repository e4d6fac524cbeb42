// 200 text buttons of script code (GUI.TextButton with a style: the depth
// check, the shared content, the internal call) through a layout and a
// repaint event of one owner pass on the null device, against the same 200
// button calls made straight through the internal call.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
// Times one set of buttons drawn by two routes that share a single GUIScripts fixture. The fixture
// starts the engine and script runtime once, builds a style, a text and a content, and resolves
// the native button function. Each iteration of either benchmark runs a layout pass and then a
// repaint pass through RunPass, so the two differ only in the call made per button, and main
// prints their ratio.
constexpr int kButtons = 200;

void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterCamera();
}

using DoButtonCall = bool(const OrvexEngine::Rect*, OrvexEngine::GUIContent*, void*);

// The GUI module, the script runtime and a script button style with a 4 x 4
// background, once per program.
struct GUIScripts
{
    // The order matters: the environment and the script runtime have to be up before script
    // objects are made or an internal call is looked up.
    GUIScripts()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        InitializeIMGUIModule();
        Texture2D* texture = NewTextureFromCode<Texture2D>(4, kMemBaseObject);
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
        style = Moxtar::New<OrvexEngine::GUIStyle>();
        GUIStyle& native = *static_cast<GUIStyle*>(style->m_NativePtr);
        native.m_States[GUIStyle::kNormal].background = PPtr<Texture2D>(texture);
        // One texel of border on each side of the 4 x 4 background leaves a 2 x 2 centre.
        native.m_Border = RectOffset{1, 1, 1, 1};
        text = Moxtar::NewString(u"OK");
        content = Moxtar::New<OrvexEngine::GUIContent>(text);
        // The lookup yields an untyped pointer, so the compiler cannot check that DoButtonCall
        // matches the real signature; the two must be changed together.
        doButton = reinterpret_cast<DoButtonCall*>(
            const_cast<void*>(ResolveRequiredInternalCall("OrvexEngine.GUI::INTERNAL_CALL_DoButton")));
    }

    // Twenty buttons to a row in cells of 40 x 24, with a gap of 2 between them. Button 45 has
    // column 5 and row 2, so it sits at (200, 48).
    static OrvexEngine::Rect ButtonRect(int i) { return {float(i % 20) * 40.0f, float(i / 20) * 24.0f, 38.0f, 22.0f}; }

    // One owner pass per event, as the frame runs them.
    template<class Buttons>
    void RunPass(int type, Buttons buttons)
    {
        GUIGlobalState& gui = GetGUIState();
        InputEvent& event = gui.GetCurrentEvent();
        // The type is set on the shared current event before the clip stack and the owner begin;
        // these end in reverse order.
        event.m_Type = type;
        gui.m_ClipStack.Begin(event);
        gui.BeginOwner(owner);
        buttons();
        gui.EndOwner();
        gui.m_ClipStack.End(event);
    }

    OrvexEngine::GUIStyle* style = nullptr;
    System::String* text = nullptr;
    OrvexEngine::GUIContent* content = nullptr;
    DoButtonCall* doButton = nullptr;
    GUIOwnerState owner;
};

GUIScripts& GetGUIScripts()
{
    // Built by whichever benchmark asks first, before its timed loop, so a run filtered to one of
    // them still gets it.
    static GUIScripts scripts;
    return scripts;
}

void BM_ScriptTextButtons(benchmark::State& state)
{
    GUIScripts& gui = GetGUIScripts();
    auto buttons = [&] {
        for (int i = 0; i < kButtons; ++i)
            benchmark::DoNotOptimize(OrvexEngine::GUI::TextButton(GUIScripts::ButtonRect(i), gui.text, gui.style));
    };
    for (auto _ : state)
    {
        gui.RunPass(kEventLayout, buttons);
        gui.RunPass(kEventRepaint, buttons);
    }
    // Each button counts once per iteration although it goes through both events, so the time per
    // item covers a layout and a repaint.
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_ScriptTextButtons);

void BM_InternalCallButtons(benchmark::State& state)
{
    GUIScripts& gui = GetGUIScripts();
    auto buttons = [&] {
        for (int i = 0; i < kButtons; ++i)
        {
            const OrvexEngine::Rect rect = GUIScripts::ButtonRect(i);
            benchmark::DoNotOptimize(gui.doButton(&rect, gui.content, gui.style->m_NativePtr));
        }
    };
    for (auto _ : state)
    {
        gui.RunPass(kEventLayout, buttons);
        gui.RunPass(kEventRepaint, buttons);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_InternalCallButtons);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the buttons drawn through the internal call",
                                   {{"BM_ScriptTextButtons", "BM_InternalCallButtons"}});
}
