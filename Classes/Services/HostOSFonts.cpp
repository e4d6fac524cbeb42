/*
 * Answers the text module's questions about installed fonts through fontconfig. Matching builds a
 * pattern from family, weight and slant, lets fontconfig choose its nearest font and keeps that
 * choice only if it really carries the requested family; listing turns each installed font into a
 * record. Both use the same conversion from pattern to record, so a match and a list entry are
 * described alike.
 */
#include "Classes/Services/HostOSFonts.h"

#include "Classes/Services/HostDeviceInfo.h"
#include "Runtime/Text/OSFonts.h"

#include <fontconfig/fontconfig.h>

namespace
{
// Paths at least this long are not handed out: the record holds at most 256 bytes.
constexpr size_t kMaxFontPathBytes = 256;

std::string PatternString(FcPattern* pattern, const char* object)
{
    // The text stays the pattern's property, so it is copied into the returned string and the
    // caller may destroy the pattern afterwards. A missing property reads as an empty string.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return std::string();
    return reinterpret_cast<const char*>(value);
}

OSFontRecord DescribeOSFont(FcPattern* pattern)
{
    OSFontRecord record;
    record.postScriptName = PatternString(pattern, FC_POSTSCRIPT_NAME);
    record.familyName = PatternString(pattern, FC_FAMILY);
    record.styleName = PatternString(pattern, FC_STYLE);
    record.path = PatternString(pattern, FC_FILE);
    // A path of 255 bytes is kept; one of 256 is cleared while the rest of the record stays
    // filled.
    if (record.path.size() >= kMaxFontPathBytes)
        record.path.clear();
    // Fontconfig leaves these untouched when the property is absent, so such a font counts as
    // regular and upright.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    // Fontconfig's weights are ordered: black counts as bold too, demi-bold does not. Likewise
    // oblique counts as italic below.
    record.bold = weight >= FC_WEIGHT_BOLD;
    record.italic = slant != FC_SLANT_ROMAN;
    return record;
}

// The family is what must match: one of the font's family names (fontconfig
// lists localised ones too) equals it, letter case aside.
bool HasFamily(FcPattern* pattern, const std::string& familyName)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(familyName.c_str())) == 0)
            return true;
    }
    return false;
}

class HostOSFonts final : public OSFonts
{
public:
    OSFontRecord MatchOSFont(const std::string& familyName, bool bold, bool italic) override
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Both substitutions must run before FcFontMatch, which expects a pattern completed by the
        // configuration's rules and the defaults.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        OSFontRecord record;
        // FcFontMatch answers with the nearest font even when the family is not installed, so
        // without this check an unknown name would return some unrelated font. The record stays
        // empty instead.
        if (match != nullptr && HasFamily(match, familyName))
            record = DescribeOSFont(match);
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return record;
    }

    std::vector<OSFontRecord> ListOSFonts() override
    {
        FcPattern* pattern = FcPatternCreate();
        // The listed fonts carry just these properties, so anything DescribeOSFont reads has to be
        // named here. The empty pattern above restricts nothing.
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        std::vector<OSFontRecord> records;
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
            records.push_back(DescribeOSFont(fonts->fonts[i]));
        if (fonts != nullptr)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return records;
    }

    std::vector<std::string> GetPlatformFallbackFontNames() override
    {
        std::vector<std::string> names;
        for (const char* const* name = HostGetFallbackFontNames(); *name != nullptr; ++name)
            names.push_back(*name);
        return names;
    }
};

HostOSFonts gHostOSFonts;
} // namespace

void InstallHostOSFonts()
{
    SetOSFonts(&gHostOSFonts);
}
