/*
 * Tests sprites from the stored bytes to the computed coordinates. Sprites are built through their
 * setters, written to bytes, read into a second sprite and compared, which shows what is stored,
 * what is recomputed on awake and what the check on reading drops. The FirstLayout types write the
 * older vertex layout so that the matching reader can be tried on it. Tests that need a texture
 * declare a RecordingDeviceScope first, so the device outlives the texture.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The first stored layout of a sprite's vertices, which also carried their
// texture coordinates; only the fields the test needs.
struct FirstLayoutSpriteVertex
{
    Vector3f pos;
    Vector2f uv;
};

template<>
struct SerializeTraits<FirstLayoutSpriteVertex>
{
    static constexpr size_t kPlainUnit = 0;
    // The type string is that of the current vertex, so the reader takes this record for an older
    // version of the same type and not for another type.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    static void Transfer(FirstLayoutSpriteVertex& data, TransferFunction& transfer)
    {
        // Version 1 is what makes the current reader look for the stored uv.
        transfer.SetVersion(1);
        transfer.Transfer(data.pos, "pos");
        transfer.Transfer(data.uv, "uv");
    }
};

struct FirstLayoutRenderData
{
    dynamic_array<FirstLayoutSpriteVertex> vertices{kMemTempAlloc};
};

template<>
struct SerializeTraits<FirstLayoutRenderData>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    static void Transfer(FirstLayoutRenderData& data, TransferFunction& transfer)
    {
        // Vertices are the only field written, so the reader meets a record that lacks the rest of
        // the render data.
        transfer.Transfer(data.vertices, "vertices");
    }
};

namespace
{
struct FirstLayoutSprite
{
    FirstLayoutRenderData rd;
    static const char* GetTypeString() { return "Sprite"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The field name has to equal the one Sprite uses, since the matching reader pairs fields
        // by the names in the type tree.
        transfer.Transfer(rd, "m_RD");
    }
};
} // namespace

namespace
{
// A sprite over a whole 100 x 100 region drawn as two triangles of a unit quad.
void MakeQuadSprite(Sprite& sprite, Texture2D* texture)
{
    sprite.SetRect(Rectf(0, 0, 100, 100));
    SpriteRenderData& rd = sprite.GetWritableRenderData();
    rd.texture = texture;
    rd.textureRect = Rectf(0, 0, 100, 100);
    // Scale 100 and offset 50 map the corners at -0.5 and 0.5 to pixels 0 and 100.
    rd.uvTransform = Vector4f(100, 50, 100, 50);
    for (Vector2f corner : {Vector2f(-0.5f, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(-0.5f, 0.5f), Vector2f(0.5f, 0.5f)})
        rd.vertices.push_back(SpriteVertex{Vector3f(corner.x, corner.y, 0), Vector2f()});
    // Vertices 1 and 2 form the shared diagonal, and both triangles run clockwise with y pointing
    // up.
    for (uint16_t index : {0, 2, 1, 1, 2, 3})
        rd.indices.push_back(index);
}

TEST(Sprite, LoadedSquareSpriteHasCentredPivotBoundsAndComputedUVs)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, 0, 1, -1));
    ScopedObject<Sprite> written;
    MakeQuadSprite(*written, texture.object);
    // A value no computation here would give: if it came back after the read, the coordinates
    // would have been stored.
    written->GetWritableRenderData().vertices[3].uv = Vector2f(7, 7);

    ScopedObject<Sprite> sprite;
    ReadObjectFromBytes(WriteObjectToBytes(*written), *sprite);
    ASSERT_EQ(sprite->GetRenderData().vertices.size(), 4u);
    EXPECT_EQ(sprite->GetRenderData().vertices[3].uv, Vector2f()) << "coordinates are not stored";
    EXPECT_EQ(sprite->GetRenderData().indices.size(), 6u);
    EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    sprite->AwakeAfterLoad(0);

    EXPECT_EQ(sprite->GetPivot(), Vector2f(0.5f, 0.5f));
    const AABB bounds = sprite->GetBounds(0, 0);
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.1f));
    // The expected values divide by the size the texture reports, as GenerateUVs does, and not by
    // the 100 pixels asked for.
    const float w = float(texture->GetGLWidth());
    EXPECT_FLOAT_EQ(sprite->GetRenderData().vertices[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(sprite->GetRenderData().vertices[3].uv.x, 100.0f / w);
    EXPECT_FLOAT_EQ(sprite->GetRenderData().vertices[3].uv.y, 100.0f / float(texture->GetGLHeight()));
    EXPECT_FALSE(sprite->GetRenderData().textureChanged);
}

TEST(Sprite, FirstLayoutVerticesKeepStoredUVsUntilTheAwake)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    FirstLayoutSprite stored;
    stored.rd.vertices.push_back(FirstLayoutSpriteVertex{Vector3f(0.5f, 0.5f, 0), Vector2f(0.75f, 0.25f)});
    TypeTree tree;
    BuildTypeTree(stored, tree);

    ScopedObject<Sprite> sprite;
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    // Texture and rectangle are set before the read because the old record holds neither, and the
    // read leaves them in place for the awake.
    rd.texture = texture.object;
    rd.textureRect = Rectf(0, 0, 4, 4);
    ReadObjectMatching(tree, WriteToBytes(stored), *sprite);
    // The lone vertex survives the check on reading, since an empty index list counts as whole
    // triangles.
    ASSERT_EQ(rd.vertices.size(), 1u);
    EXPECT_EQ(rd.vertices[0].pos, Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(0.75f, 0.25f));
    sprite->AwakeAfterLoad(0);
    // With the default transform, scale 1 and offset 0, the position 0.5 over 4 texels gives
    // 0.125.
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(0.125f, 0.125f));
}

TEST(Sprite, BoundsFollowOffsetAndPixelsPerUnit)
{
    ScopedObject<Sprite> sprite;
    sprite->SetRect(Rectf(0, 0, -40, 20));
    sprite->SetOffset(Vector2f(10, -5));
    sprite->SetPixelsToUnits(10);
    const AABB bounds = sprite->GetBounds(2, 3);
    // At 10 pixels per unit the offset (10, -5) is (1, -0.5) units and is subtracted: 2 - 1 = 1
    // and 3 + 0.5 = 3.5.
    EXPECT_EQ(bounds.m_Center, Vector3f(1, 3.5f, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(2, 1, 0.1f)) << "a negative width still gives a positive extent";
}

TEST(Sprite, GenerateUVsByPackingRotation)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatRGBA32, 0, 1, -1));
    // The vertex at (0.5, -0.5) lands on pixel (114, -18) before any rotation is applied.
    const float su = (50.0f + 64.0f) / 256.0f;
    const float sv = (-50.0f + 32.0f) / 128.0f;
    // The region [L, R] = [64 - 50, 64 + 50] and [B, U] = [32 - 40, 32 + 40].
    const float mirrorU = (14.0f + 114.0f) / 256.0f;
    const float mirrorV = (-8.0f + 72.0f) / 128.0f;
    struct Case
    {
        uint32_t rotation;
        Vector2f uv;
    };
    // Mirroring turns pixel 114 into 14 and -18 into 82. Rotation 4 swaps the axes and, for this
    // vertex, reaches the same point as rotation 3. Rotation 5 is not handled, so the starting (9,
    // 9) must remain although the flag is still cleared.
    for (Case c : {Case{0, {su, sv}}, Case{1, {mirrorU - su, sv}}, Case{2, {su, mirrorV - sv}},
                   Case{3, {mirrorU - su, mirrorV - sv}},
                   Case{4, {(-50.0f + 64.0f) / 256.0f, (50.0f + 32.0f) / 128.0f}}, Case{5, {9, 9}}})
    {
        SpriteRenderData rd(kMemTempAlloc);
        rd.texture = texture.object;
        rd.uvTransform = Vector4f(100, 64, 100, 32);
        rd.textureRect = Rectf(0, 0, 100, 80);
        // The rotation sits from bit 2 upwards, above the two packing bits: rotation 3 gives 1 |
        // 12 = 13.
        rd.settingsRaw = 1 | c.rotation << 2;
        rd.vertices.push_back(SpriteVertex{Vector3f(0.5f, -0.5f, 0), Vector2f(9, 9)});
        Sprite::GenerateUVs(rd, false, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 80));
        EXPECT_FLOAT_EQ(rd.vertices[0].uv.x, c.uv.x) << "rotation " << c.rotation;
        EXPECT_FLOAT_EQ(rd.vertices[0].uv.y, c.uv.y) << "rotation " << c.rotation;
        EXPECT_FALSE(rd.textureChanged) << "rotation " << c.rotation;
    }
}

TEST(Sprite, GenerateUVsWaitsForTextureAndFlag)
{
    RecordingDeviceScope device;
    SpriteRenderData rd(kMemTempAlloc);
    rd.vertices.push_back(SpriteVertex{Vector3f(0.5f, 0.5f, 0), Vector2f(9, 9)});
    // Force overrides the flag but not the missing texture. The flag stays set, so the unforced
    // call further down still computes.
    Sprite::GenerateUVs(rd, true, Vector2f(0.5f, 0.5f), Rectf());
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(9, 9)) << "no texture: coordinates kept";
    EXPECT_TRUE(rd.textureChanged);

    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    rd.texture = texture.object;
    Sprite::GenerateUVs(rd, false, Vector2f(0.5f, 0.5f), Rectf());
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(0.125f, 0.125f));
    // A marker value that shows whether the next call wrote to the vertex.
    rd.vertices[0].uv = Vector2f(9, 9);
    Sprite::GenerateUVs(rd, false, Vector2f(0.5f, 0.5f), Rectf());
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(9, 9)) << "flag clear: nothing recomputed";
    Sprite::GenerateUVs(rd, true, Vector2f(0.5f, 0.5f), Rectf());
    EXPECT_EQ(rd.vertices[0].uv, Vector2f(0.125f, 0.125f)) << "forced";
}

TEST(Sprite, MarkAllTexturesChangedFlagsLiveSprites)
{
    ScopedObject<Sprite> sprite;
    // New render data starts with the flag set, so it has to be cleared for the test to prove
    // anything.
    sprite->GetWritableRenderData().textureChanged = false;
    Sprite::MarkAllTexturesChanged();
    EXPECT_TRUE(sprite->GetRenderData().textureChanged);
}

// Both passes that upload every texture again tell the sprites.
TEST(Sprite, ReloadingEveryTextureMarksTheSpritesTexturesChanged)
{
    RecordingDeviceScope device;
    ScopedObject<Sprite> sprite;
    // The limit is shared by all textures; it is remembered here and put back at the end so that
    // later tests do not see the change.
    const int limit = Texture::GetMasterTextureLimit();
    const struct
    {
        const char* what;
        void (*reload)();
    } passes[] = {
        {"master texture limit", [] { Texture::SetMasterTextureLimit(Texture::GetMasterTextureLimit() + 1, true); }},
        {"reload of all", [] { Texture::ReloadAll(true, true, false); }},
    };
    for (const auto& pass : passes)
    {
        // Cleared again for each pass, because the previous one has just set it.
        sprite->GetWritableRenderData().textureChanged = false;
        pass.reload();
        EXPECT_TRUE(sprite->GetRenderData().textureChanged) << pass.what;
    }
    Texture::SetMasterTextureLimit(limit, false);
}

TEST(Sprite, NineSliceQueries)
{
    RecordingDeviceScope device;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatRGBA32, 0, 1, -1));
    ScopedObject<Sprite> sprite;
    sprite->SetRect(Rectf(0, 0, 100, 80));
    sprite->SetBorder(Vector4f(10, 5, 20, 15));
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    // The region is smaller than the full 100 x 80 rectangle: 4 pixels are trimmed on the left, 6
    // at the bottom, and so 100 - 94 = 6 on the right and 80 - 76 = 4 at the top.
    rd.textureRect = Rectf(32, 16, 90, 70);
    rd.textureRectOffset = Vector2f(4, 6);

    EXPECT_EQ(sprite->GetPadding(), Vector4f(4, 6, 6, 4));
    EXPECT_EQ(sprite->GetMinSize(), Vector2f(30, 20));
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 1)) << "no texture";
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f(0, 0, 1, 1)) << "no texture";

    rd.texture = texture.object;
    // Sizes of 256 and 128 are powers of two, so these quotients are exact floats and can be
    // compared for equality.
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(32.0f / 256, 16.0f / 128, 122.0f / 256, 86.0f / 128));
    // Borders measured from the full rectangle, less the trimmed margins.
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f(38.0f / 256, 15.0f / 128, 108.0f / 256, 75.0f / 128));
}

TEST(Sprite, StoredMeshAndRectanglesAreCheckedOnRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        uint16_t lastIndex;
        float rectWidth;
        float pixelsToUnits;
        bool meshKept;
        bool rectKept;
    };
    // Each row after the first breaks one thing. The quad has vertices 0 to 3, so index 4 is the
    // first bad one. Mesh and rectangles are judged apart, so a bad index keeps the width, and a
    // NaN width keeps the mesh. A zero scale also resets the rectangles, hence the width of 0
    // expected there.
    for (Case c : {Case{"valid", 3, 100, 100, true, true}, Case{"index past the vertices", 4, 100, 100, false, true},
                   Case{"NaN width", 3, nan, 100, true, false}, Case{"zero pixels per unit", 3, 100, 0, true, false}})
    {
        ScopedObject<Sprite> written;
        MakeQuadSprite(*written, nullptr);
        written->GetWritableRenderData().indices.back() = c.lastIndex;
        written->SetRect(Rectf(0, 0, c.rectWidth, 100));
        written->SetPixelsToUnits(c.pixelsToUnits);
        ScopedObject<Sprite> sprite;
        LogCapture log;
        ReadObjectFromBytes(WriteObjectToBytes(*written), *sprite);
        EXPECT_EQ(sprite->GetRenderData().indices.size(), c.meshKept ? 6u : 0u) << c.what;
        EXPECT_EQ(sprite->GetRenderData().vertices.size(), c.meshKept ? 4u : 0u) << c.what;
        EXPECT_EQ(sprite->GetRect().width, c.rectKept ? 100.0f : 0.0f) << c.what;
        // The same in every row: either 100 was stored, or the reset put it back.
        EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f) << c.what;
    }
}

TEST(Sprite, TruncatedRecordReadsNoMesh)
{
    ScopedObject<Sprite> written;
    MakeQuadSprite(*written, nullptr);
    std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    // Half the bytes are cut off, so the record ends before all its fields are read.
    bytes.resize(bytes.size() / 2);
    ScopedObject<Sprite> sprite;
    LogCapture log;
    ReadObjectFromBytes(bytes, *sprite);
    // A stored position takes 12 bytes, three floats, so a mesh with more vertices than the
    // remaining bytes could hold would have been made up from a count alone.
    EXPECT_LE(sprite->GetRenderData().vertices.size() * 12, bytes.size());
    // Whatever was read must still be consistent; with the mesh dropped the loop has nothing to
    // check.
    for (uint16_t index : sprite->GetRenderData().indices)
        EXPECT_LT(index, sprite->GetRenderData().vertices.size());
}

// Pins names, types and order of the stored fields, so a change to a Transfer call that alters the
// layout fails here.
TEST(Sprite, StoredLayout)
{
    ScopedObject<Sprite> sprite;
    TypeTree tree;
    BuildObjectTypeTree(*sprite, sizeof(Sprite), tree);
    std::string fields;
    // Node 0 is the sprite itself and is left out.
    for (size_t i = 1; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        // Second-level nodes count only once m_RD is in the text, which leaves out the parts of
        // earlier fields, such as those of the rectangle. This relies on m_RD being the last
        // top-level field.
        if (node.Node().m_Depth == 1 || (node.Node().m_Depth == 2 && fields.find("m_RD") != std::string::npos))
            fields += std::string(node.Type()) + " " + node.Name() + ";";
    }
    EXPECT_EQ(fields, "string m_Name;Rectf m_Rect;Vector2f m_Offset;Vector4f m_Border;float m_PixelsToUnits;"
                      "unsigned int m_Extrude;SpriteRenderData m_RD;PPtr<Texture2D> texture;"
                      "PPtr<Texture2D> alphaTexture;vector vertices;vector indices;Rectf textureRect;"
                      "Vector2f textureRectOffset;unsigned int settingsRaw;Vector4f uvTransform;");
}
} // namespace
