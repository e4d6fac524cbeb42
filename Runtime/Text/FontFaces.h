#pragma once

#include <map>
#include <string>
#include <vector>

// FreeType's face handle; only the text module looks inside.
struct FT_FaceRec_;

// Style bits of the whole text system.
enum FontStyleBits
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
};

// A family name and style; ordered by the name's bytes, then by style.
struct FaceKey
{
    std::string name;
    int style = 0;

    bool operator<(const FaceKey& other) const
    {
        const int order = name.compare(other.name);
        return order != 0 ? order < 0 : style < other.style;
    }
};

// The faces one font opened, by key. An entry may hold no face: a file that
// failed to open stays cached empty, so that it is not opened again.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    // Closes every face.
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // True when the key has an entry; `face` is then its face or null.
    bool Find(const FaceKey& key, FT_FaceRec_*& face) const;
    // An existing entry keeps its face (the new one is closed).
    void Insert(const FaceKey& key, FT_FaceRec_* face);
    bool IsEmpty() const { return m_Faces.empty(); }
    // Closes every face and forgets the entries.
    void Clear();

private:
    std::map<FaceKey, FT_FaceRec_*> m_Faces;
};

// Class start-up and shut-down of the font class: FreeType on the engine's
// memory, the operating system's font table and the fallback list.
void InitializeFreeType();
void CleanupFreeType();

// The fallback families: the engine's, the platform's, then "LastResort".
// Built on first use and kept.
const std::vector<std::string>& GetFallbackFontNames();
// Every known family and style, as "<family>", "<family> Bold", "<family>
// Italic" or "<family> Bold Italic", in key order.
std::vector<std::string> GetOSFontNames();
// The FreeType load flags of a font rendering mode (0 to 3).
int RenderingModeToLoadFlags(int mode);
