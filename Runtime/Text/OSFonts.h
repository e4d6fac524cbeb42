#pragma once

// The operating system's fonts as the text module asks for them: matching an
// installed font by family and style, listing every installed font, and the
// platform's fallback families. The host installs its answers when it
// starts; until then the null answers are a system without fonts.

#include <string>
#include <vector>

struct OSFontRecord
{
    std::string postScriptName;
    std::string familyName;
    std::string styleName;
    // Empty when unknown.
    std::string path;
    bool bold = false;
    bool italic = false;
};

class OSFonts
{
public:
    virtual ~OSFonts() = default;
    // The installed font that best matches the family (which must match) and
    // the traits; an empty record when nothing matches.
    virtual OSFontRecord MatchOSFont(const std::string& familyName, bool bold, bool italic) = 0;
    // Every font of every installed family.
    virtual std::vector<OSFontRecord> ListOSFonts() = 0;
    // The platform's own fallback families, searched after the engine's.
    virtual std::vector<std::string> GetPlatformFallbackFontNames() = 0;
};

OSFonts& GetOSFonts();
// Null installs the null answers again.
void SetOSFonts(OSFonts* fonts);
