#pragma once

// How move events leave a selectable control: not at all, along one axis or
// both by a search for the nearest control, or to the targets set per side.

#include <cstdint>

namespace OrvexEngine::UI
{
class Selectable;

struct Navigation
{
    // Horizontal and Vertical are bits; Automatic is both.
    enum class Mode : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Automatic = 3,
        Explicit = 4,
    };

    Mode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;

    Mode get_mode() const { return m_Mode; }
    void set_mode(Mode value) { m_Mode = value; }
    Selectable* get_selectOnUp() const { return m_SelectOnUp; }
    void set_selectOnUp(Selectable* value) { m_SelectOnUp = value; }
    Selectable* get_selectOnDown() const { return m_SelectOnDown; }
    void set_selectOnDown(Selectable* value) { m_SelectOnDown = value; }
    Selectable* get_selectOnLeft() const { return m_SelectOnLeft; }
    void set_selectOnLeft(Selectable* value) { m_SelectOnLeft = value; }
    Selectable* get_selectOnRight() const { return m_SelectOnRight; }
    void set_selectOnRight(Selectable* value) { m_SelectOnRight = value; }

    // Automatic, with no targets.
    static Navigation get_defaultNavigation()
    {
        return Navigation{Mode::Automatic, nullptr, nullptr, nullptr, nullptr};
    }
    // The mode, then each target as engine objects compare.
    bool Equals(const Navigation& other) const;
    // Whether the mode lets moves along the axis search automatically.
    bool SearchesAlong(Mode axis) const { return (int32_t(m_Mode) & int32_t(axis)) != 0; }
};
} // namespace OrvexEngine::UI
