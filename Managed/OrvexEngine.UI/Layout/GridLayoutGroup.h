#pragma once

// A layout group that gives every child the same cell and fills the cells
// row by row or column by column from a chosen corner.

#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"

namespace OrvexEngine::UI
{
class GridLayoutGroup : public LayoutGroup
{
public:
    enum class Corner : int32_t
    {
        UpperLeft = 0,
        UpperRight = 1,
        LowerLeft = 2,
        LowerRight = 3,
    };
    // Which way the cells fill first.
    enum class Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };
    enum class Constraint : int32_t
    {
        Flexible = 0,
        FixedColumnCount = 1,
        FixedRowCount = 2,
    };

    void _ctor();

    Corner get_startCorner() { return m_StartCorner; }
    void set_startCorner(Corner value) { SetProperty(m_StartCorner, value); }
    Axis get_startAxis() { return m_StartAxis; }
    void set_startAxis(Axis value) { SetProperty(m_StartAxis, value); }
    Vector2 get_cellSize() { return m_CellSize; }
    void set_cellSize(Vector2 value) { SetProperty(m_CellSize, value); }
    Vector2 get_spacing() { return m_Spacing; }
    void set_spacing(Vector2 value) { SetProperty(m_Spacing, value); }
    Constraint get_constraint() { return m_Constraint; }
    void set_constraint(Constraint value) { SetProperty(m_Constraint, value); }
    int32_t get_constraintCount() { return m_ConstraintCount; }
    // At least 1.
    void set_constraintCount(int32_t value);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { ArrangeCells(0); }
    void SetLayoutVertical() override { ArrangeCells(1); }

    // Axis 0 gives every child the cell size; axis 1 places all of them.
    void ArrangeCells(int32_t axis);

    Corner m_StartCorner;
    Axis m_StartAxis;
    Vector2 m_CellSize;
    Vector2 m_Spacing;
    Constraint m_Constraint;
    int32_t m_ConstraintCount;

private:
    // How many cells fit along the axis of a flexible grid, at least 1;
    // without room taken per cell, as many as there can be.
    int32_t CellsThatFit(int32_t axis, float size);
};
} // namespace OrvexEngine::UI
