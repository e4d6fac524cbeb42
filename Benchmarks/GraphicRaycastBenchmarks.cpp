// A tap over 1,000 graphics: the graphic raycaster of an overlay canvas walks
// the canvas's graphics in the registry, tests each rect against the
// pointer, asks each hit's filters and sorts the hits by depth, against a
// plain loop of the same 1,000 rect tests; and the managed memory a warm tap
// allocates (none). Every graphic lies under the pointer.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/UICanvasBenchmarkSupport.h"
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Runtime.h"

#include <benchmark/benchmark.h>
#include <gc.h>

namespace
{
using namespace OrvexEngine::UI;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::EventSystems::EventSystem;
using OrvexEngine::EventSystems::PointerEventData;

constexpr int kGraphicCount = 1000;
constexpr Vector2 kTapPoint{320.0f, 568.0f};

struct TapScene
{
    GraphicRaycaster* raycaster;
    Moxtar::Array<RectTransform*>* rects;
    PointerEventData* tap;
    EventSystem::ResultList* results;
};

// 1,000 images of growing sizes centred on a 640 x 1136 overlay canvas,
// placed by the canvas once, made once.
TapScene& Scene()
{
    static TapScene scene = [] {
        RectTransform* canvas = UIBenchmarks::StartOverlayCanvas("GraphicRaycastBench.dll");
        TapScene made{};
        made.raycaster = canvas->get_gameObject()->AddComponent<GraphicRaycaster>();
        made.rects = Moxtar::Array<RectTransform*>::New(kGraphicCount);
        for (int i = 0; i < kGraphicCount; ++i)
        {
            RectTransform* rect = UIBenchmarks::MakeChildRect("Image", canvas);
            rect->set_sizeDelta(Vector2{float(20 + i % 200), float(20 + i % 300)});
            rect->get_gameObject()->AddComponent<OrvexEngine::CanvasRenderer>();
            rect->get_gameObject()->AddComponent<Image>();
            (*made.rects)[i] = rect;
        }
        UIBenchmarks::CanvasFrame();
        made.tap = PointerEventData::New(nullptr);
        made.tap->position = kTapPoint;
        made.results = EventSystem::ResultList::New(kGraphicCount);
        // Held by strong handles: the static scene lives in engine memory.
        Moxtar::NewStrongHandle(made.raycaster);
        Moxtar::NewStrongHandle(made.rects);
        Moxtar::NewStrongHandle(made.tap);
        Moxtar::NewStrongHandle(made.results);
        return made;
    }();
    return scene;
}

void TapOverGraphics(benchmark::State& state)
{
    TapScene& scene = Scene();
    for (int i = 0; i < 2; ++i)
    {
        scene.results->Clear();
        scene.raycaster->Raycast(scene.tap, scene.results);
    }
    if (scene.results->get_Count() != kGraphicCount)
        state.SkipWithError("not every graphic lies under the tap");
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        scene.results->Clear();
        scene.raycaster->Raycast(scene.tap, scene.results);
        benchmark::DoNotOptimize(scene.results->begin());
    }
    state.counters["managed bytes per tap"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGraphicCount);
}
BENCHMARK(TapOverGraphics);

// The same rect tests in a plain loop over the rects.
void PlainRectTests(benchmark::State& state)
{
    TapScene& scene = Scene();
    for (auto _ : state)
    {
        int inside = 0;
        for (RectTransform* rect : *scene.rects)
            inside += OrvexEngine::RectTransformUtility::RectangleContainsScreenPoint(rect, kTapPoint, nullptr);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kGraphicCount);
}
BENCHMARK(PlainRectTests);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the plain rect tests",
                                   {{"TapOverGraphics", "PlainRectTests"}});
}
