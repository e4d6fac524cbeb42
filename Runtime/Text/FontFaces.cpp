/*
 * Opens FreeType faces and turns characters into glyph bitmaps. Font::RenderGlyphBitmap asks
 * GetFaceForCharacter, which tries names in order. Each lookup goes through FindFace: the font's
 * own FontFaceCache first, then its fallback fonts' caches, then the platform by way of
 * LoadOSFace. The library handle, font location table, fallback names and conversion bitmap are
 * process-wide and used without a lock, so callers have to keep these calls from overlapping.
 * InitializeFreeType comes before any face can be opened, and faces must be closed before
 * CleanupFreeType destroys their library.
 */
#include "Runtime/Text/FontFaces.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/OSFonts.h"
#include "Runtime/Text/TextLog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
// Where an operating-system face lives. Face index -1: the file is known from
// the listing but not read yet; an empty path: the font is known to be missing.
struct OSFontLocation
{
    std::string path;
    int faceIndex = 0;
};

// What FreeType's own set-up answers when its memory record cannot be made.
constexpr FT_Error kFreeTypeMemoryManagerError = 7;

typedef std::map<FaceKey, OSFontLocation> OSFontLocations;

FT_Library gFreeTypeLibrary = nullptr;
FT_Memory gFreeTypeMemory = nullptr;
bool gFreeTypeInitialized = false;
// The process-wide state below is allocated under the label Font.
FT_Bitmap* gConversionBitmap = nullptr;
OSFontLocations* gOSFontTable = nullptr;
std::set<std::string>* gScannedFontFiles = nullptr;
std::vector<std::string>* gFallbackFontNames = nullptr;

// The three allocator hooks must agree on label and alignment, because a block made by one is
// resized or released by another.
void* FreeTypeAllocate(FT_Memory, long size)
{
    return AllocateWithLabel(size_t(size), 16, kMemFont);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), 16, kMemFont);
}

// Builds the library on its own memory record. FreeType keeps the pointer, so the record has to
// outlive the library: it is freed here only if FT_New_Library fails, otherwise CleanupFreeType
// frees it after the library.
FT_Error InitFreeTypeWithEngineMemory(FT_Library& library)
{
    auto* memory = static_cast<FT_Memory>(AllocateWithLabel(sizeof(*gFreeTypeMemory), 16, kMemFont));
    if (memory == nullptr)
    {
        ReportTextError("FT_Init_FreeType: cannot allocate memory manager");
        return kFreeTypeMemoryManagerError;
    }
    memory->user = nullptr;
    memory->alloc = &FreeTypeAllocate;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeReallocate;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        FreeWithLabel(memory, kMemFont);
        return error;
    }
    gFreeTypeMemory = memory;
    // FT_New_Library gives a library without font drivers; no face could be opened until these
    // modules are added.
    FT_Add_Default_Modules(library);
    return 0;
}

// Creates the table and the set of scanned files together, so after this call gScannedFontFiles
// can be dereferenced without a check, as FindOSFontLocation does.
OSFontLocations& OSFontTable()
{
    if (gOSFontTable == nullptr)
    {
        gOSFontTable = NewWithLabel<OSFontLocations>(kMemFont);
        gScannedFontFiles = NewWithLabel<std::set<std::string>>(kMemFont);
    }
    return *gOSFontTable;
}

int StyleOfFace(long styleFlags)
{
    return ((styleFlags & FT_STYLE_FLAG_BOLD) ? kFontStyleBold : 0) |
           ((styleFlags & FT_STYLE_FLAG_ITALIC) ? kFontStyleItalic : 0);
}

// The first real location found for a key wins.
void RegisterOSFontLocation(const FaceKey& key, const OSFontLocation& location)
{
    auto [entry, inserted] = OSFontTable().emplace(key, location);
    // A listed entry with index -1 gives way to a location read from the file. A missing font is
    // stored with index 0, so a later scan does not replace it.
    if (!inserted && entry->second.faceIndex == -1 &&
        (entry->second.path != location.path || entry->second.faceIndex != location.faceIndex))
        entry->second = location;
}

struct FaceInfo
{
    std::string familyName;
    std::string styleName;
    long styleFlags = 0;
    long faceFlags = 0;
};

// False when the face does not open or has no family; faceCount is set
// whenever the face opened.
bool ReadFaceInfo(const std::string& path, int faceIndex, FaceInfo& info, int& faceCount)
{
    FT_Face face = nullptr;
    if (gFreeTypeLibrary == nullptr || FT_New_Face(gFreeTypeLibrary, path.c_str(), faceIndex, &face) != 0)
        return false;
    faceCount = int(face->num_faces);
    const bool named = face->family_name != nullptr;
    if (named)
    {
        info.familyName = face->family_name;
        info.styleName = face->style_name != nullptr ? face->style_name : "";
        info.styleFlags = face->style_flags;
        info.faceFlags = face->face_flags;
    }
    FT_Done_Face(face);
    return named;
}

// Registers every scalable face of the file under its family and style.
void ScanFontFile(const std::string& path)
{
    // Starts at one so that face 0 is tried; opening it sets the real count. A collection of three
    // faces is walked as 0, 1, 2, while a file that does not open ends the loop after one try.
    int faceCount = 1;
    for (int i = 0; i < faceCount; ++i)
    {
        FaceInfo info;
        if (ReadFaceInfo(path, i, info, faceCount) && (info.faceFlags & FT_FACE_FLAG_SCALABLE) != 0)
            RegisterOSFontLocation({info.familyName, StyleOfFace(info.styleFlags)}, {path, i});
    }
}

void RecordMissing(const FaceKey& key)
{
    OSFontTable()[key] = OSFontLocation{std::string(), 0};
}

// The location of an operating-system face, asking the platform once per key.
OSFontLocation FindOSFontLocation(const FaceKey& key)
{
    OSFontLocations& table = OSFontTable();
    const auto known = table.find(key);
    // A known-missing font also returns here, with its empty path. A listed entry goes on, since
    // its face index still has to be read from the file.
    if (known != table.end() && known->second.faceIndex != -1)
        return known->second;
    const OSFontRecord record =
        GetOSFonts().MatchOSFont(key.name, (key.style & kFontStyleBold) != 0, (key.style & kFontStyleItalic) != 0);
    if (record.path.empty())
    {
        RecordMissing(key);
        return {};
    }
    // insert tells whether the path is new, so a file is scanned once however many keys lead to
    // it. The scan fills the table that the searches below read.
    if (gScannedFontFiles->insert(record.path).second)
        ScanFontFile(record.path);
    if (record.familyName == key.name)
    {
        // The family matches, but the exact style must have been registered too. If the file has
        // just a regular face and bold was asked for, the key is recorded as missing and
        // FindFaceWithCharacter retries with style 0.
        const auto found = table.find(key);
        if (found != table.end() && found->second.faceIndex != -1)
            return found->second;
        RecordMissing(key);
        return {};
    }
    // The platform substituted another family.
    const FaceKey substitute{record.familyName,
                             (record.bold ? kFontStyleBold : 0) | (record.italic ? kFontStyleItalic : 0)};
    const auto found = table.find(substitute);
    if (found != table.end() && found->second.faceIndex != -1)
    {
        // The location is stored under the requested key as well: if {"Foo", 1} is answered with
        // {"Bar", 1}, the next request for Foo ends at the first lookup.
        const OSFontLocation location = found->second;
        table[key] = location;
        return location;
    }
    RecordMissing(substitute);
    RecordMissing(key);
    return {};
}

// Call this only for a key the cache does not hold: for an existing key Insert closes the new
// face, and the pointer returned here would dangle. A located file that fails to open is cached as
// null.
FT_Face LoadOSFace(FontFaceCache& cache, const FaceKey& key)
{
    const OSFontLocation location = FindOSFontLocation(key);
    if (location.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (gFreeTypeLibrary == nullptr ||
        FT_New_Face(gFreeTypeLibrary, location.path.c_str(), location.faceIndex, &face) != 0)
        face = nullptr;
    cache.Insert(key, face);
    return face;
}

// A cache hit ends the search even when its face is null. Fallback fonts are asked just for faces
// they have already opened; such a face stays owned by the fallback's cache and is valid until
// that cache is cleared.
FT_Face FindFace(FontFaceCache& cache, const FaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    FT_Face face = nullptr;
    if (cache.Find(key, face))
        return face;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Object* object = PPtrToObject(reference.GetInstanceID());
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ClassID::Font))
            continue;
        if (static_cast<Font*>(object)->GetFaceCache().Find(key, face))
            return face;
    }
    return LoadOSFace(cache, key);
}

// A styled request falls back to the regular face, which the renderer then
// emboldens or slants.
FT_Face FindFaceWithCharacter(FontFaceCache& cache, const FaceKey& key, const std::vector<PPtr<Font>>& fallbacks,
                              uint32_t character)
{
    FT_Face face = FindFace(cache, key, fallbacks);
    // Glyph index 0 means that the face has no glyph for the character.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.style != 0)
        return FindFaceWithCharacter(cache, {key.name, 0}, fallbacks, character);
    return nullptr;
}

void EraseFirst(std::string& text, const char* part)
{
    const size_t at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, std::strlen(part));
}

// Each name is tried as written, then with its style words turned into style bits: "Arial Bold
// Italic" with style 0 becomes {"Arial", 3}. The literal form goes first because a family name may
// itself contain such a word. The shared fallback names follow when none of the font's own names
// has the character.
FT_Face GetFaceForCharacter(FontFaceCache& cache, const std::vector<std::string>& names,
                            const std::vector<PPtr<Font>>& fallbacks, int style, uint32_t character)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = FindFaceWithCharacter(cache, {name, style}, fallbacks, character))
            return face;
        FaceKey styled{name, style};
        if (styled.name.find(" Bold") != std::string::npos)
            styled.style |= kFontStyleBold;
        EraseFirst(styled.name, " Bold");
        if (styled.name.find(" Italic") != std::string::npos)
            styled.style |= kFontStyleItalic;
        EraseFirst(styled.name, " Italic");
        if (FT_Face face = FindFaceWithCharacter(cache, styled, fallbacks, character))
            return face;
    }
    for (const std::string& name : GetFallbackFontNames())
    {
        if (FT_Face face = FindFaceWithCharacter(cache, {name, style}, fallbacks, character))
            return face;
    }
    return nullptr;
}

// Ascent and line spacing from the first name that gives a face.
bool ComputeFontMetrics(FontFaceCache& cache, const std::vector<std::string>& names, int size,
                        const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing)
{
    for (const std::string& name : names)
    {
        // Style 0 is requested whatever the font's style, which is why LoadFaces also files a bold
        // or italic font under style 0.
        FT_Face face = FindFace(cache, {name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, FT_UInt(std::max(size, 0)), 0);
        if (face->size == nullptr)
            return false;
        const float pixelsPerEm = float(face->size->metrics.y_ppem);
        if (face->units_per_EM != 0)
        {
            // Scales design units to pixels: an ascender of 1536 in an em of 2048 units at 16
            // pixels per em gives 12.
            ascent = float(face->ascender) * pixelsPerEm / float(face->units_per_EM);
            lineSpacing = float(face->height) * pixelsPerEm / float(face->units_per_EM);
        }
        else
        {
            // Faces of bitmap strikes only have no design units.
            ascent = float(face->size->metrics.ascender) / 64.0f;
            lineSpacing = float(face->size->metrics.height) / 64.0f;
        }
        return true;
    }
    return false;
}

// One scratch bitmap serves all conversions, so its pixels last only until the next one.
FT_Bitmap& ConversionBitmap()
{
    if (gConversionBitmap == nullptr)
    {
        gConversionBitmap = NewWithLabel<FT_Bitmap>(kMemFont);
        FT_Bitmap_New(gConversionBitmap);
    }
    return *gConversionBitmap;
}

const char* const kEngineFallbackFontNames[] = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                                                "Gulim", "MS Gothic"};
} // namespace

FontFaceCache::~FontFaceCache()
{
    Clear();
}

bool FontFaceCache::Find(const FaceKey& key, FT_FaceRec_*& face) const
{
    const auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

void FontFaceCache::Insert(const FaceKey& key, FT_FaceRec_* face)
{
    if (!m_Faces.emplace(key, face).second && face != nullptr)
        FT_Done_Face(face);
}

void FontFaceCache::Clear()
{
    for (auto& [key, face] : m_Faces)
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
    m_Faces.clear();
}

void InitializeFreeType()
{
    // The list is filled on first use, once the host has installed its fonts.
    if (gFallbackFontNames == nullptr)
        gFallbackFontNames = NewWithLabel<std::vector<std::string>>(kMemFont);
    // On failure the handle goes back to null, which is what the functions that open or render
    // faces test for.
    if (InitFreeTypeWithEngineMemory(gFreeTypeLibrary) != 0)
    {
        gFreeTypeLibrary = nullptr;
        ReportTextError("Could not initialize FreeType");
    }
    gFreeTypeInitialized = true;
}

// Order matters: the conversion bitmap's buffer is released through the library, and the library
// still uses the memory record while it shuts down. All handles are reset to null so that a later
// InitializeFreeType starts afresh.
void CleanupFreeType()
{
    if (gConversionBitmap != nullptr && gFreeTypeLibrary != nullptr)
        FT_Bitmap_Done(gFreeTypeLibrary, gConversionBitmap);
    DeleteWithLabel(gConversionBitmap, kMemFont);
    gConversionBitmap = nullptr;
    if (gFreeTypeInitialized && gFreeTypeLibrary != nullptr)
    {
        FT_Done_Library(gFreeTypeLibrary);
        FreeWithLabel(gFreeTypeMemory, kMemFont);
    }
    gFreeTypeLibrary = nullptr;
    gFreeTypeMemory = nullptr;
    gFreeTypeInitialized = false;
    DeleteWithLabel(gOSFontTable, kMemFont);
    DeleteWithLabel(gScannedFontFiles, kMemFont);
    DeleteWithLabel(gFallbackFontNames, kMemFont);
    gOSFontTable = nullptr;
    gScannedFontFiles = nullptr;
    gFallbackFontNames = nullptr;
}

const std::vector<std::string>& GetFallbackFontNames()
{
    if (gFallbackFontNames == nullptr)
        gFallbackFontNames = NewWithLabel<std::vector<std::string>>(kMemFont);
    // An empty list means not filled yet. The returned reference is valid until CleanupFreeType.
    if (gFallbackFontNames->empty())
    {
        gFallbackFontNames->assign(std::begin(kEngineFallbackFontNames), std::end(kEngineFallbackFontNames));
        for (const std::string& name : GetOSFonts().GetPlatformFallbackFontNames())
            gFallbackFontNames->push_back(name);
        gFallbackFontNames->push_back("LastResort");
    }
    return *gFallbackFontNames;
}

std::vector<std::string> GetOSFontNames()
{
    if (gOSFontTable == nullptr)
    {
        // Creates the table even if the platform lists nothing, since the loop below dereferences
        // it. Listed fonts are registered with index -1, which avoids opening their files just to
        // name them.
        OSFontTable();
        for (const OSFontRecord& record : GetOSFonts().ListOSFonts())
        {
            if (!record.familyName.empty())
                RegisterOSFontLocation(
                    {record.familyName, (record.bold ? kFontStyleBold : 0) | (record.italic ? kFontStyleItalic : 0)},
                    {record.path, -1});
        }
    }
    // Indexed by the style bits: bold is 1, italic 2, so 3 gives " Bold Italic".
    static const char* const kStyleSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    std::vector<std::string> names;
    for (const auto& [key, location] : *gOSFontTable)
        names.push_back(key.name + kStyleSuffixes[key.style & 3]);
    return names;
}

// The result also carries the render mode, which RenderGlyphBitmap extracts with
// FT_LOAD_TARGET_MODE. Mode 2 yields one-bit pixels that are converted to grey afterwards.
int RenderingModeToLoadFlags(int mode)
{
    switch (mode)
    {
    case 0:
    case 3: return FT_LOAD_NO_HINTING;
    case 1: return FT_LOAD_DEFAULT;
    case 2: return FT_LOAD_TARGET_MONO;
    default: ReportTextError("Unknown font rendering mode."); return FT_LOAD_NO_HINTING;
    }
}

// On success glyph.bytes points into the face's glyph slot or the shared conversion bitmap, so the
// caller must copy the pixels before another glyph is rendered. It may be null on success too, as
// for a space, while the advance is still valid.
bool Font::RenderGlyphBitmap(uint32_t character, int size, int style, GlyphBitmap& glyph)
{
    // The font's own size comes from its data: it is held to the largest
    // size any request may ask for.
    if (size == 0)
        size = std::clamp(m_FontSize, 0, kMaxFontSize);
    FT_Face face = GetFaceForCharacter(m_FaceCache, m_FontNames, m_FallbackFonts, style, character);
    if (face == nullptr)
    {
        // Last resort is the built-in font; a face found there belongs to that font's cache. The
        // test against this avoids repeating the search that just failed.
        auto* builtin = static_cast<Font*>(FindBuiltinObject(ClassID::Font, "Arial.ttf"));
        if (builtin != nullptr && builtin != this)
            face = GetFaceForCharacter(builtin->m_FaceCache, builtin->m_FontNames, builtin->m_FallbackFonts, style,
                                       character);
    }
    if (face == nullptr || gFreeTypeLibrary == nullptr)
        return false;

    FT_Matrix transform;
    // Values are 16.16 fixed point: a missing bold is imitated by stretching x by 1.25, a missing
    // italic by shifting x by a quarter of y. The transform is set on every call because it stays
    // on the face, which other styles and fonts may share.
    transform.xx = (style & kFontStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    transform.xy = (style & kFontStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    FT_Set_Transform(face, &transform, nullptr);
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 16 becomes 1024.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(double(size) * 64.0), 72, 72);
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const int loadFlags = RenderingModeToLoadFlags(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode(FT_LOAD_TARGET_MODE(loadFlags))) != 0)
        return false;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        FT_Bitmap& converted = ConversionBitmap();
        if (FT_Bitmap_Convert(gFreeTypeLibrary, bitmap, &converted, 4) != 0)
            return false;
        // Converted pixels run from 0 to num_grays - 1 and are stretched to 0 to 255: with two
        // levels 1 becomes 255, with four levels 1 becomes 85.
        if (converted.num_grays != 256 && converted.num_grays > 1)
        {
            const size_t bytes = size_t(converted.rows) * size_t(std::abs(converted.pitch));
            for (size_t i = 0; i < bytes; ++i)
                converted.buffer[i] = uint8_t(int(converted.buffer[i]) * 255 / (converted.num_grays - 1));
        }
        bitmap = &converted;
    }
    glyph.width = int(bitmap->width);
    glyph.height = int(bitmap->rows);
    glyph.pitch = bitmap->pitch;
    // y is measured upwards from the top of the line: with bitmap_top 12 and an ascent of 15 the
    // glyph starts at -3, and the negative height extends it downwards.
    glyph.vert =
        Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - m_Ascent, float(glyph.width), -float(glyph.height));
    // Rounds 1/64 pixels to whole ones, halves upwards: 672 is 10.5 and gives 11.
    glyph.advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f + 0.5f);
    // Rows read top down: a bitmap stored bottom up has no pixels here.
    glyph.bytes = glyph.width * glyph.height != 0 && glyph.pitch >= glyph.width ? bitmap->buffer : nullptr;
    return true;
}

void Font::LoadFaces()
{
    // Runs only while the cache is empty, so it must precede lookups that would fill it. FreeType
    // reads m_FontData in place; the bytes must stay unchanged until the faces are closed.
    if (!m_FontData.empty() && m_FaceCache.IsEmpty() && gFreeTypeLibrary != nullptr)
    {
        FT_Face face = nullptr;
        const auto* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
        if (FT_New_Memory_Face(gFreeTypeLibrary, bytes, FT_Long(m_FontData.size()), 0, &face) != 0)
            ReportTextError("Failed to load font from memory");
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            if (m_FontNames.empty() || m_FontNames.front() != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = StyleOfFace(face->style_flags);
            m_FaceCache.Insert({family, style}, face);
            // A second face is opened for style 0 because the cache closes each entry separately;
            // sharing one handle would close it twice.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(gFreeTypeLibrary, bytes, FT_Long(m_FontData.size()), 0, &regular) == 0)
                    m_FaceCache.Insert({family, 0}, regular);
            }
        }
    }
    // A zero ascent means not measured yet; a stored value is kept. If none of the font's own
    // names gives metrics, the fallback names are tried.
    if (m_Ascent == 0.0f &&
        !ComputeFontMetrics(m_FaceCache, m_FontNames, m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing))
        ComputeFontMetrics(m_FaceCache, GetFallbackFontNames(), m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing);
}
