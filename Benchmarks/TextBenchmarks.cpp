// Laying out 1,000 characters against a loop that only adds their advances,
// caching 500 glyphs in a dynamic font's texture (render, pack, upload to the
// null device) against FreeType rendering the same glyphs alone, and the
// script text generator's best fit against one generation at the size it
// settles on.
#include "BenchmarkRatios.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextGeneratorData.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Three pairs of benchmarks, each setting a piece of engine text work beside a baseline that
// handles the same input, so that main can report one as a multiple of the other. The two halves
// of a pair take their text from the same helper, so their times differ by the work done and not
// by the characters. The fonts are made in code: one static font with fixed metrics serves the
// whole run, while the dynamic fonts are fed from the font file and deleted with their textures by
// the benchmark that made them. Main has to start the engine and FreeType before a benchmark
// creates such objects.
constexpr int kLayoutCharacters = 1000;
constexpr int kCachedGlyphs = 500;
constexpr int kGlyphSize = 16;

std::string ReadFontFile()
{
    // Binary mode keeps the font's bytes exactly as stored. A file that cannot be opened yields an
    // empty string.
    std::ifstream stream(ORVEX_BUILTIN_FONT_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Words of three to eight letters and spaces.
std::u16string LayoutText()
{
    std::u16string text;
    // Every seventh character is a space, so the words are six letters long: i = 0 to 5 gives
    // "abcdef", 6 a space, 7 to 12 "hijklm". The letter follows i, so the one whose place a space
    // takes is skipped.
    for (int i = 0; int(text.size()) < kLayoutCharacters; ++i)
        text.push_back(i % 7 == 6 ? u' ' : char16_t(u'a' + i % 26));
    return text;
}

// A static font: every character 8 x 12 with an advance of 10.
Font& GetStaticFont()
{
    // Built on the first call and kept until the program ends, so LayoutText and AdvanceLoop read
    // the same metrics and neither may delete it.
    static Font* font = [] {
        auto* made = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->SetFontSize(16);
        made->SetLineSpacing(20.0f);
        // Codes 32 to 126 are printable ASCII, which covers the space and the lowercase letters of
        // the layout text.
        for (uint32_t c = 32; c < 127; ++c)
            made->AddCharacterInfo(Rectf(0, 0, 0.01f, 0.01f), Rectf(1, 0, 8, -12), c, false, 0, 0, 10.0f);
        return made;
    }();
    return *font;
}

void LayoutText(benchmark::State& state)
{
    // The call without arguments picks the overload that builds the string, not this benchmark.
    const std::u16string text = LayoutText();
    TextMeshGenerator::Settings settings;
    settings.text = text;
    settings.font = &GetStaticFont();
    // At an advance of 10 a width of 400 holds 40 characters. The height is so large that it sets
    // no practical limit.
    settings.box = Vector2f(400.0f, 1.0e30f);
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices for each character's quad, with room for one quad more: 4 * 1001 = 4004. Sized
    // outside the loop, so this allocation is not timed.
    vertices.resize(4 * (text.size() + 1), UIVertex{});
    for (auto _ : state)
    {
        // A generator is made and begun afresh in each pass, so its set-up counts as part of the
        // layout's time.
        TextMeshGenerator generator(settings, vertices);
        generator.Begin();
        benchmark::DoNotOptimize(generator.Generate());
    }
    state.SetItemsProcessed(state.iterations() * kLayoutCharacters);
}

// What the layout cannot do with less: each character's advance, summed.
void AdvanceLoop(benchmark::State& state)
{
    const std::u16string text = LayoutText();
    Font& font = GetStaticFont();
    for (auto _ : state)
    {
        float pen = 0.0f;
        for (char16_t c : text)
            pen += font.GetCharacterAdvance(c, 0, 0);
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed(state.iterations() * kLayoutCharacters);
}

// The first 500 characters from '!' on that DejaVu Sans has.
std::u16string GlyphText(FT_Face face)
{
    std::u16string text;
    // Stopping below 0xFFFF keeps each code in a single UTF-16 unit, so the cast loses nothing. A
    // face with fewer glyphs gives a shorter text, which is why the users of this text count items
    // by its size.
    for (char32_t c = 0x21; int(text.size()) < kCachedGlyphs && c < 0xFFFF; ++c)
    {
        if (FT_Get_Char_Index(face, c) != 0)
            text.push_back(char16_t(c));
    }
    return text;
}

// FreeType reads a memory face from the caller's buffer without copying it, so the bytes are a
// member that lives as long as the face.
struct FreeTypeFace
{
    FreeTypeFace() : data(ReadFontFile())
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face);
        // The size is in 1/64 points, and at 72 dpi a point is a pixel: 16 * 64 = 1024 means 16
        // pixels. The width of 0 takes the height's value.
        FT_Set_Char_Size(face, 0, kGlyphSize * 64, 72, 72);
    }
    ~FreeTypeFace()
    {
        // The face goes before the library that owns it, since closing the library also frees the
        // faces still open in it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    std::string data;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void FreeTypeRender(benchmark::State& state)
{
    FreeTypeFace freeType;
    const std::u16string text = GlyphText(freeType.face);
    for (auto _ : state)
    {
        for (char16_t c : text)
        {
            // Each load overwrites the face's one glyph slot, so nothing piles up between
            // characters.
            FT_Load_Char(freeType.face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
            benchmark::DoNotOptimize(freeType.face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}

void CacheGlyphs(benchmark::State& state)
{
    FreeTypeFace freeType;
    const std::u16string text = GlyphText(freeType.face);
    const std::string data = ReadFontFile();
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    auto* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontNames({"Benchmark"});
    font->SetFontSize(kGlyphSize);
    font->SetFontData(data.data(), data.size());
    font->SetTexture(PPtr<Texture>(texture));
    // Comes after the names, size, data and texture are set, so the font awakes with all of them
    // in place.
    font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The first request grows the texture to what 500 glyphs need.
    font->CacheCharactersForText(text, 0, 0, 0, {});
    for (auto _ : state)
    {
        // Without the reset the glyphs of the previous pass would still be cached, and the request
        // would have little left to render.
        font->ResetDynamicTexture();
        benchmark::DoNotOptimize(font->CacheCharactersForText(text, 0, 0, 0, {}));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    DeleteObject(font);
    DeleteObject(texture);
}

// A paragraph of 200 characters in a 300 x 200 rectangle, best fit between
// 10 and 40 from size 60 (it settles in between).
struct BestFitText
{
    BestFitText() : data(ReadFontFile())
    {
        texture =
            static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontNames({"Benchmark"});
        font->SetFontSize(kGlyphSize);
        font->SetFontData(data.data(), data.size());
        font->SetTexture(PPtr<Texture>(texture));
        font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        for (int i = 0; int(text.size()) < 200; ++i)
            text.push_back(i % 7 == 6 ? ' ' : char('a' + i % 26));
        // Taken once the text is complete, because appending to the string could move its buffer.
        settings.text = text.c_str();
        settings.font = font;
        settings.fontSize = 60;
        settings.bestFit = true;
        settings.bestFitMinSize = 10;
        settings.bestFitMaxSize = 40;
        settings.extents = Vector2f(300.0f, 200.0f);
        settings.pivot = Vector2f(0.5f, 0.5f);
    }
    ~BestFitText()
    {
        DeleteObject(font);
        DeleteObject(texture);
    }

    std::string data;
    std::string text;
    Texture2D* texture = nullptr;
    Font* font = nullptr;
    TextGeneratorData::Settings settings;
};

void PopulateBestFit(benchmark::State& state)
{
    BestFitText fixture;
    TextGeneratorData generator;
    // One generation before the timing, so that first-time work, such as glyphs the font has yet
    // to render, stays out of the loop.
    generator.Populate(fixture.settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Populate(fixture.settings));
    state.counters["size"] = generator.fontSizeUsedForBestFit;
}

// One generation at the size best fit settles on.
void PopulateSettledSize(benchmark::State& state)
{
    BestFitText fixture;
    TextGeneratorData generator;
    generator.Populate(fixture.settings);
    // The size found by the search becomes the fixed size, so the timed loop generates at it
    // without searching.
    fixture.settings.bestFit = false;
    fixture.settings.fontSize = generator.fontSizeUsedForBestFit;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Populate(fixture.settings));
    state.counters["size"] = generator.fontSizeUsedForBestFit;
}

void RegisterTextBenchmarkProgram()
{
    RegisterShaders();
    RegisterGraphics();
    RegisterMesh();
    RegisterText();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterTextBenchmarkProgram});
    InitializeFreeType();
    GetGraphicsCaps().maxTextureSize = 4096;
    benchmark::RegisterBenchmark("AdvanceLoop", AdvanceLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LayoutText", LayoutText)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FreeTypeRender", FreeTypeRender)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CacheGlyphs", CacheGlyphs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PopulateSettledSize", PopulateSettledSize)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PopulateBestFit", PopulateBestFit)->Unit(benchmark::kMicrosecond);
    // In each pair the measured benchmark comes first and its baseline second, under the names
    // registered above.
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        "Laying out 1,000 characters, caching 500 glyphs and a best-fit "
        "generation, time relative to their baselines",
        {{"LayoutText", "AdvanceLoop"}, {"CacheGlyphs", "FreeTypeRender"}, {"PopulateBestFit", "PopulateSettledSize"}});
    CleanupFreeType();
    return result;
}
