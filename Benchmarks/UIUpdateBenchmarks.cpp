// The UI's per-frame rebuild: a frame that queues 1,000 graphics for a
// rebuild and marks every rect of a 500-rect layout, then runs the canvas
// update (the rebuilder's four passes over the layout, the two render phases
// over the graphics), against the same element and component calls made
// directly from cached lists; and the managed memory such a frame allocates
// once the pools are warm (none).

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/UIBenchmarkSupport.h"
#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include <benchmark/benchmark.h>
#include <gc.h>

namespace
{
using namespace OrvexEngine::UI;
using OrvexEngine::MoxtarBehaviour;
using OrvexEngine::RectTransform;

constexpr int kGraphicCount = 1000;
constexpr int kRectCount = 500;
constexpr char kBenchImage[] = "UIBench.dll";

class BenchGraphic : public System::Object, public ICanvasElement
{
public:
    void Rebuild(CanvasUpdate executing) override { m_Work += int64_t(executing); }
    OrvexEngine::Transform* get_transform() override { return nullptr; }
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override { ++m_Work; }
    bool IsDestroyed() override { return false; }
    int64_t m_Work;
};

// A rect's sizes and its own placement in one component.
class BenchLayoutItem : public MoxtarBehaviour, public ILayoutElement, public ILayoutSelfController
{
public:
    void CalculateLayoutInputHorizontal() override { ++m_Work; }
    void CalculateLayoutInputVertical() override { ++m_Work; }
    float get_minWidth() override { return 10; }
    float get_preferredWidth() override { return 20; }
    float get_flexibleWidth() override { return 1; }
    float get_minHeight() override { return 10; }
    float get_preferredHeight() override { return 20; }
    float get_flexibleHeight() override { return 1; }
    int32_t get_layoutPriority() override { return 0; }
    void SetLayoutHorizontal() override { ++m_Work; }
    void SetLayoutVertical() override { ++m_Work; }
    int64_t m_Work;
};

// The root: its sizes and the placement of its children.
class BenchGroup : public MoxtarBehaviour, public ILayoutElement, public ILayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override { ++m_Work; }
    void CalculateLayoutInputVertical() override { ++m_Work; }
    float get_minWidth() override { return 10; }
    float get_preferredWidth() override { return 20; }
    float get_flexibleWidth() override { return 1; }
    float get_minHeight() override { return 10; }
    float get_preferredHeight() override { return 20; }
    float get_flexibleHeight() override { return 1; }
    int32_t get_layoutPriority() override { return 0; }
    void SetLayoutHorizontal() override { ++m_Work; }
    void SetLayoutVertical() override { ++m_Work; }
    int64_t m_Work;
};

const auto s_BenchGraphic =
    Moxtar::ClassBuilder<BenchGraphic>(kBenchImage, "UIBench", "BenchGraphic").Implements<ICanvasElement>();
const auto s_BenchLayoutItem = Moxtar::ClassBuilder<BenchLayoutItem>(kBenchImage, "UIBench", "BenchLayoutItem")
                                   .Parent<MoxtarBehaviour>()
                                   .Implements<ILayoutElement>()
                                   .Implements<ILayoutSelfController>();
const auto s_BenchGroup = Moxtar::ClassBuilder<BenchGroup>(kBenchImage, "UIBench", "BenchGroup")
                              .Parent<MoxtarBehaviour>()
                              .Implements<ILayoutElement>()
                              .Implements<ILayoutGroup>();

// The scene of both benchmarks, made once: the graphics, and a root rect
// with a layout group over 499 child rects with one layout item each.
struct UIScene
{
    Moxtar::Array<BenchGraphic*>* graphics;
    Moxtar::Array<RectTransform*>* rects;
    BenchGroup* group;
    // The children's items; slot 0 (the root's) stays empty.
    Moxtar::Array<BenchLayoutItem*>* items;
};

UIScene& Scene()
{
    static UIScene scene = [] {
        UIBenchmarks::StartUIScriptEngine(kBenchImage);

        UIScene made{Moxtar::Array<BenchGraphic*>::New(kGraphicCount), Moxtar::Array<RectTransform*>::New(kRectCount),
                     nullptr, Moxtar::Array<BenchLayoutItem*>::New(kRectCount)};
        for (BenchGraphic*& graphic : *made.graphics)
            graphic = Moxtar::New<BenchGraphic>();
        ::GameObject* root = CreateGameObject("Root", "RectTransform", nullptr);
        for (int i = 0; i < kRectCount; ++i)
        {
            ::GameObject* object = i == 0 ? root : CreateGameObject("Item", "RectTransform", nullptr);
            if (i != 0)
                object->GetTransform()->SetParent(root->GetTransform(), 0);
            auto* rect = Moxtar::As<RectTransform>(
                reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
            (*made.rects)[i] = rect;
            OrvexEngine::GameObject* gameObject = rect->get_gameObject();
            if (i == 0)
                made.group = gameObject->AddComponent<BenchGroup>();
            else
                (*made.items)[i] = gameObject->AddComponent<BenchLayoutItem>();
        }
        // Held by strong handles: the static scene lives in engine memory.
        for (System::Object* held :
             {static_cast<System::Object*>(made.graphics), static_cast<System::Object*>(made.rects),
              static_cast<System::Object*>(made.group), static_cast<System::Object*>(made.items)})
            Moxtar::NewStrongHandle(held);
        return made;
    }();
    return scene;
}

void QueueAndUpdate(UIScene& scene)
{
    for (BenchGraphic* graphic : *scene.graphics)
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(graphic);
    for (RectTransform* rect : *scene.rects)
        LayoutRebuilder::MarkLayoutForRebuild(rect);
    CanvasUpdateRegistry::get_instance()->PerformUpdate();
}

void CanvasUpdateFrame(benchmark::State& state)
{
    UIScene& scene = Scene();
    // Warms the pools, the queues' storage and the component lists.
    QueueAndUpdate(scene);
    QueueAndUpdate(scene);
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        QueueAndUpdate(scene);
    state.counters["managed bytes per frame"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * (kGraphicCount + kRectCount));
}
BENCHMARK(CanvasUpdateFrame);

// The calls the update makes, straight from the cached lists: the layout
// passes in their order, then each graphic's two phases and completion.
void SameCallsMadeDirectly(benchmark::State& state)
{
    UIScene& scene = Scene();
    Moxtar::Array<BenchLayoutItem*>& items = *scene.items;
    for (auto _ : state)
    {
        for (int i = 1; i < kRectCount; ++i)
            items[i]->CalculateLayoutInputHorizontal();
        scene.group->CalculateLayoutInputHorizontal();
        scene.group->SetLayoutHorizontal();
        for (int i = 1; i < kRectCount; ++i)
            items[i]->SetLayoutHorizontal();
        for (int i = 1; i < kRectCount; ++i)
            items[i]->CalculateLayoutInputVertical();
        scene.group->CalculateLayoutInputVertical();
        scene.group->SetLayoutVertical();
        for (int i = 1; i < kRectCount; ++i)
            items[i]->SetLayoutVertical();
        for (BenchGraphic* graphic : *scene.graphics)
            graphic->Rebuild(CanvasUpdate::PreRender);
        for (BenchGraphic* graphic : *scene.graphics)
            graphic->Rebuild(CanvasUpdate::LatePreRender);
        for (BenchGraphic* graphic : *scene.graphics)
            graphic->GraphicUpdateComplete();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kGraphicCount + kRectCount));
}
BENCHMARK(SameCallsMadeDirectly);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the same calls made directly",
                                   {{"CanvasUpdateFrame", "SameCallsMadeDirectly"}});
}
