#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Strings/UTF16String.h"

#include <string_view>

class Font;
class Mesh;

// What a cached text is laid out with.
struct TextMeshSettings
{
    // 0 to 8 (row = anchor / 3: upper, middle, lower; column = anchor % 3);
    // 9 in a request matches any anchor.
    int anchor = 0;
    // 0 left, 1 centre, 2 right; 3 in a request takes the anchor's column.
    int alignment = 0;
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 color{255, 255, 255, 255};
    // 0 is the font's own size; at most 500.
    int sizeOverride = 0;
    // 0 or less: no wrapping.
    float wrapWidth = 0.0f;
    // Tab stops in space widths.
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float sizeScale = 1.0f;
    int styleOverride = 0;
};

// One laid-out text: its mesh in layout coordinates (y down from the top of
// the first line) and its cursor positions. Each entry is one block under
// the label Font.
struct CachedTextMesh
{
    PPtr<Mesh> mesh;
    // Instance ID of the font.
    int font = 0;
    Rectf bounds;
    TextMeshSettings settings;
    // The entry's own copy of the text.
    UTF16String text;
    // One per character position plus one, y down.
    dynamic_array<Vector2f> cursorPositions{kMemFont};
    int lastUsed = 0;

    // Lays the entry out and fills its mesh.
    void Build();
    Mesh* GetMesh() const;
    std::u16string_view GetText() const
    {
        return std::u16string_view(reinterpret_cast<const char16_t*>(text.GetText()), size_t(text.GetLength()));
    }
};

// The cached mesh of the text in the font (the default font when null), made
// on a miss; null only when there is no font at all.
CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, const TextMeshSettings& settings);
// The cursor position of a character index placed in the rectangle.
Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index);
// The character index at a point, the entry placed in the rectangle.
int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point);
// Drops the entries unused for more than 5 frames; the text module's
// per-frame hook.
void CollectUnusedTextMeshes();
void ClearTextMeshCache();
// The number of entries, for tests and diagnostics.
size_t GetTextMeshCacheSize();
// The built-in "Arial.ttf", looked up on first need; null when missing.
Font* GetDefaultFont();
