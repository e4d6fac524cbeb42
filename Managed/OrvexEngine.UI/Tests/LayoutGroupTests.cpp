// Layout groups, the grid, the layout element and the fitters, run through
// the layout rebuilder as a frame runs them.
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuilder.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Tests/UITestScripts.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"

#include <utility>
#include <vector>

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::TextAnchor;
using OrvexEngine::Vector2;
using namespace OrvexEngine::UI;

// Where a placed child sits inside its parent: insets from the left and top
// edges and its size.
struct Placement
{
    float left;
    float top;
    float width;
    float height;
};

using Pair = std::pair<float, float>;

// A pair compares both numbers exactly and prints them on failure, so one EXPECT_EQ covers a whole
// vector.
Pair XY(Vector2 v)
{
    return {v.x, v.y};
}

// Holds only while both anchors sit at the parent's upper left corner, where the layout groups put
// them: there sizeDelta is the size itself and anchoredPosition runs from that corner to the
// pivot.
Placement PlacementOf(RectTransform* child)
{
    const Vector2 position = child->get_anchoredPosition();
    const Vector2 size = child->get_sizeDelta();
    const Vector2 pivot = child->get_pivot();
    // The y axis points up, so a child below the top edge has a negative y, and the part of the
    // child above its pivot is taken off. With height 50, pivot 0.5 and y -50, the top inset is 50
    // - 25 = 25.
    return {position.x - size.x * pivot.x, -position.y - (1.0f - pivot.y) * size.y, size.x, size.y};
}

class LayoutGroups : public UITest
{
protected:
    template<class T>
    static T* Add(RectTransform* rect)
    {
        return rect->get_gameObject()->AddComponent<T>();
    }

    // A root rect of the given size.
    RectTransform* MakeSizedRect(const char* name, Vector2 size)
    {
        RectTransform* rect = MakeRect(name);
        rect->set_sizeDelta(size);
        return rect;
    }

    // Children of min 20, preferred 50 and flexible 0 on both axes.
    std::vector<RectTransform*> AddSizedChildren(RectTransform* parent, int count)
    {
        std::vector<RectTransform*> children;
        for (int i = 0; i < count; ++i)
        {
            RectTransform* child = MakeRect("Child", parent);
            SizedElement* element = Add<SizedElement>(child);
            element->minWidth = element->minHeight = 20;
            element->preferredWidth = element->preferredHeight = 50;
            element->flexibleWidth = element->flexibleHeight = 0;
            children.push_back(child);
        }
        return children;
    }

    template<class Group>
    Group* AddPaddedGroup(RectTransform* rect)
    {
        auto* group = Add<Group>(rect);
        // The padding object is edited in place rather than passed to set_padding, so the tests
        // that use this helper rebuild explicitly before they read any size.
        OrvexEngine::RectOffset* padding = group->get_padding();
        padding->set_left(10);
        padding->set_right(10);
        padding->set_top(10);
        padding->set_bottom(10);
        group->set_spacing(5);
        group->set_childAlignment(TextAnchor::MiddleCenter);
        return group;
    }
};

struct StackCase
{
    const char* name;
    bool vertical;
    float length; // along the stacking axis
    // Forcing expansion raises each child's flexible size from 0 to 1 on that axis, which is why
    // the flexible total becomes 3 for three children.
    bool forceAlong;
    bool forceAcross;
    // Insets from the left, or from the top when vertical. At length 300 the children, spacing and
    // padding want 180; centring puts half of the spare 120 in front, so the first starts at 10 +
    // 60 = 70 and the others follow in steps of 50 + 5.
    float starts[3];
    // Expected length of each child. When forced, the spare 120 is split three ways: 50 + 40 = 90.
    // A length of 135 lies halfway between the minimum 90 and the preferred 180, so each child
    // gets 20 + 0.5 * 30 = 35.
    float size;
    float acrossInset;
    float acrossSize;
};

// Across every case the group is 100 thick with padding 10: a forced axis
// fills the 80 inside, otherwise the preferred 50 is centred at 10 + 15.
const StackCase kStackCases[] = {
    {"preferred sizes, centred", false, 300, false, false, {70, 125, 180}, 50, 25, 50},
    {"room shared by forced flexibles", false, 300, true, true, {10, 105, 200}, 90, 10, 80},
    {"between the minimum and preferred totals", false, 135, false, false, {10, 50, 90}, 35, 25, 50},
    {"stacked top down", true, 300, false, true, {70, 125, 180}, 50, 10, 80},
};

TEST_F(LayoutGroups, StackingGroupsPlaceTheirChildrenAsTheirTotalsAndTheRoomAllow)
{
    for (const StackCase& c : kStackCases)
    {
        SCOPED_TRACE(c.name);
        // Axis 0 is x and 1 is y, for the vector's items as well as for the group's totals, so 1 -
        // along names the other axis.
        const int along = c.vertical ? 1 : 0;
        Vector2 size{100, 100};
        size.set_Item(along, c.length);
        RectTransform* rect = MakeSizedRect("Group", size);
        // The cast gives both branches of the conditional a common type; two unrelated derived
        // pointers would not compile.
        HorizontalOrVerticalLayoutGroup* group =
            c.vertical ? static_cast<HorizontalOrVerticalLayoutGroup*>(AddPaddedGroup<VerticalLayoutGroup>(rect))
                       : AddPaddedGroup<HorizontalLayoutGroup>(rect);
        // The cases speak of along and across, the group of width and height, so the two flags
        // trade places for a vertical group.
        group->set_childForceExpandWidth(c.vertical ? c.forceAcross : c.forceAlong);
        group->set_childForceExpandHeight(c.vertical ? c.forceAlong : c.forceAcross);
        const std::vector<RectTransform*> children = AddSizedChildren(rect, 3);

        LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
        // Padding 20, three children and two gaps of 5: 20 + 3 * 20 + 10 = 90 at least, and 20 + 3
        // * 50 + 10 = 180 preferred.
        EXPECT_EQ(group->TotalMinSize(along), 90.0f);
        EXPECT_EQ(group->TotalPreferredSize(along), 180.0f);
        EXPECT_EQ(group->TotalFlexibleSize(along), c.forceAlong ? 3.0f : 0.0f);
        EXPECT_EQ(group->TotalPreferredSize(1 - along), 70.0f) << "the thickest child plus padding";
        for (int i = 0; i < 3; ++i)
        {
            const Placement p = PlacementOf(children[size_t(i)]);
            EXPECT_FLOAT_EQ(c.vertical ? p.top : p.left, c.starts[i]) << "child " << i;
            EXPECT_FLOAT_EQ(c.vertical ? p.height : p.width, c.size);
            EXPECT_FLOAT_EQ(c.vertical ? p.left : p.top, c.acrossInset);
            EXPECT_FLOAT_EQ(c.vertical ? p.width : p.height, c.acrossSize);
        }
    }
}

TEST_F(LayoutGroups, OnlyActiveChildrenThatDoNotIgnoreLayoutTakePart)
{
    RectTransform* rect = MakeSizedRect("Group", {300, 100});
    HorizontalLayoutGroup* group = AddPaddedGroup<HorizontalLayoutGroup>(rect);
    LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    EXPECT_EQ(group->get_preferredWidth(), 20.0f) << "an empty group reports its padding";
    EXPECT_EQ(group->get_minHeight(), 20.0f);
    EXPECT_EQ(group->get_flexibleWidth(), 0.0f);

    const std::vector<RectTransform*> children = AddSizedChildren(rect, 4);
    // An ignorer counts though it is disabled.
    LayoutElement* ignorer = Add<LayoutElement>(children[1]);
    ignorer->set_ignoreLayout(true);
    ignorer->set_enabled(false);
    children[2]->get_gameObject()->SetActive(false);
    // One ignorer that takes part is enough.
    Add<LayoutElement>(children[3]);
    Add<LayoutElement>(children[3])->set_ignoreLayout(true);

    LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    // An assertion that stops the test, since the reads below index both entries. Child 1 is left
    // out by its ignorer and child 2 by being inactive, while child 3 stays because one of its two
    // layout elements does not ignore layout.
    ASSERT_EQ(group->get_rectChildren()->get_Count(), 2);
    EXPECT_EQ(group->get_rectChildren()->get_Item(0), children[0]);
    EXPECT_EQ(group->get_rectChildren()->get_Item(1), children[3]);
    EXPECT_EQ(group->get_minWidth(), 20.0f + 20 + 5 + 20) << "one spacing between two children";
}

TEST_F(LayoutGroups, SettingsMarkTheLayoutOnlyWhenTheyChange)
{
    RectTransform* rect = MakeSizedRect("Group", {300, 100});
    HorizontalLayoutGroup* group = Add<HorizontalLayoutGroup>(rect);
    auto* queue = CanvasUpdateRegistry::get_instance()->m_LayoutRebuildQueue;
    ASSERT_EQ(queue->get_Count(), 1) << "enabling marks the group";
    queue->Clear();
    // These three calls pass what the group already holds: the default spacing, the default
    // alignment and its own padding object. The queue must stay empty, so a setter that marked
    // without comparing would fail here.
    group->set_spacing(0);
    group->set_childAlignment(TextAnchor::UpperLeft);
    group->set_padding(group->get_padding());
    EXPECT_EQ(queue->get_Count(), 0);
    group->set_spacing(4);
    EXPECT_EQ(queue->get_Count(), 1);
    queue->Clear();
    // A root group's size change lays it out again; a nested one's does not.
    rect->set_sizeDelta({200, 100});
    EXPECT_EQ(queue->get_Count(), 1);

    // Disabling a layout element changes the sizes its rect reports.
    RectTransform* child = MakeRect("Child", rect);
    LayoutElement* element = Add<LayoutElement>(child);
    // Drops whatever adding the child and its element queued, so that the count below comes from
    // the disabling alone.
    queue->Clear();
    element->set_enabled(false);
    EXPECT_EQ(queue->get_Count(), 1);
}

class GridLayout : public LayoutGroups
{
protected:
    // Appends the cells in child order, so cells[i] is the grid's child i. They carry no layout
    // elements; the grid imposes its own cell size, 100 by 100 unless a test changes it.
    GridLayoutGroup* MakeGrid(Vector2 size, int children, std::vector<RectTransform*>& cells)
    {
        RectTransform* rect = MakeSizedRect("Grid", size);
        m_Grid = Add<GridLayoutGroup>(rect);
        for (int i = 0; i < children; ++i)
            cells.push_back(MakeRect("Cell", rect));
        return m_Grid;
    }

    // Needs MakeGrid first, as m_Grid is null until then. Tests call it again after changing
    // settings, since they read sizes and positions straight away.
    void Lay() { LayoutRebuilder::ForceRebuildLayoutImmediate(m_Grid->get_rectTransform()); }

    GridLayoutGroup* m_Grid = nullptr;
};

TEST_F(GridLayout, AFlexibleGridFillsRowsAsTheWidthAllows)
{
    std::vector<RectTransform*> cells;
    GridLayoutGroup* grid = MakeGrid({210, 400}, 5, cells);
    grid->set_spacing({10, 10});
    Lay();
    EXPECT_EQ(grid->get_minWidth(), 100.0f);
    // The preferred width aims at a roughly square grid whatever the actual width is: 3 * 100 + 2
    // * 10 = 320, though the rect is 210 wide. The minimum above is a single column.
    EXPECT_EQ(grid->get_preferredWidth(), 320.0f) << "ceil(sqrt 5) = 3 columns";
    // Columns that fit are counted with one extra spacing, as the last column has none after it:
    // (210 + 10) / (100 + 10) = 2. Three rows then take 3 * 100 + 2 * 10 = 320.
    EXPECT_EQ(grid->get_minHeight(), 320.0f) << "2 columns in 210 make 3 rows";
    EXPECT_EQ(grid->get_flexibleWidth(), -1.0f);
    EXPECT_EQ(grid->get_flexibleHeight(), -1.0f);
    // Child 4 in two columns falls in column 0 of row 2, so its top is 2 * (100 + 10) = 220.
    const Placement last = PlacementOf(cells[4]);
    EXPECT_FLOAT_EQ(last.left, 0);
    EXPECT_FLOAT_EQ(last.top, 220);
    EXPECT_FLOAT_EQ(PlacementOf(cells[1]).left, 110);
    EXPECT_EQ(XY(cells[1]->get_sizeDelta()), (Pair{100, 100}));
    // The group moves the anchors to the upper left corner, which PlacementOf relies on.
    EXPECT_EQ(XY(cells[1]->get_anchorMin()), (Pair{0, 1}));

    // Cells that take no width fit without limit: one row.
    grid->set_cellSize({0, 100});
    // The horizontal spacing has to be 0 too: the step from one column to the next is then 0, and
    // no number of columns can be found by dividing by it.
    grid->set_spacing({0, 10});
    Lay();
    EXPECT_EQ(grid->get_minHeight(), 100.0f);
    EXPECT_FLOAT_EQ(PlacementOf(cells[4]).top, 0);
}

TEST_F(GridLayout, AnEmptyFlexibleGridWantsOneCellAtLeastAndNoMoreThanItsPadding)
{
    std::vector<RectTransform*> cells;
    GridLayoutGroup* grid = MakeGrid({210, 400}, 0, cells);
    grid->set_spacing({10, 10});
    OrvexEngine::RectOffset* padding = grid->get_padding();
    padding->set_left(5);
    padding->set_right(5);
    padding->set_top(3);
    padding->set_bottom(3);
    Lay();
    // Each size is the padding plus count * (cell + spacing) less one spacing. The minimum width
    // counts one column even without children: 10 + 110 - 10 = 110.
    EXPECT_EQ(grid->get_minWidth(), 110.0f);
    EXPECT_EQ(grid->get_preferredWidth(), 0.0f) << "the padding less one spacing";
    // Without children there are no rows, yet the one spacing is still taken off: 6 + 0 - 10 = -4.
    // Callers can therefore see a negative size.
    EXPECT_EQ(grid->get_minHeight(), -4.0f);
    EXPECT_EQ(grid->get_preferredHeight(), -4.0f);
}

TEST_F(GridLayout, FixedCountsAndStartCornersDecideEachCell)
{
    std::vector<RectTransform*> cells;
    GridLayoutGroup* grid = MakeGrid({300, 200}, 4, cells);
    grid->set_constraint(GridLayoutGroup::Constraint::FixedColumnCount);
    grid->set_constraintCount(0);
    // A count below 1 is raised to 1, so the grid never divides its children by zero columns or
    // rows.
    EXPECT_EQ(grid->get_constraintCount(), 1);
    grid->set_constraintCount(3);
    grid->set_startCorner(GridLayoutGroup::Corner::LowerRight);
    Lay();
    EXPECT_EQ(grid->get_minWidth(), 300.0f);
    EXPECT_EQ(grid->get_minHeight(), 200.0f);
    // The start corner mirrors the cell index on both axes. Child 0, at column 0 and row 0 of a 3
    // by 2 grid, moves to column 2 and row 1, which is 200 from the left and 100 from the top.
    EXPECT_FLOAT_EQ(PlacementOf(cells[0]).left, 200);
    EXPECT_FLOAT_EQ(PlacementOf(cells[0]).top, 100) << "child 0 in the lower right";
    EXPECT_FLOAT_EQ(PlacementOf(cells[3]).left, 200);
    EXPECT_FLOAT_EQ(PlacementOf(cells[3]).top, 0) << "child 3 in the upper right";

    // Filling columns first, two rows of a fixed count.
    grid->set_startCorner(GridLayoutGroup::Corner::UpperLeft);
    grid->set_startAxis(GridLayoutGroup::Axis::Vertical);
    grid->set_constraint(GridLayoutGroup::Constraint::FixedRowCount);
    grid->set_constraintCount(2);
    Lay();
    EXPECT_EQ(grid->get_minWidth(), 200.0f);
    // With a vertical start axis child 1 goes below child 0, and child 2 opens the second column.
    EXPECT_FLOAT_EQ(PlacementOf(cells[1]).top, 100);
    EXPECT_FLOAT_EQ(PlacementOf(cells[2]).left, 100);

    // A row count far above the children leaves no column along the main
    // axis: one is used, and the cells stack in it.
    grid->set_startAxis(GridLayoutGroup::Axis::Horizontal);
    grid->set_constraintCount(5000);
    Lay();
    EXPECT_FLOAT_EQ(PlacementOf(cells[3]).left, 0);
    // One cell per row puts child 3 at 3 * 100 = 300, past the grid's height of 200: cells are not
    // held inside the rect.
    EXPECT_FLOAT_EQ(PlacementOf(cells[3]).top, 300);
}

class LayoutFitting : public LayoutGroups
{
};

// A text stand-in: its preferred height is what 6000 square units need at
// the width it was given.
class WrappingBlock : public OrvexEngine::MoxtarBehaviour, public ILayoutElement
{
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0; }
    float get_preferredWidth() override { return 200; }
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return 0; }
    float get_preferredHeight() override
    {
        // Measured from the current rect at each call, so the answer is right only once the width
        // has been set: 600 at width 10, but 30 at width 200.
        return 6000.0f / Moxtar::As<RectTransform>(get_transform())->get_rect().get_width();
    }
    float get_flexibleHeight() override { return -1; }
    int32_t get_layoutPriority() override { return 0; }
};

const auto s_WrappingBlock = Moxtar::ClassBuilder<WrappingBlock>(kTestImage, kTestNamespace, "WrappingBlock")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Implements<ILayoutElement>();

TEST_F(LayoutFitting, AspectFittersFitIntoOrCoverTheirParent)
{
    RectTransform* parent = MakeSizedRect("Parent", {400, 300});
    RectTransform* rect = MakeRect("Fitted", parent);
    AspectRatioFitter* fitter = Add<AspectRatioFitter>(rect);
    fitter->set_aspectRatio(2);
    // The setters apply the ratio at once; no rebuild runs in this test. Height 300 would need
    // width 600, more than the parent's 400, so the width leads and the height is 400 / 2 = 200.
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::FitInParent);
    // The fitted rect is anchored across its parent, so sizeDelta is the difference from the
    // parent's size: 400 - 400 and 200 - 300.
    EXPECT_EQ(XY(rect->get_sizeDelta()), (Pair{0, -100}));
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{400, 200}));
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::EnvelopeParent);
    // Covering takes the larger fit: width 400 would give a height of just 200, so height 300
    // leads and the width is 300 * 2 = 600.
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{600, 300}));
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::WidthControlsHeight);
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{600, 300}));
    fitter->set_aspectRatio(4);
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{600, 150}));
    // Its own size change applies the ratio again.
    rect->SetSizeWithCurrentAnchors(0, 800);
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{800, 200}));

    // No ratio of 0 or less: the rect stays as it is.
    fitter->set_aspectRatio(0);
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::FitInParent);
    fitter->set_aspectRatio(-1);
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{800, 200}));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(LayoutFitting, ALayoutElementOverridesTheSizesOfItsRect)
{
    RectTransform* rect = MakeRect("Element");
    SizedElement* image = Add<SizedElement>(rect);
    image->SetAll(-1);
    image->preferredWidth = 120;
    LayoutElement* element = Add<LayoutElement>(rect);
    EXPECT_EQ(LayoutUtility::GetPreferredWidth(rect), 120.0f) << "no opinion by default";
    element->set_preferredWidth(50);
    // The smaller 50 beats 120, so the layout element ranks above the sized one; at equal priority
    // the larger value would win.
    EXPECT_EQ(LayoutUtility::GetPreferredWidth(rect), 50.0f);
    // Both components answer -1 here, and a property without any opinion comes out as 0, not -1.
    EXPECT_EQ(LayoutUtility::GetFlexibleWidth(rect), 0.0f);
}

TEST_F(LayoutFitting, AContentSizeFitterSizesTheVerticalForTheWidthItGaveFirst)
{
    RectTransform* rect = MakeSizedRect("Fitted", {10, 10});
    Add<WrappingBlock>(rect);
    ContentSizeFitter* fitter = Add<ContentSizeFitter>(rect);
    fitter->set_horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->set_verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    OrvexEngine::Canvas::SendWillRenderCanvases();
    // The width is set to 200 before the height is asked for, giving 6000 / 200 = 30. Measured at
    // the starting width of 10, the height would be 600.
    EXPECT_EQ(XY(rect->get_rect().get_size()), (Pair{200, 30}));

    fitter->set_horizontalFit(ContentSizeFitter::FitMode::MinSize);
    OrvexEngine::Canvas::SendWillRenderCanvases();
    // The height is not compared, because the block's 6000 divided by a width of 0 is not finite.
    EXPECT_EQ(rect->get_rect().get_width(), 0.0f);

    // Without layout elements the fitted size is 0.
    RectTransform* bare = MakeSizedRect("Bare", {10, 10});
    Add<ContentSizeFitter>(bare)->set_verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    LayoutRebuilder::ForceRebuildLayoutImmediate(bare);
    // The horizontal fit was left at its default, which does not touch the width, so the 10 stays.
    EXPECT_EQ(XY(bare->get_rect().get_size()), (Pair{10, 0}));
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
