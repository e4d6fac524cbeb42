/*
 * Lays out children in a grid of equally sized cells. The two Calculate methods turn the child
 * count and the constraint into total sizes, width first, because the number of rows may depend on
 * the final width. ArrangeCells then runs per axis: axis 0 only prepares anchors and sizes, and
 * axis 1 places the children along both axes, once both sides of the rectangle are known. A cell
 * and its spacing form one step, and the last cell of a line has no spacing after it.
 */
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/ComponentMenu.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

#include <climits>

namespace OrvexEngine::UI
{
namespace
{
using Grid = GridLayoutGroup;

const auto s_GridCorner =
    Moxtar::ClassBuilder<Grid::Corner>(kUIAssemblyName, kUINamespace, "Corner").DeclaredIn<GridLayoutGroup>();
const auto s_GridAxis =
    Moxtar::ClassBuilder<Grid::Axis>(kUIAssemblyName, kUINamespace, "Axis").DeclaredIn<GridLayoutGroup>();
const auto s_GridConstraint =
    Moxtar::ClassBuilder<Grid::Constraint>(kUIAssemblyName, kUINamespace, "Constraint").DeclaredIn<GridLayoutGroup>();
const auto s_GridLayoutGroup = Moxtar::ClassBuilder<Grid>(kUIAssemblyName, kUINamespace, "GridLayoutGroup")
                                   .Parent<LayoutGroup>()
                                   .Attribute<ComponentMenuAttribute>(&NewComponentMenu<"Layout/Grid Layout Group">)
                                   .Field("m_StartCorner", &Grid::m_StartCorner, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Field("m_StartAxis", &Grid::m_StartAxis, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Field("m_CellSize", &Grid::m_CellSize, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Field("m_Spacing", &Grid::m_Spacing, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Field("m_Constraint", &Grid::m_Constraint, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Field("m_ConstraintCount", &Grid::m_ConstraintCount, Moxtar::kFieldFamily)
                                   .FieldAttribute<SerializeField>()
                                   .Constructor<&Grid::_ctor>()
                                   .Method<&Grid::get_cellSize>("get_cellSize")
                                   .Method<&Grid::get_spacing>("get_spacing");

// ceil(count / k - 0.001): the cells along one axis when the other holds k.
int32_t CellsAcross(int32_t count, int32_t k)
{
    // The small subtraction keeps a rounding error from adding a line: 6 cells by 3 give
    // ceil(1.999) = 2, while 7 by 3 give ceil(2.332) = 3.
    return Mathf::CeilToInt(float(count) / float(k) - 0.001f);
}
} // namespace

void GridLayoutGroup::_ctor()
{
    LayoutGroup::_ctor();
    m_CellSize = Vector2{100.0f, 100.0f};
    m_ConstraintCount = 2;
}

void GridLayoutGroup::set_constraintCount(int32_t value)
{
    // At least 1, because the count is used as a divisor in CellsAcross.
    SetProperty(m_ConstraintCount, Mathf::Max(1, value));
}

int32_t GridLayoutGroup::CellsThatFit(int32_t axis, float size)
{
    const float cell = m_CellSize.get_Item(axis) + m_Spacing.get_Item(axis);
    // Cells that take up no room would fit without limit; returning here also avoids dividing by
    // zero or a negative step.
    if (cell <= 0.0f)
        return INT_MAX;
    RectOffset* padding = Moxtar::NotNull(m_Padding);
    const float combinedPadding = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
    // One spacing is added to the room because n cells have only n - 1 gaps: with no padding,
    // cells of 100 and spacing 10, a size of 320 gives 330 / 110 = 3. The 0.001 keeps an exact fit
    // from rounding down, and at least one cell is reported even if it overflows.
    return Mathf::Max(1, Mathf::FloorToInt((size - combinedPadding + m_Spacing.get_Item(axis) + 0.001f) / cell));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int32_t n = m_Children->get_Count();
    int32_t minColumns = 1;
    // Without a constraint the preferred shape is about square: 10 children ask for 4 columns,
    // while the minimum stays at 1.
    int32_t preferredColumns = Mathf::CeilToInt(Mathf::Sqrt(float(n)));
    if (m_Constraint == Constraint::FixedColumnCount)
        minColumns = preferredColumns = m_ConstraintCount;
    else if (m_Constraint == Constraint::FixedRowCount)
        minColumns = preferredColumns = CellsAcross(n, m_ConstraintCount);
    const float padding = float(Moxtar::NotNull(m_Padding)->get_horizontal());
    const float cell = m_CellSize.x + m_Spacing.x;
    // One spacing comes off for the last column: 4 columns of 100 with spacing 10 need 4 * 110 -
    // 10 = 430, plus padding.
    StoreTotals(padding + cell * float(minColumns) - m_Spacing.x,
                padding + cell * float(preferredColumns) - m_Spacing.x, -1.0f, 0);
}

// The width is final here: the horizontal placement ran before.
void GridLayoutGroup::CalculateLayoutInputVertical()
{
    const int32_t n = m_Children->get_Count();
    int32_t minRows;
    if (m_Constraint == Constraint::FixedColumnCount)
        minRows = CellsAcross(n, m_ConstraintCount);
    else if (m_Constraint == Constraint::FixedRowCount)
        minRows = m_ConstraintCount;
    else
        minRows = Mathf::CeilToInt(float(n) / float(CellsThatFit(0, get_rectTransform()->get_rect().get_width())));
    const float height =
        float(Moxtar::NotNull(m_Padding)->get_vertical()) + (m_CellSize.y + m_Spacing.y) * float(minRows) - m_Spacing.y;
    // Minimum and preferred height are the same, since the row count is already settled.
    StoreTotals(height, height, -1.0f, 1);
}

void GridLayoutGroup::ArrangeCells(int32_t axis)
{
    const int32_t n = m_Children->get_Count();
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* child = (*m_Children)[i];
            m_Tracker.Add(this, child, 0);
            // Vector2 up is (0, 1), the parent's top left corner. With both anchors on one point,
            // sizeDelta is the child's size itself.
            child->set_anchorMin(Vector2::get_up());
            child->set_anchorMax(Vector2::get_up());
            child->set_sizeDelta(m_CellSize);
        }
        // No positions yet: the row and column of a child can depend on the height, which is
        // settled only for the vertical pass.
        return;
    }

    const Vector2 size = get_rectTransform()->get_rect().get_size();
    int32_t countX, countY;
    if (m_Constraint == Constraint::FixedColumnCount)
    {
        countX = m_ConstraintCount;
        countY = CellsAcross(n, countX);
    }
    else if (m_Constraint == Constraint::FixedRowCount)
    {
        countY = m_ConstraintCount;
        countX = CellsAcross(n, countY);
    }
    else
    {
        countX = CellsThatFit(0, size.x);
        countY = CellsThatFit(1, size.y);
    }

    // The corner's value is read as two flags: odd values fill from the far side horizontally, and
    // values of 2 and up from the far side vertically.
    const int32_t cornerX = int32_t(m_StartCorner) % 2;
    const int32_t cornerY = int32_t(m_StartCorner) / 2;
    const bool alongRows = m_StartAxis == Axis::Horizontal;
    // A fixed count far above the children rounds the other count to 0;
    // the grid then holds one cell along its main axis.
    const int32_t perMain = Mathf::Max(1, alongRows ? countX : countY);
    const int32_t mainLines = Mathf::CeilToInt(float(n) / float(perMain));
    int32_t actualX, actualY;
    if (alongRows)
    {
        // Cuts the counts down to the cells in use, so that alignment works on the filled block.
        // With 5 children and room for 3 by 4 along rows, mainLines is 2 and the block is 3 by 2.
        actualX = Mathf::Clamp(countX, 1, n);
        actualY = Mathf::Clamp(countY, 1, mainLines);
    }
    else
    {
        actualY = Mathf::Clamp(countY, 1, n);
        actualX = Mathf::Clamp(countX, 1, mainLines);
    }

    const Vector2 required{float(actualX) * m_CellSize.x + float(actualX - 1) * m_Spacing.x,
                           float(actualY) * m_CellSize.y + float(actualY - 1) * m_Spacing.y};
    const Vector2 start{AlignedStartInset(0, required.x), AlignedStartInset(1, required.y)};
    for (int32_t i = 0; i < n; ++i)
    {
        // The remainder gives the place within a line and the quotient the line: along rows with 3
        // per line, child 4 lands in column 1 of row 1.
        int32_t column = alongRows ? i % perMain : i / perMain;
        int32_t row = alongRows ? i / perMain : i % perMain;
        if (cornerX == 1)
            column = actualX - 1 - column;
        if (cornerY == 1)
            row = actualY - 1 - row;
        RectTransform* child = (*m_Children)[i];
        PlaceChild(child, 0, start.x + (m_CellSize.x + m_Spacing.x) * float(column), m_CellSize.x);
        PlaceChild(child, 1, start.y + (m_CellSize.y + m_Spacing.y) * float(row), m_CellSize.y);
    }
}
} // namespace OrvexEngine::UI
