#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <string_view>

class Font;
struct CachedTextMesh;
struct TextMeshSettings;

namespace TextRendering
{
// What the rest of the engine asks of the text module, reached with
// GetTextRenderingModule (null while the module is absent): the cached text
// meshes that the immediate-mode GUI draws and measures, and the width fit.
class ITextRendering
{
public:
    // The font's default font stands in for null; null only without any font.
    virtual CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font,
                                              const TextMeshSettings& settings) = 0;
    virtual Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point) = 0;
    virtual void ClearTextMeshCache() = 0;
    // How many leading characters fit the width; -1 when one has no glyph.
    virtual int CountCharactersFittingWidth(Font& font, std::u16string_view text, int size, int style, float width) = 0;

protected:
    ~ITextRendering() = default;
};
} // namespace TextRendering
