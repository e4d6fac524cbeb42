#pragma once

// The sprites a selectable control swaps in for its highlighted, pressed and
// disabled states; the normal state shows the image's own sprite.

namespace OrvexEngine
{
class Sprite;
}

namespace OrvexEngine::UI
{
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;

    Sprite* get_highlightedSprite() const { return m_HighlightedSprite; }
    void set_highlightedSprite(Sprite* value) { m_HighlightedSprite = value; }
    Sprite* get_pressedSprite() const { return m_PressedSprite; }
    void set_pressedSprite(Sprite* value) { m_PressedSprite = value; }
    Sprite* get_disabledSprite() const { return m_DisabledSprite; }
    void set_disabledSprite(Sprite* value) { m_DisabledSprite = value; }

    // Sprite by sprite, as engine objects compare.
    bool Equals(const SpriteState& other) const;
};
} // namespace OrvexEngine::UI
