// The layout of a 20 x 25 grid of 100-unit cells inside a vertical group:
// the rebuilder's four passes over the group, the grid and its 500 cells,
// against computing the same 500 cell rects in a plain loop, and against
// writing those rects into the cells' transforms directly.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/UIBenchmarkSupport.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using namespace OrvexEngine::UI;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;

// The columns take 2 * 10 + 20 * 100 + 19 * 10 = 2210 units across and the rows 2 * 10 + 25 * 100
// + 24 * 10 = 2760 down, so the whole grid fits inside the 2400 x 3000 group.
constexpr int kColumns = 20;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;
// The scene never passes this size to the grid, so it has to equal the cell size a new
// GridLayoutGroup starts with. The check after the timed layout fails if the two drift apart.
constexpr float kCell = 100.0f;
constexpr float kSpacing = 10.0f;
constexpr int kPadding = 10;

// Offsets run from the parent's upper left corner, with top growing downwards, unlike anchored
// positions, whose y grows upwards.
struct CellRect
{
    float left;
    float top;
    float width;
    float height;
};

struct GridScene
{
    RectTransform* group;
    Moxtar::Array<RectTransform*>* cells;
};

// Goes from the native object to its script-side transform, creating the script object if the
// transform has none yet.
RectTransform* ScriptRect(::GameObject* object)
{
    return Moxtar::As<RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
}

RectTransform* MakeChild(const char* name, RectTransform* parent)
{
    ::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
    // Parenting happens between native transforms, so the script parent is first turned back into
    // the native object it wraps.
    object->GetTransform()->SetParent(static_cast<::Transform*>(parent->GetCachedPtr()), 0);
    return ScriptRect(object);
}

GridScene& Scene()
{
    // The initializer runs once, on the first call, so whichever benchmark comes first starts the
    // script engine and builds the scene, and the other reuses the same cells.
    static GridScene scene = [] {
        UIBenchmarks::StartUIScriptEngine("UILayoutBench.dll");
        RectTransform* group = ScriptRect(CreateGameObject("Group", "RectTransform", nullptr));
        group->set_sizeDelta({2400, 3000});
        auto* vertical = group->get_gameObject()->AddComponent<VerticalLayoutGroup>();
        vertical->set_childForceExpandHeight(false);
        RectTransform* gridRect = MakeChild("Grid", group);
        auto* grid = gridRect->get_gameObject()->AddComponent<GridLayoutGroup>();
        // A fixed column count keeps 20 cells to a row whatever width the group gives the grid,
        // which is what the plain loop's modulo assumes.
        grid->set_constraint(GridLayoutGroup::Constraint::FixedColumnCount);
        grid->set_constraintCount(kColumns);
        grid->set_spacing({kSpacing, kSpacing});
        OrvexEngine::RectOffset* padding = grid->get_padding();
        padding->set_left(kPadding);
        padding->set_right(kPadding);
        padding->set_top(kPadding);
        padding->set_bottom(kPadding);
        GridScene made{group, Moxtar::Array<RectTransform*>::New(kCells)};
        for (RectTransform*& cell : *made.cells)
            cell = MakeChild("Cell", gridRect);
        // The handle is never released, so the array, and through it the cells, stays reachable
        // for the rest of the process.
        Moxtar::NewStrongHandle(made.cells);
        return made;
    }();
    return scene;
}

// The rects the grid gives its cells, row by row from the upper left.
void ComputeCellRects(std::vector<CellRect>& rects)
{
    for (int i = 0; i < kCells; ++i)
    {
        // The last cell, i = 499, is in column 19 and row 24, so its left is 10 + 110 * 19 = 2100
        // and its top 10 + 110 * 24 = 2650.
        const int column = i % kColumns, row = i / kColumns;
        rects[size_t(i)] = {kPadding + (kCell + kSpacing) * float(column), kPadding + (kCell + kSpacing) * float(row),
                            kCell, kCell};
    }
}

void GridLayoutInVerticalGroup(benchmark::State& state)
{
    GridScene& scene = Scene();
    // One untimed rebuild first, so that work done only on the first pass over the scene stays out
    // of the measurement.
    LayoutRebuilder::ForceRebuildLayoutImmediate(scene.group);
    for (auto _ : state)
        LayoutRebuilder::ForceRebuildLayoutImmediate(scene.group);
    // The layout gives what the plain loop computes.
    std::vector<CellRect> expected(kCells);
    ComputeCellRects(expected);
    RectTransform* last = (*scene.cells)[kCells - 1];
    const Vector2 position = last->get_anchoredPosition();
    // The anchored position is taken as the cell's centre, so half a cell comes off each axis and
    // y changes sign: (2150, -2700) gives 2100 and 2650. Exact comparison works because these are
    // small whole numbers, which float holds without rounding.
    if (position.x - kCell * 0.5f != expected.back().left || -position.y - kCell * 0.5f != expected.back().top)
        state.SkipWithError("the grid placed its last cell elsewhere");
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(GridLayoutInVerticalGroup);

void SameRectsInAPlainLoop(benchmark::State& state)
{
    std::vector<CellRect> rects(kCells);
    for (auto _ : state)
    {
        ComputeCellRects(rects);
        // The results are never read, so without these two calls the compiler could drop the
        // stores and time an empty loop.
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(SameRectsInAPlainLoop);

void SameRectsWrittenToTheCells(benchmark::State& state)
{
    GridScene& scene = Scene();
    std::vector<CellRect> rects(kCells);
    constexpr int32_t kLeftEdge = 0, kTopEdge = 2;
    for (auto _ : state)
    {
        ComputeCellRects(rects);
        for (int i = 0; i < kCells; ++i)
        {
            RectTransform* cell = (*scene.cells)[i];
            // Each call places one axis, so a cell takes two: left and width, then top and height.
            cell->SetInsetAndSizeFromParentEdge(kLeftEdge, rects[size_t(i)].left, rects[size_t(i)].width);
            cell->SetInsetAndSizeFromParentEdge(kTopEdge, rects[size_t(i)].top, rects[size_t(i)].height);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(SameRectsWrittenToTheCells);
} // namespace

int main(int argc, char** argv)
{
    // BENCHMARK registers a function under its own name, so renaming one of the functions means
    // changing these strings too.
    return RunBenchmarksWithRatios(argc, argv, "Grid layout relative to its rects computed and written directly",
                                   {{"GridLayoutInVerticalGroup", "SameRectsInAPlainLoop"},
                                    {"GridLayoutInVerticalGroup", "SameRectsWrittenToTheCells"}});
}
