#pragma once

#include "Runtime/Text/OSFonts.h"

#include <string>
#include <vector>

// The operating system's fonts as the test sets them: a list of installed
// fonts that matching searches by family (exactly) and traits, and the
// platform's fallback families. Installed while it lives; counts the
// matches it was asked for and keeps each question as "<family>", followed
// by " b" for bold and " i" for italic.
class FakeOSFonts final : public OSFonts
{
public:
    FakeOSFonts() { SetOSFonts(this); }
    ~FakeOSFonts() override { SetOSFonts(nullptr); }
    FakeOSFonts(const FakeOSFonts&) = delete;
    FakeOSFonts& operator=(const FakeOSFonts&) = delete;

    OSFontRecord MatchOSFont(const std::string& familyName, bool bold, bool italic) override
    {
        ++matchCount;
        asked.push_back(familyName + (bold ? " b" : "") + (italic ? " i" : ""));
        const OSFontRecord* best = nullptr;
        for (const OSFontRecord& font : fonts)
        {
            if (font.familyName != familyName)
                continue;
            if (best == nullptr || (font.bold == bold && font.italic == italic))
                best = &font;
        }
        return best != nullptr ? *best : OSFontRecord();
    }
    std::vector<OSFontRecord> ListOSFonts() override { return fonts; }
    std::vector<std::string> GetPlatformFallbackFontNames() override { return fallbackNames; }

    std::vector<OSFontRecord> fonts;
    std::vector<std::string> fallbackNames;
    int matchCount = 0;
    std::vector<std::string> asked;
};
