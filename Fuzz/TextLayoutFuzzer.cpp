// Rich-text tags and the text layout over any UTF-16 text: the input's
// first bytes choose the layout settings, the rest is the text, laid out in
// a static font made in code with and without the tags.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
constexpr size_t kSettingsBytes = 8;

// Glyphs of several sizes for the printable ASCII range, one wide glyph and
// a kerning pair.
Font& GetFont()
{
    static Font* font = [] {
        auto* made = new Font(kMemBaseObject);
        made->SetFontSize(16);
        made->SetLineSpacing(20.0f);
        for (uint32_t c = 32; c < 127; ++c)
            made->AddCharacterInfo(Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(1.0f, 2.0f, float(c % 9), -12.0f), c,
                                   c % 5 == 0, 0, 0, float(c % 13));
        made->AddCharacterInfo(Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(0.0f, 0.0f, 40.0f, -6.0f), 0x4E00, false, 0, 0,
                               40.0f);
        made->GetKerningValues()[{'A', 'V'}] = -3.0f;
        return made;
    }();
    return *font;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSettingsBytes)
        return 0;
    std::u16string text((size - kSettingsBytes) / 2, u'\0');
    std::memcpy(text.data(), data + kSettingsBytes, text.size() * 2);
    ParseRichTextTags(text);

    TextMeshGenerator::Settings settings;
    settings.text = text;
    settings.font = &GetFont();
    settings.richText = (data[0] & 1) != 0;
    settings.pixelSnapping = (data[0] & 2) != 0;
    settings.generateOutOfBounds = (data[0] & 4) != 0;
    settings.alignment = (data[0] >> 3) % 4;
    settings.fontStyle = (data[0] >> 5) & 3;
    settings.tabSize = int(data[1] % 9);
    settings.box.x = float(data[2]) * 2.0f;
    settings.box.y = data[3] == 255 ? 3.0e38f : float(data[3]) * 4.0f;
    settings.fontSize = int(data[4]) - 8;
    settings.scale = float(data[5]) / 32.0f;
    settings.sizeScale = float(data[6]) / 64.0f;
    settings.lineSpacing = float(int8_t(data[7])) / 16.0f;
    // Sometimes a buffer smaller than the text asks for.
    const size_t quads = (data[1] & 0x80) ? text.size() / 2 : text.size() + 1;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize(quads * 4, UIVertex{});
    TextMeshGenerator generator(settings, vertices);
    generator.Begin();
    generator.Generate();
    generator.GetTextBounds();
    return 0;
}
