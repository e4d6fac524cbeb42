/*
 * Keeps an unowned pointer that is never null, so GetOSFonts can return a reference without a
 * check; an installed object must stay alive until another replaces it.
 */
#include "Runtime/Text/OSFonts.h"

namespace
{
class NullOSFonts final : public OSFonts
{
public:
    OSFontRecord MatchOSFont(const std::string&, bool, bool) override { return OSFontRecord(); }
    std::vector<OSFontRecord> ListOSFonts() override { return {}; }
    std::vector<std::string> GetPlatformFallbackFontNames() override { return {}; }
};

NullOSFonts gNullOSFonts;
OSFonts* gOSFonts = &gNullOSFonts;
} // namespace

OSFonts& GetOSFonts()
{
    return *gOSFonts;
}

void SetOSFonts(OSFonts* fonts)
{
    gOSFonts = fonts != nullptr ? fonts : &gNullOSFonts;
}
