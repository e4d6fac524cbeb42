/*
 * Checks what a sprite renderer stores and derives without drawing: its defaults and serialised
 * form, local box, geometry counts, shader property block and draw colour. Several tests look at
 * the renderer without a sprite first and then assign one, so both the empty result and the change
 * are covered. Values derived from the sprite are read back from the renderer, as a draw would
 * find them.
 */
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(SpriteRenderer, DefaultsAndStoredForm)
{
    ScopedObject<SpriteRenderer> renderer;
    EXPECT_EQ(renderer->GetRendererType(), kRendererSprite);
    EXPECT_EQ(renderer->GetCastShadows(), 0);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 0);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 0);
    EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1, 1, 1, 1));
    renderer->ApplyContextDefaults();
    EXPECT_EQ(renderer->GetMaterialCount(), 1);

    ScopedObject<Sprite> sprite;
    renderer->SetSprite(sprite.object);
    renderer->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    // ApplyContextDefaults ran on the original only; the copy gets its sprite, colour and material
    // slot checked after a round trip through bytes.
    ScopedObject<SpriteRenderer> copy;
    ReadObjectFromBytes(WriteObjectToBytes(*renderer), *copy);
    EXPECT_EQ(copy->GetSprite(), renderer->GetSprite());
    EXPECT_EQ(copy->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(copy->GetMaterialCount(), 1);
}

TEST(SpriteRenderer, LocalBoundsComeFromTheSprite)
{
    ScopedObject<SpriteRenderer> renderer;
    renderer->UpdateLocalAABB();
    EXPECT_EQ(renderer->GetTransformInfo().localAABB.m_Extent, Vector3f(0, 0, 0)) << "no sprite: a zero box";
    ScopedObject<Sprite> sprite;
    sprite->SetRect(Rectf(0, 0, 100, 100));
    renderer->SetSprite(sprite.object);
    // Called again because the sprite has changed. A rect 100 wide gives a box one unit wide, so
    // half is 0.5; the flat sprite still gets a depth of 0.1 to each side.
    renderer->UpdateLocalAABB();
    EXPECT_EQ(renderer->GetTransformInfo().localAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer->GetTransformInfo().localAABB.m_Extent, Vector3f(0.5f, 0.5f, 0.1f));
}

TEST(SpriteRenderer, GeometryCountsNeedVerticesAndIndices)
{
    ScopedObject<SpriteRenderer> renderer;
    // Starting at -1 shows that the counts are written, as zeros, even when the call returns
    // false.
    int indices = -1, vertices = -1;
    EXPECT_FALSE(renderer->GetGeometryCounts(indices, vertices));
    EXPECT_EQ(indices + vertices, 0);
    ScopedObject<Sprite> sprite;
    renderer->SetSprite(sprite.object);
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    rd.vertices.resize(3);
    EXPECT_FALSE(renderer->GetGeometryCounts(indices, vertices)) << "no index";
    rd.indices.resize(3);
    EXPECT_TRUE(renderer->GetGeometryCounts(indices, vertices));
    EXPECT_EQ(indices, 3);
    EXPECT_EQ(vertices, 3);
}

TEST(SpriteRenderer, PropertyBlockCarriesTexturesAndAlphaSplit)
{
    // Created before the textures, so it is there for their upload and is destroyed after them.
    RecordingDeviceScope device;
    // Without non-power-of-two textures the 12 x 4 image is also uploaded at
    // its own size under a second ID, which is the one sprites draw with.
    GetGraphicsCaps().npot = 0;
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(12, 4, kTexFormatRGBA32, 0, 1, -1));
    texture->UploadTexture(false);
    // If both IDs were equal, the _MainTex check below could not tell which one the block carries.
    ASSERT_NE(texture->GetNativeSizeTextureID(), texture->GetTextureID());
    ScopedObject<Texture2D> alpha;
    ASSERT_TRUE(alpha->InitTexture(8, 4, kTexFormatAlpha8, 0, 1, -1));
    ScopedObject<Sprite> split;
    split->GetWritableRenderData().texture = texture.object;
    split->GetWritableRenderData().alphaTexture = alpha.object;
    ScopedObject<Sprite> plain;

    ScopedObject<SpriteRenderer> renderer;
    renderer->UpdatePropertyBlock();
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr) << "no sprite: no block";
    renderer->SetSprite(split.object);
    // The same pointer is read again after the next SetSprite, so the renderer has to update its
    // block in place.
    const ShaderPropertyBlock* block = renderer->GetCustomProperties();
    ASSERT_NE(block, nullptr);
    const uint32_t hash = block->GetHash();
    const uint32_t* mainTex = block->FindValue(PropertyName("_MainTex"), 1, 1);
    ASSERT_NE(mainTex, nullptr);
    EXPECT_EQ(*mainTex, texture->GetNativeSizeTextureID());
    ASSERT_NE(block->FindFloat(PropertyName("_AlphaSplitEnabled")), nullptr);
    EXPECT_EQ(*block->FindFloat(PropertyName("_AlphaSplitEnabled")), 1.0f);
    const float* texelSize = block->FindVector(PropertyName("_MainTex_TexelSize"));
    ASSERT_NE(texelSize, nullptr);
    // Laid out as 1 / width, 1 / height, width, height. 1 / 4 is exactly 0.25, but 1 / 12 has no
    // exact float, so x is compared with the texture's own value.
    EXPECT_EQ(texelSize[0], texture->GetTexelSizeX());
    EXPECT_EQ(texelSize[1], 0.25f);
    EXPECT_EQ(texelSize[2], 12.0f);
    EXPECT_EQ(texelSize[3], 4.0f);
    const size_t propertyCount = block->GetProperties().size();

    // This sprite has no texture, so the size falls to 0. The alpha entry is not removed; the flag
    // at 0 is what turns the split off.
    renderer->SetSprite(plain.object);
    EXPECT_EQ(*block->FindFloat(PropertyName("_AlphaSplitEnabled")), 0.0f);
    EXPECT_EQ(block->FindVector(PropertyName("_MainTex_TexelSize"))[2], 0.0f);
    EXPECT_EQ(block->GetProperties().size(), propertyCount) << "the old alpha texture stays in the block";
    EXPECT_NE(block->GetHash(), hash);
}

TEST(SpriteRenderer, DrawColorIsLinearOnlyInLinearSpace)
{
    ScopedObject<SpriteRenderer> renderer;
    renderer->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // 0.5 in sRGB is about 0.214 linear: 55 of 255; alpha is not converted.
    EXPECT_EQ(renderer->GetDrawColor(true), ColorRGBA32(55, 55, 55, 128));
    // 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(renderer->GetDrawColor(false), ColorRGBA32(128, 128, 128, 128));
}
} // namespace
