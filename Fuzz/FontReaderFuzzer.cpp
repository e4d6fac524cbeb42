// Reads a Font from arbitrary bytes with the native and the byte-swapped
// binary readers, over blocks of a size the input chooses, and with the
// type-tree matching reader against the font's own tree; then uses what was
// read: the awake step, lookups and a write of the result. A second pass
// hands the input to a dynamic font as its font data: FreeType opens its
// faces, and glyphs are rendered, rotated and packed.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeConverters.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};

void Use(Font& font)
{
    font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    for (uint32_t c : {uint32_t('A'), uint32_t(0), uint32_t(300), uint32_t(0x10FFFF)})
    {
        font.GetCharacterRenderInfo(c, 0, 0);
        font.GetCharacterAdvance(c, 0, 0);
        font.TouchCharacter(c, 0, 0);
    }
    font.CountCharactersFittingWidth(u"Fuzz", 0, 0, 100.0f);
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    font.VirtualSerialize(writer);
    writer.End();
}

template<class Reader>
void ReadBinary(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    Font font(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    font.VirtualSerialize(reader);
    reader.End();
    Use(font);
}

void ReadMatching(const uint8_t* data, size_t size, uint32_t flags)
{
    Font font(kMemBaseObject);
    TypeTree tree;
    {
        TypeTreeBuilder builder(0, tree, &font, sizeof(font));
        font.VirtualSerialize(builder);
    }
    uint8_t* block = const_cast<uint8_t*>(data);
    MemoryCacherReadBlocks cacher(&block, size, size + 1);
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), 0, size, flags, kMemTempAlloc).Begin(cacher, 0, size);
    font.VirtualSerialize(reader);
    reader.End();
    Use(font);
}

// The input as the font file of a dynamic font; the first byte picks the
// size, style and rendering mode.
void RenderFaces(const uint8_t* data, size_t size)
{
    Font font(kMemBaseObject);
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontNames({"Fuzz"});
    font.SetFontSize(1 + data[0] % 64);
    font.SetFontRenderingMode((data[0] >> 6) & 3);
    font.SetFontData(reinterpret_cast<const char*>(data + 1), size - 1);
    font.LoadFaces();
    const int style = (data[0] >> 3) & 3;
    for (uint32_t c : {uint32_t('A'), uint32_t('W'), uint32_t('-'), uint32_t(' '), uint32_t(0x4E00)})
    {
        GlyphBitmap glyph;
        font.RenderGlyphBitmap(c, 0, style, glyph);
        font.CacheCharacter(c, 0, 0, style);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    RegisterDefaultTypeConverters();
    RegisterEngineRenamedFields();
    InitializeFreeType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        ReadBinary<BinaryObjectReader>(cacher, input.start, input.rangeSize, 0);
        ReadBinary<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
    });
    if (size == 0)
        return 0;
    ReadMatching(data + 1, size - 1, (data[0] & 1) ? kSerializeSwapBytes : 0);
    RenderFaces(data, size);
    return 0;
}
