#pragma once

// The tint colours of a selectable control, one per state, with the
// multiplier and the fade time of the tint transition.

#include "Managed/OrvexEngine/Values/Color.h"

namespace OrvexEngine::UI
{
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;

    Color get_normalColor() const { return m_NormalColor; }
    void set_normalColor(Color value) { m_NormalColor = value; }
    Color get_highlightedColor() const { return m_HighlightedColor; }
    void set_highlightedColor(Color value) { m_HighlightedColor = value; }
    Color get_pressedColor() const { return m_PressedColor; }
    void set_pressedColor(Color value) { m_PressedColor = value; }
    Color get_disabledColor() const { return m_DisabledColor; }
    void set_disabledColor(Color value) { m_DisabledColor = value; }
    float get_colorMultiplier() const { return m_ColorMultiplier; }
    void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
    float get_fadeDuration() const { return m_FadeDuration; }
    void set_fadeDuration(float value) { m_FadeDuration = value; }

    static ColorBlock get_defaultColorBlock();
    // Member by member, each with its own equality (two NaN floats are equal).
    bool Equals(const ColorBlock& other) const;
};
} // namespace OrvexEngine::UI
