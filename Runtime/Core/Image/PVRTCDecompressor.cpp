/*
 * Decodes PVRTC textures to 8-bit RGBA. Each 8-byte block holds two colours and a word of
 * modulation bits, and blocks are stored in an interleaved order. For each pixel, the decoder
 * blends the low and the high colours of the four surrounding blocks, then mixes the two results
 * by a weight taken from the modulation bits. Neighbour lookups wrap around the edges by masking,
 * which is why sizes must be powers of two.
 */
#include "Runtime/Core/Image/PVRTCDecompressor.h"

#include <algorithm>
#include <cstring>

namespace
{
// A block colour with 5-bit red, green and blue and 4-bit alpha.
struct BlockColor
{
    int r, g, b, a;
};

int Widen4(int v)
{
    // Repeats the top bit at the bottom so the full range is reached: 15 becomes 31, and 8 becomes
    // 17.
    return (v << 1) | (v >> 3);
}

BlockColor UnpackColor(std::uint32_t bits, bool high)
{
    // The top bit marks an opaque colour. The low colour has one blue bit fewer in both forms,
    // because its bit 0 holds the block's mode flag, hence the shifts by 1.
    if (bits & 0x8000)
    {
        const int blue = high ? int(bits & 0x1f) : Widen4(int((bits >> 1) & 0xf));
        return {int((bits >> 10) & 0x1f), int((bits >> 5) & 0x1f), blue, 15};
    }
    // Three blue bits widen to five by repetition, so 5 becomes 22. Alpha has three bits and is
    // doubled, so it reaches at most 14 here; 15 belongs to opaque colours.
    const int blue = high ? Widen4(int(bits & 0xf)) : ((int((bits >> 1) & 7) << 2) | (int((bits >> 1) & 7) >> 1));
    return {Widen4(int((bits >> 8) & 0xf)), Widen4(int((bits >> 4) & 0xf)), blue, int((bits >> 12) & 7) * 2};
}

struct Block
{
    std::uint32_t modulation;
    BlockColor low, high;
    bool modeFlag;
};

struct Level
{
    const std::uint8_t* source;
    std::uint32_t xBlocks, yBlocks;
    int width, height, blockWidth;
    bool twoBit;

    Block ReadBlock(std::uint32_t bx, std::uint32_t by) const
    {
        // The two twiddled values occupy different bits, so their sum is the block's index.
        const std::uint8_t* p =
            source + std::size_t(PVRTCTwiddleY(yBlocks, xBlocks, by) + PVRTCTwiddleX(yBlocks, xBlocks, bx)) * 8;
        std::uint32_t words[2];
        std::memcpy(words, p, 8);
        const std::uint32_t color = words[1];
        return {words[0], UnpackColor(color & 0xfffe, false), UnpackColor(color >> 16, true), (color & 1) != 0};
    }

    // The stored 2-bit modulation value of pixel (x, y), which lies in a
    // block where it has one: 4-bit formats, 2-bit mode 0, or 2-bit mode 1
    // with x + y even.
    int StoredValue(int x, int y) const
    {
        // Callers pass neighbours such as x = -1; the mask wraps them to the opposite edge.
        x &= width - 1;
        y &= height - 1;
        const Block block = ReadBlock(std::uint32_t(x / blockWidth), std::uint32_t(y / 4));
        const int px = x % blockWidth, py = y % 4;
        if (!twoBit)
            return int((block.modulation >> (2 * (py * 4 + px))) & 3);
        // One bit per pixel: it selects 3 or 0, the two ends of the weight table.
        if (!block.modeFlag)
            return (block.modulation >> (py * 8 + px)) & 1 ? 3 : 0;
        // Half the pixels have a stored value, so two neighbouring columns share one 2-bit slot.
        return int((block.modulation >> (2 * (py * 4 + px / 2))) & 3);
    }
};

// Shares of the high colour in eighths.
constexpr int kWeights[4] = {0, 3, 5, 8};
// Values 1 and 2 both mix evenly; value 2 also makes the pixel transparent, which the caller
// handles.
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Bilinear blend of the four blocks' colours at (dx, dy) in the cell,
// widened to 8 bits: (red, green, blue, alpha).
void Interpolate(const BlockColor& p, const BlockColor& q, const BlockColor& r, const BlockColor& s, int dx, int dy,
                 bool twoBit, int out[4])
{
    const int pv[4] = {p.r, p.g, p.b, p.a}, qv[4] = {q.r, q.g, q.b, q.a};
    const int rv[4] = {r.r, r.g, r.b, r.a}, sv[4] = {s.r, s.g, s.b, s.a};
    const int scale = twoBit ? 8 : 4;
    for (int c = 0; c < 4; ++c)
    {
        // The blend is left undivided to keep precision: the weights add up to 16, or 32 for 2-bit
        // formats.
        const int top = scale * pv[c] + dx * (qv[c] - pv[c]);
        const int bottom = scale * rv[c] + dx * (sv[c] - rv[c]);
        int v = 4 * top + dy * (bottom - top);
        if (c < 3)
            v = twoBit ? v >> 2 : v >> 1;
        else if (twoBit)
            v >>= 1;
        // Repeating the top bits fills 8 bits. In a 4-bit format, red 31 gives 496, halved to 248,
        // plus 7 is 255; alpha 15 gives 240, plus 15 is 255.
        out[c] = c < 3 ? v + (v >> 5) : v + (v >> 4);
    }
}
} // namespace

// Spreads the row bits over the even positions, up to the size of the smaller side; the surplus
// bits of a longer side go on top. With 8 rows and 4 columns, row 5 gives 1 from its low bits and
// 16 from the rest, so 17.
std::uint32_t PVRTCTwiddleY(std::uint32_t yBlocks, std::uint32_t xBlocks, std::uint32_t blockY)
{
    const std::uint32_t smaller = std::min(yBlocks, xBlocks);
    std::uint32_t result = 0, k = 0;
    for (; (1u << k) < smaller; ++k)
        result |= ((blockY >> k) & 1) << (2 * k);
    if (yBlocks >= xBlocks)
        result |= (blockY >> k) << (2 * k);
    return result;
}

std::uint32_t PVRTCTwiddleX(std::uint32_t yBlocks, std::uint32_t xBlocks, std::uint32_t blockX)
{
    const std::uint32_t smaller = std::min(yBlocks, xBlocks);
    std::uint32_t result = 0, k = 0;
    for (; (1u << k) < smaller; ++k)
        result |= ((blockX >> k) & 1) << (2 * k + 1);
    // Strictly less here against greater-or-equal for rows, so just one of the two functions
    // places surplus bits.
    if (yBlocks < xBlocks)
        result |= (blockX >> k) << (2 * k);
    return result;
}

bool DecompressPVRTC(TextureFormat format, int width, int height, const std::uint8_t* source, int stride,
                     std::uint8_t* destination)
{
    if (!IsPVRTCTextureFormat(format))
        return false;
    if (width <= 0 || height <= 0)
        return true;
    // The neighbourhood arithmetic masks with width - 1 and height - 1.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;

    const bool twoBit = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
    const int blockWidth = twoBit ? 8 : 4;
    // At least two blocks each way, so a source for a tiny image must still hold four blocks, 32
    // bytes.
    const Level level{source,
                      std::uint32_t(std::max(width / blockWidth, 2)),
                      std::uint32_t(std::max(height / 4, 2)),
                      width,
                      height,
                      blockWidth,
                      twoBit};

    Block cell[4] = {};
    // No block index equals this value, so the first pixel loads the cell.
    std::uint32_t cachedX = ~0u, cachedY = ~0u;
    for (int y = 0; y < height; ++y)
    {
        // Block colours sit at block centres, hence the offset of half a block. At height 16, row
        // 0 wraps to 14, so it blends block row 3 with block row 0 at dy = 2.
        const std::uint32_t by0 = std::uint32_t(((y - 2) & (height - 1)) / 4);
        const std::uint32_t by1 = (by0 + 1) & (level.yBlocks - 1);
        const int dy = (y - 2) & 3;
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t bx0 = std::uint32_t(((x - blockWidth / 2) & (width - 1)) / blockWidth);
            if (bx0 != cachedX || by0 != cachedY)
            {
                const std::uint32_t bx1 = (bx0 + 1) & (level.xBlocks - 1);
                cell[0] = level.ReadBlock(bx0, by0);
                cell[1] = level.ReadBlock(bx1, by0);
                cell[2] = level.ReadBlock(bx0, by1);
                cell[3] = level.ReadBlock(bx1, by1);
                cachedX = bx0;
                cachedY = by0;
            }
            const int dx = (x - blockWidth / 2) & (blockWidth - 1);
            int low[4], high[4];
            Interpolate(cell[0].low, cell[1].low, cell[2].low, cell[3].low, dx, dy, twoBit, low);
            Interpolate(cell[0].high, cell[1].high, cell[2].high, cell[3].high, dx, dy, twoBit, high);

            const Block own = level.ReadBlock(std::uint32_t(x / blockWidth), std::uint32_t(y / 4));
            int weight;
            bool punchThrough = false;
            if (twoBit && own.modeFlag && ((x + y) & 1))
                weight = (kWeights[level.StoredValue(x, y - 1)] + kWeights[level.StoredValue(x, y + 1)] +
                          kWeights[level.StoredValue(x - 1, y)] + kWeights[level.StoredValue(x + 1, y)] + 2) /
                         4;
            else
            {
                const int value = level.StoredValue(x, y);
                const bool punchThroughMode = !twoBit && own.modeFlag;
                weight = punchThroughMode ? kPunchThroughWeights[value] : kWeights[value];
                punchThrough = punchThroughMode && value == 2;
            }

            // The stride counts pixels, not bytes.
            std::uint8_t* out = destination + (std::size_t(y) * std::size_t(stride) + std::size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = std::uint8_t(((high[c] - low[c]) * weight + 8 * low[c]) >> 3);
            if (punchThrough)
                out[3] = 0;
        }
    }
    return true;
}
