// A frame of a scroll view of 200 items laid out by a vertical group: the
// finger's drag moves the content, the scroll rect's late update measures
// the drag and reports the position, and the canvas update re-batches the
// moved items; against the same frame idle, in which nothing moves; and the
// managed memory a warm dragged frame allocates (the boxed position its
// value-changed event passes).

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/UICanvasBenchmarkSupport.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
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
using OrvexEngine::EventSystems::PointerEventData;

constexpr int kItemCount = 200;
constexpr float kItemHeight = 30.0f;

struct ScrollScene
{
    ScrollRect* scroll;
    PointerEventData* finger;
};

// A 300 x 300 view on a 640 x 1136 overlay canvas; its content, sized by a
// fitter, holds 200 images 30 high stacked by a vertical group, and starts
// scrolled half way, far from either edge.
ScrollScene& Scene()
{
    static ScrollScene scene = [] {
        RectTransform* canvas = UIBenchmarks::StartOverlayCanvas("ScrollViewBench.dll");
        RectTransform* view = UIBenchmarks::MakeChildRect("Scroll View", canvas);
        view->set_sizeDelta(Vector2{300.0f, 300.0f});
        RectTransform* content = UIBenchmarks::MakeChildRect("Content", view);
        content->set_anchorMin(Vector2{0.0f, 1.0f});
        content->set_anchorMax(Vector2{1.0f, 1.0f});
        content->set_pivot(Vector2{0.5f, 1.0f});
        content->set_sizeDelta(Vector2{0.0f, 0.0f});
        auto* group = content->get_gameObject()->AddComponent<VerticalLayoutGroup>();
        group->set_childForceExpandHeight(false);
        content->get_gameObject()->AddComponent<ContentSizeFitter>()->set_verticalFit(
            ContentSizeFitter::FitMode::PreferredSize);
        for (int i = 0; i < kItemCount; ++i)
        {
            RectTransform* item = UIBenchmarks::MakeChildRect("Item", content);
            item->get_gameObject()->AddComponent<OrvexEngine::CanvasRenderer>();
            item->get_gameObject()->AddComponent<Image>();
            item->get_gameObject()->AddComponent<LayoutElement>()->set_preferredHeight(kItemHeight);
        }
        ScrollScene made{view->get_gameObject()->AddComponent<ScrollRect>(), PointerEventData::New(nullptr)};
        made.scroll->set_content(content);
        made.scroll->set_horizontal(false);
        UIBenchmarks::CanvasFrame();
        made.scroll->set_verticalNormalizedPosition(0.5f);
        made.finger->position = Vector2{320.0f, 568.0f};
        made.scroll->OnBeginDrag(made.finger);
        Moxtar::NewStrongHandle(made.scroll);
        Moxtar::NewStrongHandle(made.finger);
        return made;
    }();
    return scene;
}

void Frame(ScrollScene& scene)
{
    scene.scroll->LateUpdate();
    UIBenchmarks::CanvasFrame();
}

// The finger goes 10 up and back, one move a frame.
void DraggedFrame(benchmark::State& state)
{
    ScrollScene& scene = Scene();
    float step = 10.0f;
    auto drag = [&] {
        scene.finger->position.y += step;
        step = -step;
        scene.scroll->OnDrag(scene.finger);
        Frame(scene);
    };
    for (int i = 0; i < 4; ++i)
        drag();
    if (scene.scroll->get_content()->get_rect().height != kItemCount * kItemHeight)
        state.SkipWithError("the content is not laid out");
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        drag();
    state.counters["managed bytes per frame"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(DraggedFrame);

void IdleFrame(benchmark::State& state)
{
    ScrollScene& scene = Scene();
    Frame(scene);
    for (auto _ : state)
        Frame(scene);
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(IdleFrame);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the idle frame", {{"DraggedFrame", "IdleFrame"}});
}
