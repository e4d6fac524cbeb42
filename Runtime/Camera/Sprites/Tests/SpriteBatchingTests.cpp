/*
 * Checks how a list of draw entries is cut into runs small enough for one batch, and how sprite
 * vertices are written in the layout a channel mask asks for. The run tests need only sizes, so
 * the fixture resizes the sprites' lists without filling them and returns each run as three
 * numbers. The last test calls the transform directly on hand-made arrays and reads the bytes
 * back.
 */
#include "Runtime/Camera/Sprites/SpriteBatching.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Sprite renderers over sprites of the given index counts (one vertex per
// index); a count below 0 makes a renderer without a sprite.
class SpriteBatchFixture
{
public:
    explicit SpriteBatchFixture(std::initializer_list<int> indexCounts)
    {
        for (int indexCount : indexCounts)
        {
            auto renderer = std::make_unique<ScopedObject<SpriteRenderer>>();
            if (indexCount >= 0)
            {
                auto sprite = std::make_unique<ScopedObject<Sprite>>();
                (*sprite)->GetWritableRenderData().indices.resize(size_t(indexCount));
                (*sprite)->GetWritableRenderData().vertices.resize(size_t(indexCount));
                (*renderer)->SetSprite(sprite->object);
                m_Sprites.push_back(std::move(sprite));
            }
            DrawBatchEntry entry;
            entry.worldMatrix.SetIdentity();
            entry.renderer = renderer->object;
            entries.push_back(entry);
            // entries holds a plain pointer to the renderer, so its owner is kept too; growing
            // this vector moves the unique_ptr, not the object.
            m_Renderers.push_back(std::move(renderer));
        }
    }

    // Each run as {first, count, indices}.
    std::vector<std::vector<int>> Runs() const
    {
        std::vector<std::vector<int>> runs;
        ForEachSpriteBatch(entries.data(), int(entries.size()), [&](int first, int count, int indices, int vertices) {
            // True only while each sprite has one vertex per index: after SetVertexCount, read the
            // runs with VertexRuns instead.
            EXPECT_EQ(indices, vertices);
            runs.push_back({first, count, indices});
        });
        return runs;
    }

    // Gives sprite i (every renderer has one) that many vertices.
    void SetVertexCount(size_t i, int vertexCount)
    {
        (*m_Sprites[i])->GetWritableRenderData().vertices.resize(size_t(vertexCount));
    }

    // Each run as {first, count, vertices}.
    std::vector<std::vector<int>> VertexRuns() const
    {
        std::vector<std::vector<int>> runs;
        ForEachSpriteBatch(entries.data(), int(entries.size()), [&](int first, int count, int, int vertices) {
            runs.push_back({first, count, vertices});
        });
        return runs;
    }

    std::vector<DrawBatchEntry> entries;

private:
    // Renderers without a sprite add nothing here, so index i matches entry i only if no count was
    // negative. Declared before m_Renderers and so destroyed after them.
    std::vector<std::unique_ptr<ScopedObject<Sprite>>> m_Sprites;
    std::vector<std::unique_ptr<ScopedObject<SpriteRenderer>>> m_Renderers;
};

using Runs = std::vector<std::vector<int>>;

TEST(SpriteBatching, RunsAreCappedByIndexCount)
{
    // The third sprite would bring the run to 2100 indices and starts a new one; the next line
    // shows that 2048 still fits.
    EXPECT_EQ(SpriteBatchFixture({1000, 1000, 100}).Runs(), (Runs{{0, 2, 2000}, {2, 1, 100}}));
    EXPECT_EQ(SpriteBatchFixture({1024, 1024}).Runs(), (Runs{{0, 2, 2048}}));
    EXPECT_EQ(SpriteBatchFixture({6, 3000, 6}).Runs(), (Runs{{0, 1, 6}, {1, 1, 3000}, {2, 1, 6}}))
        << "a sprite above the cap is drawn alone";
    EXPECT_EQ(SpriteBatchFixture({6, -1, 6}).Runs(), (Runs{{0, 3, 12}})) << "a missing sprite stays inside the run";
    EXPECT_EQ(SpriteBatchFixture({-1, 0}).Runs(), Runs{}) << "nothing to draw";
    SpriteBatchFixture secondSlot({6, 6, 6});
    secondSlot.entries[1].subsetIndex = 1;
    EXPECT_EQ(secondSlot.Runs(), (Runs{{0, 3, 12}})) << "a material slot above 0 adds nothing";
}

TEST(SpriteBatching, RunsAreCappedByWhatSixteenBitIndicesReach)
{
    SpriteBatchFixture sprites({6, 6, 6});
    // 40000 + 25536 is 65536, whose last vertex has index 65535, the largest 16-bit value. With 18
    // indices in all, the index cap plays no part.
    sprites.SetVertexCount(0, 40000);
    sprites.SetVertexCount(1, 25536);
    sprites.SetVertexCount(2, 1);
    EXPECT_EQ(sprites.VertexRuns(), (Runs{{0, 2, 65536}, {2, 1, 1}})) << "65536 vertices still fit";
    // One vertex more makes 65537, so the second sprite opens a new run, which then takes the
    // third: 25537 + 1.
    sprites.SetVertexCount(1, 25537);
    EXPECT_EQ(sprites.VertexRuns(), (Runs{{0, 1, 40000}, {1, 2, 25538}}));
}

// The layout for mask 0x8F, with offsets 0, 12, 24, 28 and 36 and no padding.
struct WrittenVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
    float tangent[4];
};

TEST(SpriteBatching, VerticesFollowTheMaskAndMatrix)
{
    const uint32_t normalBit = 1u << kShaderChannelNormal;
    const uint32_t tangentBit = 1u << kShaderChannelTangent;
    // Position, colour and uv are there even when nothing is asked for: 12 + 4 + 8 = 24 bytes.
    // Normal and tangent add 12 + 16 to make 52, and the second uv set is dropped.
    EXPECT_EQ(GetSpriteChannelMask(0), 0x0Du);
    EXPECT_EQ(GetSpriteChannelMask(tangentBit), 0x0Du) << "no tangent without normals";
    EXPECT_EQ(GetSpriteChannelMask(normalBit | tangentBit | 1u << kShaderChannelTexCoord1), 0x8Fu);
    EXPECT_EQ(GetSpriteVertexStride(0x0D), 24u);
    EXPECT_EQ(GetSpriteVertexStride(0x8F), 52u);

    const SpriteVertex source[2] = {{Vector3f(1, 2, 0), Vector2f(0.25f, 0.5f)}, {Vector3f(-1, 0, 0), Vector2f(1, 0)}};
    const uint16_t indices[3] = {0, 1, 0};
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 3, 4));
    // x becomes 2x + 10, so the second source vertex, at x = -1, lands at 8.
    matrix.Get(0, 3) = 10;
    std::vector<uint8_t> bytes(2 * 52);
    uint16_t written[3];
    TransformSpriteVertices(bytes.data(), written, 0x8F, matrix, source, 2, indices, 3, ColorRGBA32(1, 2, 3, 4), 5);
    WrittenVertex vertex;
    static_assert(sizeof(WrittenVertex) == 52);
    std::memcpy(&vertex, bytes.data() + 52, 52);
    EXPECT_EQ(vertex.position, Vector3f(8, 0, 0));
    EXPECT_EQ(vertex.normal, Vector3f(0, 0, -4)) << "the negated, unnormalised z axis";
    EXPECT_EQ(vertex.color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(vertex.uv, Vector2f(1, 0));
    EXPECT_EQ(vertex.tangent[0], 2.0f);
    EXPECT_EQ(vertex.tangent[3], -1.0f);
    // The last argument, 5, is the base added to each index.
    EXPECT_EQ(written[0], 5);
    EXPECT_EQ(written[1], 6);

    // Without normals: position, colour, uv only.
    std::vector<uint8_t> small(24);
    Matrix4x4f identity;
    identity.SetIdentity();
    TransformSpriteVertices(small.data(), written, 0x0D, identity, source, 1, indices, 1, ColorRGBA32(9, 9, 9, 9), 0);
    Vector2f uv;
    std::memcpy(&uv, small.data() + 16, 8);
    EXPECT_EQ(uv, Vector2f(0.25f, 0.5f));
    EXPECT_EQ(small[12], 9);
}
} // namespace
