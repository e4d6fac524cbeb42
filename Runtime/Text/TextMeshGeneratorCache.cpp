/*
 * Caches laid-out texts as meshes, so that a repeated request gets its earlier entry back instead
 * of a new layout. GetCachedTextMesh normalises the request, scans the shared list and, on a miss,
 * fills a new entry and calls Build, which runs the generator and copies its results into the mesh
 * and the cursor list. The two cursor functions only read such an entry, shifting between its
 * layout coordinates and a rectangle. Each request stamps its entry with the current frame, and
 * CollectUnusedTextMeshes drops entries by the age of that stamp.
 */
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Text/CachedTextOffset.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLog.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Entries unused for more frames than this are dropped.
constexpr int kUnusedFrames = 5;
// Valid only in requests: a new entry stores anchor 0 in its place.
constexpr int kAnyAnchor = 9;
constexpr int kAlignmentFromAnchor = 3;
// Hide flags of the meshes the cache makes for itself.
constexpr int kCacheMeshHideFlags = 61;

// The cached entries in creation order: made empty at start-up under the
// text module's label and destroyed at shut-down.
struct TextMeshGeneratorCache
{
    dynamic_array<CachedTextMesh*> entries{kMemFont};
};
LazyGlobalObject<TextMeshGeneratorCache> gTextMeshGeneratorCache(kMemFont, kCreateAtStartup, "TextRendering",
                                                                 "TextMeshGeneratorCache");

dynamic_array<CachedTextMesh*>& CachedEntries()
{
    return gTextMeshGeneratorCache.Get().entries;
}

PPtr<Font> gDefaultFont;

// The settings in s must already be normalised as GetCachedTextMesh does it, because the
// comparison is exact. A request for any anchor skips the alignment test as well, so it can return
// an entry laid out with another alignment.
bool Matches(const CachedTextMesh& entry, std::u16string_view text, int font, const TextMeshSettings& s)
{
    const TextMeshSettings& e = entry.settings;
    return entry.font == font && (s.anchor == kAnyAnchor || (e.anchor == s.anchor && e.alignment == s.alignment)) &&
           e.wrapWidth == s.wrapWidth && e.tabSize == s.tabSize && e.lineSpacing == s.lineSpacing &&
           entry.GetText() == text && e.sizeOverride == s.sizeOverride && e.sizeScale == s.sizeScale &&
           e.styleOverride == s.styleOverride && e.richText == s.richText && e.pixelCorrect == s.pixelCorrect &&
           e.color == s.color;
}

// Frees the mesh and the entry but leaves the pointer in the list, so the caller has to remove it
// from there.
void DestroyEntry(CachedTextMesh* entry)
{
    // The mesh may be gone already: unloading every object destroys it first.
    if (Object* mesh = FindLiveObject(entry->mesh.GetInstanceID()))
        DeleteObjectAndForgetPersistent(mesh);
    DeleteWithLabel(entry, kMemFont);
}

// The class is checked before the cast, so an ID that leads to no object or to one that is not a
// font gives null.
Font* ResolveFont(int instanceID)
{
    Object* object = PPtrToObject(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Font) ? static_cast<Font*>(object)
                                                                                   : nullptr;
}
} // namespace

// The remembered font is resolved again on each call, so after it has been unloaded the built-in
// one is looked up anew.
Font* GetDefaultFont()
{
    if (Font* font = ResolveFont(gDefaultFont.GetInstanceID()))
        return font;
    Object* found = FindBuiltinObject(ClassID::Font, "Arial.ttf");
    if (found == nullptr || !IsDerivedFrom(found->GetClassID(), ClassID::Font))
        return nullptr;
    gDefaultFont = PPtr<Font>(static_cast<Font*>(found));
    return static_cast<Font*>(found);
}

Mesh* CachedTextMesh::GetMesh() const
{
    Object* object = FindLiveObject(mesh.GetInstanceID());
    return object != nullptr ? static_cast<Mesh*>(object) : nullptr;
}

// Needs font, settings and text to be set. Without any font it returns early and leaves mesh,
// bounds and cursor positions as they were, which for a new entry means empty.
void CachedTextMesh::Build()
{
    Font* layoutFont = ResolveFont(font);
    if (layoutFont == nullptr)
        layoutFont = GetDefaultFont();
    if (layoutFont == nullptr)
        return;
    dynamic_array<UIVertex> vertices(kMemFont);
    // One quad per character and one spare: a text of 3 characters gets 4 * (3 + 1) = 16 vertices.
    // The generator keeps a reference to this buffer, so it must outlive the generator.
    vertices.resize(4 * (size_t(text.GetLength()) + 1), UIVertex{});
    TextMeshGenerator::Settings layout;
    layout.text = GetText();
    layout.font = layoutFont;
    layout.color = settings.color;
    layout.fontSize = settings.sizeOverride;
    // The height is practically unlimited, so only the wrap width shapes the layout.
    layout.box = Vector2f(settings.wrapWidth, FLT_MAX);
    layout.richText = settings.richText;
    layout.fontStyle = settings.styleOverride;
    layout.scale = 1.0f;
    layout.lineSpacing = settings.lineSpacing;
    layout.sizeScale = settings.sizeScale;
    layout.alignment = settings.alignment;
    // Clamped first because converting a float outside the range of int is undefined. The cast
    // drops the fraction: 4.7 becomes 4.
    layout.tabSize = int(std::clamp(settings.tabSize, -1e9f, 1e9f));
    layout.pixelSnapping = settings.pixelCorrect;
    layout.generateOutOfBounds = false;
    TextMeshGenerator generator(layout, vertices);
    generator.Begin();
    // Six indices per character, two triangles for each quad: a limit of 10 reserves 60. The max
    // keeps a negative limit from turning into a huge unsigned count.
    generator.ReserveIndices(0, size_t(std::max(generator.GetCharacterLimit(), 0)) * 6);
    generator.Generate();
    bounds = generator.GetTextBounds();

    // A mesh that is still alive is cleared and refilled; otherwise a new one is made and
    // remembered.
    Mesh* target = GetMesh();
    if (target == nullptr)
    {
        target = static_cast<Mesh*>(CreateObjectOfClass(ClassID::Mesh, 0, kMemFont, kCreateObjectDefault));
        target->Reset();
        target->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        target->SetHideFlags(kCacheMeshHideFlags);
        mesh = PPtr<Mesh>(target);
    }
    else
        target->Clear(true);
    const uint32_t count = uint32_t(generator.GetVertexCount());
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<float> uvs(size_t(count) * 2);
    // The mesh takes separate streams, with the UVs as a flat list of two floats per vertex:
    // vertex 3 uses elements 6 and 7.
    for (uint32_t v = 0; v < count; ++v)
    {
        positions[v] = vertices[v].position;
        colors[v] = vertices[v].color;
        uvs[size_t(v) * 2] = vertices[v].uv0.x;
        uvs[size_t(v) * 2 + 1] = vertices[v].uv0.y;
    }
    target->SetVertices(positions.data(), count);
    target->SetColors32(colors.data(), count);
    target->SetUV(0, uvs.data(), 2, count);
    target->SetSubMeshCount(uint32_t(generator.GetMaterialCount()), false);
    // The submesh number is the material number, so an empty list is skipped without renumbering
    // the ones after it.
    for (int material = 0; material < generator.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& indices = generator.GetIndices(material);
        if (!indices.empty())
            target->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(material), kPrimitiveTriangles, true);
    }
    // The box is given as centre and half size: x 10 with width 40 becomes centre 30 and extent
    // 20.
    target->SetBounds(AABB(Vector3f(bounds.x + bounds.width / 2.0f, bounds.y + bounds.height / 2.0f, 0.0f),
                           Vector3f(bounds.width / 2.0f, bounds.height / 2.0f, 0.0f)));
    const std::vector<Vector2f>& cursors = generator.GetCursorPositions();
    cursorPositions.assign(cursors.begin(), cursors.end());
}

// The cache owns the returned entry; the pointer holds until the entry is collected or the cache
// is cleared. Settings are normalised before the search, so requests that differ only in ignored
// values share one entry.
CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, const TextMeshSettings& requested)
{
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    TextMeshSettings settings = requested;
    bool droppedOverride = false;
    if (!font->IsDynamic())
    {
        droppedOverride = settings.sizeOverride != 0 || settings.styleOverride != 0;
        settings.sizeOverride = 0;
        settings.styleOverride = 0;
    }
    settings.sizeOverride = std::min(settings.sizeOverride, Font::kMaxFontSize);
    // The column of the anchor decides: anchor 5 gives 5 % 3 = 2, right.
    if (settings.alignment == kAlignmentFromAnchor && settings.anchor >= 0 && settings.anchor <= 8)
        settings.alignment = settings.anchor % 3;

    const int frame = GetTextFrameCount();
    dynamic_array<CachedTextMesh*>& entries = CachedEntries();
    for (CachedTextMesh* entry : entries)
    {
        if (Matches(*entry, text, font->GetInstanceID(), settings))
        {
            // Renewing the stamp is what keeps an entry in use from being collected.
            entry->lastUsed = frame;
            return entry;
        }
    }
    // Reached only on a miss, so a text requested in every frame does not repeat the warning while
    // its entry lives.
    if (droppedOverride)
        ReportTextWarning("Font size and style overrides are only supported for dynamic fonts.");
    auto* entry = NewWithLabel<CachedTextMesh>(kMemFont);
    entry->font = font->GetInstanceID();
    entry->settings = settings;
    if (entry->settings.anchor == kAnyAnchor)
        entry->settings.anchor = 0;
    // The request's characters are borrowed for the moment of a deep copy.
    UTF16String borrowed;
    borrowed.SetFromScriptString(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()));
    entry->text = borrowed;
    entry->Build();
    entry->lastUsed = frame;
    entries.push_back(entry);
    return entry;
}

Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index)
{
    int i = std::clamp(index, 0, entry.text.GetLength());
    // Keeps the quad's vertex numbers within 16 bits: index 16383 gives 65536 and is lowered to
    // 16382, which gives 65532. The 64-bit product cannot overflow.
    if (4 * int64_t(i) + 4 > 65535)
        i = TextMeshGenerator::kMaxCharacters;
    const Vector2f offset =
        GetCachedTextOffset(entry.settings.anchor, entry.bounds.height, entry.settings.pixelCorrect, rect);
    // A text cut off at the layout's character limit has fewer cursor
    // positions than characters: the last one stands for the rest.
    const Vector2f cursor = size_t(i) < entry.cursorPositions.size() ? entry.cursorPositions[size_t(i)]
                            : entry.cursorPositions.empty()          ? Vector2f(0.0f, 0.0f)
                                                                     : entry.cursorPositions.back();
    return Vector2f(cursor.x + offset.x, cursor.y + offset.y);
}

// Binary search that relies on the cursor positions being ordered by line and, within a line, by
// x. It returns the cursor nearest to the point on the line the point falls in.
int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point)
{
    const Vector2f offset =
        GetCachedTextOffset(entry.settings.anchor, entry.bounds.height, entry.settings.pixelCorrect, rect);
    const Vector2f q(point.x - offset.x, point.y - offset.y);
    float lineHeight = 0.0f;
    if (const Font* font = ResolveFont(entry.font))
    {
        lineHeight = font->GetLineSpacing();
        // The spacing is scaled from the font's own size to the override: spacing 18 at size 16
        // becomes 32 * 18 / 16 = 36 for size 32.
        if (entry.settings.sizeOverride != 0 && font->GetFontSize() != 0)
            lineHeight = float(std::min(entry.settings.sizeOverride, Font::kMaxFontSize)) * font->GetLineSpacing() /
                         float(font->GetFontSize());
        if (entry.settings.pixelCorrect)
            lineHeight = std::floor(lineHeight + 0.5f);
    }
    const dynamic_array<Vector2f>& cursors = entry.cursorPositions;
    const int n = int(cursors.size());
    int lo = 0;
    int hi = n - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const Vector2f& c = cursors[size_t(mid)];
        // The cursor's line ends above the point: with c.y 0, line height 20 and q.y 25, 0 <= 5
        // holds and the search moves on.
        if (c.y <= q.y - lineHeight)
        {
            lo = mid + 1;
            continue;
        }
        if (q.y < c.y)
        {
            hi = mid - 1;
            continue;
        }
        const Vector2f& next = cursors[size_t(std::min(mid + 1, n - 1))];
        // A neighbour on another line counts as very far away, so the first and last cursors of a
        // line also catch points beyond its ends.
        const float nextX = next.y == c.y ? next.x : 10000.0f;
        // The border between two cursors is their midpoint: with cursors at 10 and 20, a point at
        // 16 lies past 15 and belongs to the second.
        if ((c.x + nextX) / 2.0f < q.x)
        {
            lo = mid + 1;
            continue;
        }
        const Vector2f& previous = cursors[size_t(std::max(mid - 1, 0))];
        const float previousX = previous.y == c.y ? previous.x : -10000.0f;
        if ((c.x + previousX) / 2.0f <= q.x)
            return mid;
        hi = mid - 1;
    }
    // Without a direct hit, hi is the last cursor before the point. It is -1 for a point before
    // the first cursor or for an empty list, and both give 0.
    return std::max(hi, 0);
}

void CollectUnusedTextMeshes()
{
    const int frame = GetTextFrameCount();
    dynamic_array<CachedTextMesh*>& entries = CachedEntries();
    // Runs backwards so that erasing does not shift entries still to be visited. An entry last
    // used in frame 10 survives frame 15 and goes in frame 16.
    for (size_t i = entries.size(); i-- > 0;)
    {
        if (frame - entries[i]->lastUsed > kUnusedFrames)
        {
            DestroyEntry(entries[i]);
            entries.erase(entries.begin() + ptrdiff_t(i));
        }
    }
}

// Entry pointers handed out earlier are invalid after this call.
void ClearTextMeshCache()
{
    // At shut-down the list may be gone already: nothing is left to drop.
    TextMeshGeneratorCache* cache = gTextMeshGeneratorCache.GetIfCreated();
    if (cache == nullptr)
        return;
    while (!cache->entries.empty())
    {
        DestroyEntry(cache->entries.back());
        cache->entries.pop_back();
    }
}

size_t GetTextMeshCacheSize()
{
    const TextMeshGeneratorCache* cache = gTextMeshGeneratorCache.GetIfCreated();
    return cache != nullptr ? cache->entries.size() : 0;
}
