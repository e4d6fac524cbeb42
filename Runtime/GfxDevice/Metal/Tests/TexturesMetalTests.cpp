/*
 * Checks texture uploads, format mapping, sampler sharing, binding and the entry pool of the Metal
 * device. Most tests drive the device through one texture ID, then look at the resulting texture,
 * the recorded encoder commands or the logged messages. Formats are often given as bare numbers,
 * the same ones the format switches use. The pool test at the end needs no device and works on a
 * pool of its own.
 */
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class TexturesMetalTest : public MetalDeviceTest
{
protected:
    // Runs before the base fixture is torn down, so m_Device is still usable. A test may leave the
    // ID without a texture, as the format 21 upload does, and deleting it must then do no harm.
    ~TexturesMetalTest() override { m_Device.DeleteTexture(m_ID); }

    // Looks the texture up anew on each call, because an upload may replace it. The result is null
    // when the ID has no texture.
    GpuKitTexture* Texture() { return GetMetalTexture(State(), m_ID); }

    GfxTextureID m_ID = m_Device.CreateTextureID();
};

TEST_F(TexturesMetalTest, LevelsSmallerThanACompressionBlockAreLeftOut)
{
    struct Case
    {
        TextureFormat format;
        TextureKindMetal kind;
        int mipCount;
        int levels;
    };
    // The count drops log2 of the smallest usable size: 16 for format 30 gives 10 - 4 = 6, 8 for
    // format 32 gives 10 - 3 = 7, and 16 for that format on a cube gives 9 - 4 = 5. Format 30 with
    // 3 levels would fall below one and stays at 1. Formats 4 and 37 lose nothing.
    const Case cases[] = {
        {30, kTextureKind2DMetal, 10, 6},  {32, kTextureKind2DMetal, 10, 7}, {32, kTextureKindCubeMetal, 9, 5},
        {45, kTextureKind2DMetal, 10, 8},  {30, kTextureKind2DMetal, 3, 1},  {4, kTextureKind2DMetal, 10, 10},
        {37, kTextureKind2DMetal, 10, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUploadLevelCountMetal(c.format, c.kind, c.mipCount), c.levels) << c.format << " " << c.kind;

    // A 2-bpp PVRTC chain of 512 x 512 gets levels down to 16 x 16.
    const size_t bytes = size_t(ComputeMipChainSize(512, 512, 30, 10));
    const auto data = std::make_unique<uint8_t[]>(bytes);
    m_Device.UploadTexture2D(m_ID, 2, data.get(), bytes, 512, 512, 30, 10, 0, 0);
    ASSERT_NE(Texture(), nullptr);
    EXPECT_EQ(Texture()->GetMipmapLevelCount(), 6u);
    EXPECT_EQ(Texture()->GetLevelSize(5).width, 16u);
    EXPECT_EQ(Texture()->GetPixelFormat(), kGpuKitPixelPVRTCRGB2);
}

TEST_F(TexturesMetalTest, RGBPixelsArriveAsRGBAWithOpaqueAlpha)
{
    // 2 x 2 RGB24 with 2 levels; the second level's one pixel is (7, 8, 9).
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60, 7, 8, 9};
    // The last argument, 1, picks the sRGB pixel format. Level 0 takes 12 source bytes and level 1
    // the 3 after them, although the texture receives 16 and 4.
    m_Device.UploadTexture2D(m_ID, 2, rgb.data(), rgb.size(), 2, 2, kTexFormatRGB24, 2, 0, 1);
    ASSERT_NE(Texture(), nullptr);
    EXPECT_EQ(Texture()->GetPixelFormat(), kGpuKitPixelRGBA8UnormSRGB);
    EXPECT_EQ(ReadLevel(*Texture(), 0),
              (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(ReadLevel(*Texture(), 1), (std::vector<uint8_t>{7, 8, 9, 255}));
}

TEST_F(TexturesMetalTest, UploadsReadOnlyTheDataGivenAndRemakeTexturesThatNoLongerFit)
{
    // Data for level 0 of a 4 x 4 chain of three levels, and no more.
    const auto data = std::make_unique<uint8_t[]>(64);
    std::fill_n(data.get(), 64, 5);
    {
        LogCapture log;
        // The full chain needs 64 + 16 + 4 = 84 bytes. Level 0 uses up all 64, so level 1 is
        // reported as missing and the upload stops there.
        m_Device.UploadTexture2D(m_ID, 2, data.get(), 64, 4, 4, kTexFormatRGBA32, 3, 0, 0);
        EXPECT_TRUE(log.Contains("the data ends before the mip level"));
    }
    // Holding a reference keeps the first texture alive after it is replaced. Otherwise a new
    // texture could get the same address, and the pointer comparison below would prove nothing.
    GpuKitRef<GpuKitTexture> first(Texture());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetMipmapLevelCount(), 3u);
    EXPECT_EQ(ReadLevel(*first, 0)[63], 5);
    EXPECT_EQ(ReadLevel(*first, 1)[0], 0) << "levels the data lacks are not uploaded";

    m_Device.UploadTexture2D(m_ID, 2, data.get(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_NE(Texture(), first.Get()) << "another level count";
    GpuKitRef<GpuKitTexture> second(Texture());
    m_Device.UploadTexture2D(m_ID, 2, data.get(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_EQ(Texture(), second.Get()) << "the same texture again";
    m_Device.UploadTexture2D(m_ID, 2, data.get(), 16, 2, 2, kTexFormatBGRA32, 1, 0, 0);
    EXPECT_EQ(Texture()->GetWidth(), 2u);
    EXPECT_EQ(Texture()->GetPixelFormat(), kGpuKitPixelBGRA8Unorm);

    {
        LogCapture log;
        // Format 21 maps to the invalid pixel format, so no texture can be made, and the previous
        // one must not stay behind under the ID.
        m_Device.UploadTexture2D(m_ID, 2, data.get(), 64, 2, 2, 21, 1, 0, 0);
        EXPECT_EQ(Texture(), nullptr) << "no pixel format: the ID is unmapped";
    }
}

TEST_F(TexturesMetalTest, SubRectanglesFitTheTextureAndTheData)
{
    const std::vector<uint8_t> zeros(64, 0);
    m_Device.UploadTexture2D(m_ID, 2, zeros.data(), zeros.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    // The 2 x 1 rectangle at x 2, y 3 covers the last two pixels of the 4 x 4 level. Pixel 3 * 4 +
    // 2 = 14 starts at byte 56, which leaves the 8 bytes compared below.
    m_Device.UploadTextureSubData2D(m_ID, rgb.data(), rgb.size(), 0, 2, 3, 2, 1, kTexFormatRGB24, 0);
    const std::vector<uint8_t> level = ReadLevel(*Texture(), 0);
    EXPECT_EQ(std::vector<uint8_t>(level.begin() + (3 * 4 + 2) * 4, level.end()),
              (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    LogCapture log;
    // Three uploads that must be refused, one for each message below: 5 bytes where 6 are needed,
    // one-byte pixels for a four-byte texture, and a rectangle from x 3 to 5 in a level 4 wide.
    m_Device.UploadTextureSubData2D(m_ID, rgb.data(), rgb.size() - 1, 0, 0, 0, 2, 1, kTexFormatRGB24, 0);
    m_Device.UploadTextureSubData2D(m_ID, rgb.data(), rgb.size(), 0, 0, 0, 2, 1, kTexFormatAlpha8, 0);
    m_Device.UploadTextureSubData2D(m_ID, zeros.data(), zeros.size(), 0, 3, 0, 2, 1, kTexFormatRGBA32, 0);
    EXPECT_TRUE(log.Contains("the data does not hold the rectangle"));
    EXPECT_TRUE(log.Contains("do not fit the texture"));
    EXPECT_TRUE(log.Contains("the region lies outside the level"));
    EXPECT_EQ(ReadLevel(*Texture(), 0), level);
}

TEST_F(TexturesMetalTest, SamplerStatesAreSharedBySamplingAndClampAnisotropy)
{
    struct Case
    {
        int filter, wrap, anisotropy;
        GpuKitSamplerMinMagFilter minMag;
        GpuKitSamplerMipFilter mip;
        GpuKitSamplerAddressMode address;
        uint32_t maxAnisotropy;
        const char* label;
    };
    // Anisotropy 0 leaves the sampler at 1, 4 passes through and 32 is cut to 16. Filters 1 and 2
    // differ in the mip filter alone.
    const Case cases[] = {
        {0, 0, 0, kGpuKitFilterNearest, kGpuKitMipFilterNearest, kGpuKitAddressRepeat, 1, "Sampler_flt0_wrap0"},
        {1, 1, 4, kGpuKitFilterLinear, kGpuKitMipFilterNearest, kGpuKitAddressClampToEdge, 4, "Sampler_flt1_wrap1"},
        {2, 0, 32, kGpuKitFilterLinear, kGpuKitMipFilterLinear, kGpuKitAddressRepeat, 16, "Sampler_flt2_wrap0"},
    };
    const std::vector<uint8_t> pixel(4, 0);
    m_Device.UploadTexture2D(m_ID, 2, pixel.data(), pixel.size(), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    for (const Case& c : cases)
    {
        m_Device.SetTextureParams(m_ID, 2, c.filter, c.wrap, c.anisotropy, 0, false, 0);
        GpuKitSamplerState* sampler = GetSamplerStateMetal(State(), FindTextureEntryMetal(State(), m_ID)->sampling);
        ASSERT_NE(sampler, nullptr);
        const GpuKitSamplerProperties& p = sampler->GetProperties();
        EXPECT_EQ(p.minFilter, c.minMag) << c.label;
        EXPECT_EQ(p.magFilter, c.minMag) << c.label;
        EXPECT_EQ(p.mipFilter, c.mip) << c.label;
        EXPECT_EQ(p.sAddressMode, c.address) << c.label;
        EXPECT_EQ(p.rAddressMode, c.address) << c.label;
        EXPECT_EQ(p.maxAnisotropy, c.maxAnisotropy) << c.label;
        EXPECT_EQ(sampler->GetLabel(), c.label);
    }
    const GfxTextureID other = m_Device.CreateTextureID();
    m_Device.UploadTexture2D(other, 2, pixel.data(), pixel.size(), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    // The same settings as the last case, under another ID: both must give the same sampler
    // object, so four parameter calls leave three samplers alive.
    m_Device.SetTextureParams(other, 2, 2, 0, 32, 0, false, 0);
    EXPECT_EQ(GetSamplerStateMetal(State(), FindTextureEntryMetal(State(), other)->sampling),
              GetSamplerStateMetal(State(), FindTextureEntryMetal(State(), m_ID)->sampling));
    EXPECT_EQ(Gpu().GetLiveSamplerStateCount(), 3);
    m_Device.DeleteTexture(other);
}

TEST_F(TexturesMetalTest, TexturesBindOnceToTheOpenPassAndUnknownIDsBindNothing)
{
    const std::vector<uint8_t> pixel(4, 0);
    m_Device.UploadTexture2D(m_ID, 2, pixel.data(), pixel.size(), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    StartDisplayFrame(2, 2);
    // Bindings are encoded just while a pass is open, so the pass has to start before SetTextures.
    EnsureRenderPassMetal(State());
    // The second ID has no texture, so unit 4 stays at 0. Repeating the first binding adds no
    // commands, since unit 3 already records that ID.
    const GfxTextureBinding bindings[] = {{m_ID, 3, 1}, {m_ID + 1000, 4, 4}};
    m_Device.SetTextures(kShaderFragment, 2, bindings);
    m_Device.SetTextures(kShaderFragment, 1, bindings);
    m_Device.SetTextureLabel(m_ID, "white");
    EXPECT_EQ(Texture()->GetLabel(), "white");
    // The vertex stage has its own record of bound IDs, so the same texture is encoded again for
    // it.
    const GfxTextureBinding vertex = {m_ID, 0, 0};
    m_Device.SetTextures(kShaderVertex, 1, &vertex);
    EXPECT_EQ(State().boundTextures[kShaderFragment][3], m_ID);
    EXPECT_EQ(State().boundTextures[kShaderFragment][4], 0);
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const std::vector<std::string> stream = frame->DescribeCommands();
    EXPECT_EQ(
        std::vector<std::string>(stream.begin() + 3, stream.end()),
        (std::vector<std::string>{"fragmentTexture 3 70 1x1", "fragmentSampler 1 Sampler_flt0_wrap0",
                                  "vertexTexture 0 70 1x1", "vertexSampler 0 Sampler_flt0_wrap0", "endEncoding"}));
}

TEST_F(TexturesMetalTest, FormatsMapToPixelFormatsAndTheirUploadFormats)
{
    struct Case
    {
        TextureFormat format;
        bool sRGB;
        GpuKitPixelFormat pixelFormat;
        TextureFormat uploadFormat;
    };
    // Formats 2 and 8 name a different upload format, which makes the uploader convert; the others
    // upload as given.
    const Case cases[] = {
        {2, false, kGpuKitPixelABGR4Unorm, 13},     {8, true, kGpuKitPixelRGBA8UnormSRGB, 4},
        {9, false, kGpuKitPixelR16Unorm, 9},        {14, true, kGpuKitPixelBGRA8UnormSRGB, 14},
        {33, true, kGpuKitPixelPVRTCRGBA4SRGB, 33}, {47, false, kGpuKitPixelEACRGBA8, 47},
        {21, false, kGpuKitPixelInvalid, 21},
    };
    for (const Case& c : cases)
    {
        const TexturePixelFormatMetal mapping = GetTexturePixelFormatMetal(c.format, c.sRGB);
        EXPECT_EQ(mapping.pixelFormat, c.pixelFormat) << c.format;
        EXPECT_EQ(mapping.uploadFormat, c.uploadFormat) << c.format;
    }
    EXPECT_EQ(GetRenderTexturePixelFormatMetal(16, true), kGpuKitPixelR8UnormSRGB);
    EXPECT_EQ(GetRenderTexturePixelFormatMetal(9, false), kGpuKitPixelRG11B10Float);
    EXPECT_EQ(GetRenderTexturePixelFormatMetal(21, false), kGpuKitPixelInvalid);
}

TEST(TextureEntryPoolMetalTest, EntriesComeFromPagesAndAreReused)
{
    TextureEntryPoolMetal pool;
    std::vector<TextureEntryMetal*> entries;
    for (int i = 0; i < TextureEntryPoolMetal::kEntriesPerPage; ++i)
        entries.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetPageCount(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entries[0]) % TextureEntryPoolMetal::kPageBytes, 0u);

    entries[3]->sampling.filter = 2;
    // After these two calls the page's free list runs 3, 7, end, so the page hands out 3, then 7,
    // and is full again.
    pool.Free(entries[7]);
    pool.Free(entries[3]);
    EXPECT_EQ(pool.Allocate(), entries[3]) << "the last freed entry comes first";
    EXPECT_EQ(entries[3]->sampling.filter, 0) << "a fresh entry";
    EXPECT_EQ(pool.Allocate(), entries[7]);
    entries.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetPageCount(), 2u) << "a full page adds one";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entries.back()) % TextureEntryPoolMetal::kPageBytes, 0u);
    EXPECT_TRUE(pool.Owns(entries.back()));
    int other = 0;
    EXPECT_FALSE(pool.Owns(&other));
    // Entries 3 and 7 came back at their old addresses, so the vector lists the 256 live entries
    // once each. They must be freed before the pool is destroyed.
    for (TextureEntryMetal* entry : entries)
        pool.Free(entry);
}
} // namespace
