#include "Classes/Services/HostOSFonts.h"
#include "Runtime/Text/OSFonts.h"

#include <gtest/gtest.h>

#include <algorithm>

// fontconfig's own set-up keeps a few hundred bytes that it never frees (a
// program that only calls FcInit shows the same): not this program's leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so";
}

namespace
{
// fontconfig over the fonts of fonts-dejavu-core.
class HostOSFontsTest : public testing::Test
{
protected:
    void SetUp() override { InstallHostOSFonts(); }
    void TearDown() override { SetOSFonts(nullptr); }
};

TEST_F(HostOSFontsTest, MatchesInstalledFamiliesOnly)
{
    const OSFontRecord bold = GetOSFonts().MatchOSFont("DejaVu Sans", true, false);
    EXPECT_EQ(bold.familyName, "DejaVu Sans");
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    EXPECT_NE(bold.path.find("DejaVuSans-Bold"), std::string::npos) << bold.path;
    EXPECT_EQ(bold.postScriptName, "DejaVuSans-Bold");

    const OSFontRecord regular = GetOSFonts().MatchOSFont("dejavu sans", false, false);
    EXPECT_FALSE(regular.bold);
    EXPECT_FALSE(regular.path.empty());

    // fontconfig answers some installed font for any family: an unknown one must give nothing of it.
    const OSFontRecord unknown = GetOSFonts().MatchOSFont("No Such Family Anywhere", true, true);
    EXPECT_TRUE(unknown.path.empty());
    EXPECT_TRUE(unknown.familyName.empty());
    EXPECT_TRUE(unknown.postScriptName.empty());
    EXPECT_TRUE(unknown.styleName.empty());
    EXPECT_FALSE(unknown.bold || unknown.italic);
}

TEST_F(HostOSFontsTest, ListsInstalledFontsAndFallbackFamilies)
{
    const std::vector<OSFontRecord> fonts = GetOSFonts().ListOSFonts();
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](const OSFontRecord& font) {
        return font.familyName == "DejaVu Sans" && font.bold && !font.italic;
    }));
    const std::vector<std::string> fallbacks = GetOSFonts().GetPlatformFallbackFontNames();
    ASSERT_EQ(fallbacks.size(), 9u);
    EXPECT_EQ(fallbacks.front(), "Hiragino Kaku Gothic ProN");
    EXPECT_EQ(fallbacks.back(), ".LastResort");
}
} // namespace
