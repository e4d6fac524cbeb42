/*
 * Calls the script classes for textures, sprites, materials and renderers and checks the results
 * on the native objects behind them. Native objects made by a test are recorded by instance ID in
 * the fixture, and objects made through script constructors go through Track. The sprite tests
 * share one texture and one sprite, which they rearrange before they read anything. Tests that
 * need a graphics device put their own in place, and the readback test takes it out again before
 * the device goes out of scope.
 */
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"

#include <string>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Rect;
using OrvexEngine::TextureFormat;
using OrvexEngine::Vector4;
using ScriptTexture2D = OrvexEngine::Texture2D;

// The message contains the texture's name, so a test that expects it has to name its texture
// "Locked" first.
const char kUnreadable[] = "OrvexException: Texture 'Locked' is not readable, the texture memory can not be accessed "
                           "from scripts. You can make the texture readable in the Texture Import Settings.";

// Textures, sprites, materials and renderers as script code sees them.
class RenderingApi : public ScriptingTest
{
protected:
    // Goes through the two-argument constructor, so the texture is ARGB32 with mip maps. Tests
    // that depend on another format, or on having no mip maps, call the longer constructor
    // themselves.
    ScriptTexture2D* NewTexture(int32_t width, int32_t height)
    {
        return Track(Moxtar::New<ScriptTexture2D>(width, height));
    }
    // An engine object made natively, destroyed after the test, and its script object.
    template<class Script, class Native>
    Script* ScriptObjectOf(Native* native)
    {
        // The cast below is not checked, so the caller has to name the script class that matches
        // the native object.
        m_Objects.push_back(native->GetInstanceID());
        return static_cast<Script*>(GetOrCreateScriptObject(native));
    }
    // Counts textures through the script-side search. The number includes textures that other code
    // keeps alive, so it is useful only as a difference between two calls.
    static int32_t LiveTextureCount()
    {
        return OrvexEngine::Object::FindObjectsOfType(OrvexEngine::TypeOf<ScriptTexture2D>())->get_Length();
    }
};

TEST_F(RenderingApi, TheTwoArgumentTextureIsARGB32WithMipMaps)
{
    ScriptTexture2D* texture = NewTexture(2, 2);
    const ::Texture2D& native = *Native<::Texture2D>(texture);
    EXPECT_EQ(native.GetTextureFormat(), 5);
    EXPECT_TRUE(native.HasMipMap());
    EXPECT_EQ(native.GetStoredColorSpace(), 1) << "sRGB unless linear";
    EXPECT_EQ(texture->get_width(), 2);
    EXPECT_EQ(texture->get_height(), 2);

    ScriptTexture2D* plain = Track(Moxtar::New<ScriptTexture2D>(3, 5, TextureFormat::RGB24, false));
    EXPECT_EQ(Native<::Texture2D>(plain)->GetTextureFormat(), 3);
    EXPECT_FALSE(Native<::Texture2D>(plain)->HasMipMap());

    // Creates the bare script object and calls the internal creation function on it directly,
    // because that takes the linear flag as well. The first flag turns mip maps off and the second
    // marks the data as linear.
    auto* linear = Track(static_cast<ScriptTexture2D*>(Moxtar::TypeOf<ScriptTexture2D>()->CreateInstance()));
    ScriptTexture2D::Internal_Create(linear, 2, 2, TextureFormat::RGBA32, false, true, nullptr);
    EXPECT_EQ(Native<::Texture2D>(linear)->GetStoredColorSpace(), 0) << "linear data";
}

// A texture made in one of the DXT formats asks the image loader for the
// compressed form, so the picture it loads stays in that format; any other
// texture takes the picture's own format.
TEST_F(RenderingApi, LoadImageKeepsADXTTextureCompressed)
{
    ScriptTexture2D* source = Track(Moxtar::New<ScriptTexture2D>(4, 4, TextureFormat::RGBA32, false));
    Moxtar::Array<uint8_t>* png = source->EncodeToPNG();
    ASSERT_NE(png, nullptr);

    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDXT = caps.hasS3TCCompression;
    // The capabilities are shared by the whole process, so the old value is saved and restored at
    // the end. The checks in between are EXPECT and not ASSERT, since a failed ASSERT would return
    // from the test before the restore.
    caps.hasS3TCCompression = true;
    struct Case
    {
        // All three DXT formats end as 12, so DXT1 and DXT3 textures change to DXT5 on loading.
        // The uncompressed ones end as 5, ARGB32, whatever they were created with. The 4 x 4
        // picture is exactly one DXT block.
        TextureFormat created;
        int loaded;
    };
    // DXT1, DXT3 and DXT5 are the formats 10, 11 and 12.
    for (const Case& c : {Case{TextureFormat(10), 12}, Case{TextureFormat(11), 12}, Case{TextureFormat(12), 12},
                          Case{TextureFormat::RGB24, 5}, Case{TextureFormat::RGBA32, 5}})
    {
        ScriptTexture2D* texture = Track(Moxtar::New<ScriptTexture2D>(4, 4, c.created, false));
        texture->LoadImage(png);
        EXPECT_EQ(Native<::Texture2D>(texture)->GetTextureFormat(), c.loaded) << int(c.created);
        EXPECT_EQ(texture->get_width(), 4);
    }
    caps.hasS3TCCompression = hadDXT;
}

TEST_F(RenderingApi, RefusedTextureParametersRaiseAndLeaveNoTexture)
{
    const int32_t before = LiveTextureCount();
    struct Case
    {
        // The cases are a negative width, a height above the allowed size and a format number that
        // does not exist. All of them have to fail with the same message.
        int32_t width, height, format;
    };
    for (const Case& c : {Case{-1, 4, 5}, Case{4, 20000, 5}, Case{4, 4, 99}})
    {
        ScriptTexture2D* texture = nullptr;
        EXPECT_EQ(RaisedMessage([&] {
                      // Allocation and construction are separate steps here so that the script
                      // object is still at hand after the constructor has raised. Its native
                      // pointer must then be null, and the texture count after the loop shows that
                      // no half-made texture was left behind.
                      texture = static_cast<ScriptTexture2D*>(Moxtar::TypeOf<ScriptTexture2D>()->CreateInstance());
                      texture->_ctor(c.width, c.height, TextureFormat(c.format), false);
                  }),
                  "OrvexException: Failed to create texture because of invalid parameters.")
            << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(texture->GetCachedPtr(), nullptr);
    }
    EXPECT_EQ(LiveTextureCount(), before);
}

// The readable flag guards access to the pixels in both directions: sampling, uploading, encoding
// and reading back from the screen all raise the same message.
TEST_F(RenderingApi, AnUnreadableTextureRaisesOnPixelAccess)
{
    ScriptTexture2D* texture = NewTexture(2, 2);
    Native<::Texture2D>(texture)->SetName("Locked");
    Native<::Texture2D>(texture)->SetIsReadable(false);
    EXPECT_EQ(RaisedMessage([&] { texture->GetPixelBilinear(0.5f, 0.5f); }), kUnreadable);
    EXPECT_EQ(RaisedMessage([&] { texture->Apply(); }), kUnreadable);
    EXPECT_EQ(RaisedMessage([&] { texture->EncodeToPNG(); }), kUnreadable);
    EXPECT_EQ(RaisedMessage([&] { texture->ReadPixels(Rect{0, 0, 1, 1}, 0, 0); }), kUnreadable);
    EXPECT_EQ(texture->get_width(), 2) << "the size is no pixel access";
}

TEST_F(RenderingApi, PixelsRoundTripThroughPNGAndLoadImage)
{
    ScriptTexture2D* texture = Track(Moxtar::New<ScriptTexture2D>(4, 4, TextureFormat::RGBA32, false));
    const ColorRGBA32 red(255, 0, 0, 255);
    std::vector<ColorRGBA32> pixels(16, red);
    Native<::Texture2D>(texture)->SetPixels32(0, pixels.data(), 16);
    Moxtar::Array<uint8_t>* png = texture->EncodeToPNG();
    ASSERT_NE(png, nullptr);

    // Starts at 1 x 1, so the width of 4 afterwards shows that LoadImage takes the size from the
    // picture and not from the texture it is called on.
    ScriptTexture2D* loaded = NewTexture(1, 1);
    EXPECT_TRUE(loaded->LoadImage(png));
    EXPECT_EQ(loaded->get_width(), 4);
    const OrvexEngine::Color color = loaded->GetPixelBilinear(0.5f, 0.5f);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.0f);

    // Bytes that hold no picture give the 8x8 question mark.
    EXPECT_TRUE(loaded->LoadImage(Moxtar::Array<uint8_t>::New(3)));
    // Undecodable data is not reported as a failure: LoadImage still returns true, and only the
    // changed size shows that the placeholder was loaded. A caller cannot rely on the return value
    // to detect a bad picture.
    EXPECT_EQ(loaded->get_width(), 8);
}

// Records the rectangles read back and fills them with one colour.
class ReadbackDevice final : public NullGfxDevice
{
public:
    // Stands in for a real framebuffer. It writes from the destination offset on and steps three
    // bytes per texel, so it fits only RGB24 textures; with another format the bytes would land in
    // the wrong texels.
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        reads.push_back({float(left), float(bottom), float(width), float(height)});
        // RGB24 texels: blue.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                std::uint8_t* texel = image.GetRowPtr(destY + y) + 3 * (destX + x);
                texel[0] = 0;
                texel[1] = 0;
                texel[2] = 255;
            }
        return true;
    }
    std::vector<Rectf> reads;
};

TEST_F(RenderingApi, ReadPixelsTruncatesTheSourceRectangle)
{
    ReadbackDevice device;
    SetGfxDevice(&device);
    device.BeginFrame();
    ScriptTexture2D* texture = Track(Moxtar::New<ScriptTexture2D>(16, 16, TextureFormat::RGB24, false));
    // Each number is truncated by itself: 0.9 becomes 0 and 10.7 becomes 10. Truncating the far
    // edge instead, 0.9 + 10.7 = 11.6, would read 11 pixels.
    texture->ReadPixels(Rect{0.9f, 0.9f, 10.7f, 10.7f}, 2, 3);
    device.EndFrame();
    // The device lives on this function's stack, so it has to be unset before the function
    // returns.
    SetGfxDevice(nullptr);

    ASSERT_EQ(device.reads.size(), 1u);
    EXPECT_EQ(device.reads[0], Rectf(0, 0, 10, 10));
    // Samples the centre of texel (7, 8), which lies inside the 10 x 10 block written at (2, 3).
    // Apply is not called, so the colour comes from the texture's own memory.
    EXPECT_EQ(texture->GetPixelBilinear((2 + 5.5f) / 16, (3 + 5.5f) / 16).b, 1.0f);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(RenderingApi, TheWhiteTextureIsTheBuiltInOne)
{
    // Built once per process, as the player's graphics start-up does.
    InitializeBuiltinTextures();
    ScriptTexture2D* white = ScriptTexture2D::get_whiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->get_width(), 4);
    EXPECT_EQ(white->GetPixelBilinear(0.3f, 0.7f).g, 1.0f);
}

// A 64 x 32 texture and a sprite on it: the sprite's full rectangle is 40 x
// 20 pixels, of which the packed region keeps textureRect, placed at
// `offset` inside the full rectangle.
class SpriteApi : public RenderingApi
{
protected:
    // The packed region and the border are left to Place, which a test calls before it reads UVs
    // or padding. The texture is 64 x 32, with sides of different length, so that a mix-up of the
    // axes shows in the expected UVs.
    void SetUp() override
    {
        RenderingApi::SetUp();
        m_Texture = NewTextureFromCode<::Texture2D>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        ASSERT_TRUE(m_Texture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, -1));
        m_Objects.push_back(m_Texture->GetInstanceID());
        m_Sprite =
            static_cast<::Sprite*>(CreateObjectOfClass(::Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        sprite = ScriptObjectOf<OrvexEngine::Sprite>(m_Sprite);
        m_Sprite->SetRect(Rectf(0, 0, 40, 20));
        m_Sprite->SetPixelsToUnits(50.0f);
    }
    // Replaces the texture, the region, its offset and the border. Other render data, such as the
    // packing bits, keeps its value. Without a texture only the sprite's reference is cleared;
    // m_Texture itself lives on.
    void Place(const Rectf& textureRect, Vector2f offset, const Vector4f& border, bool withTexture = true)
    {
        SpriteRenderData& data = m_Sprite->GetWritableRenderData();
        data.texture = withTexture ? m_Texture : nullptr;
        data.textureRect = textureRect;
        data.textureRectOffset = offset;
        m_Sprite->SetBorder(border);
    }

    ::Texture2D* m_Texture = nullptr;
    ::Sprite* m_Sprite = nullptr;
    OrvexEngine::Sprite* sprite = nullptr;
};

void ExpectVector(Vector4 actual, Vector4f expected, const char* name)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << name;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << name;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << name;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << name;
}

// The outer UV is the packed region, while the inner UV starts from where the full rectangle would
// lie in the texture. In the third case that origin is (8 - 2, 4 - 1) = (6, 3). The borders give
// left 6 + 4 = 10, bottom 3 + 2 = 5, right 6 + 40 - 6 = 40 and top 3 + 20 - 3 = 20. The padding on
// the right is 40 - 2 - 32 = 6.
TEST_F(SpriteApi, UVsAndPaddingFollowTheOffsetsAndBorders)
{
    using OrvexEngine::Sprites::DataUtility;
    struct Case
    {
        const char* name;
        Rectf textureRect;
        Vector2f offset;
        Vector4f border;  // left, bottom, right, top
        Vector4f innerUV; // in texels of the 64 x 32 texture
        Vector4f padding;
    };
    const Case cases[] = {
        {"untrimmed, no border", Rectf(0, 0, 40, 20), {0, 0}, {0, 0, 0, 0}, {0, 0, 40, 20}, {0, 0, 0, 0}},
        {"untrimmed with borders", Rectf(0, 0, 40, 20), {0, 0}, {5, 4, 3, 2}, {5, 4, 37, 18}, {0, 0, 0, 0}},
        {"trimmed inside the borders", Rectf(8, 4, 32, 16), {2, 1}, {4, 2, 6, 3}, {10, 5, 40, 20}, {2, 1, 6, 3}},
        {"trimmed past the borders", Rectf(20, 10, 30, 14), {1, 3}, {0, 0, 0, 0}, {19, 7, 59, 27}, {1, 3, 9, 3}},
    };
    for (const Case& c : cases)
    {
        Place(c.textureRect, c.offset, c.border);
        const Rectf& r = c.textureRect;
        ExpectVector(DataUtility::GetOuterUV(sprite), {r.x / 64, r.y / 32, (r.x + r.width) / 64, (r.y + r.height) / 32},
                     c.name);
        // The inner UV is not clamped to the packed region. In the last case it runs from 19 to 59
        // although the region covers only 20 to 50.
        const Vector4f& in = c.innerUV;
        ExpectVector(DataUtility::GetInnerUV(sprite), {in.x / 64, in.y / 32, in.z / 64, in.w / 32}, c.name);
        ExpectVector(DataUtility::GetPadding(sprite), c.padding, c.name);
        // The smallest size is the sum of opposite borders, 4 + 6 by 2 + 3 in the third case. It
        // does not depend on the trimming.
        const OrvexEngine::Vector2 minSize = DataUtility::GetMinSize(sprite);
        EXPECT_EQ(minSize.x, c.border.x + c.border.z) << c.name;
        EXPECT_EQ(minSize.y, c.border.y + c.border.w) << c.name;
    }
}

// There is no texture size to divide by, so both UV rectangles fall back to 0 to 1, and the
// region, offset and border set here have no effect.
TEST_F(SpriteApi, ASpriteWithoutTextureHasTheWholeUVRange)
{
    Place(Rectf(8, 4, 32, 16), {2, 1}, {4, 2, 6, 3}, false);
    ExpectVector(OrvexEngine::Sprites::DataUtility::GetOuterUV(sprite), {0, 0, 1, 1}, "outer");
    ExpectVector(OrvexEngine::Sprites::DataUtility::GetInnerUV(sprite), {0, 0, 1, 1}, "inner");
    EXPECT_EQ(sprite->get_texture(), nullptr);
}

TEST_F(SpriteApi, PropertiesReadTheSprite)
{
    Place(Rectf(8, 4, 32, 16), {2, 1}, {4, 2, 6, 3});
    EXPECT_EQ(Native<::Texture2D>(sprite->get_texture()), m_Texture);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 50.0f);
    const Rect rect = sprite->get_rect();
    EXPECT_EQ(rect.width, 40.0f);
    EXPECT_EQ(sprite->get_textureRect().x, 8.0f);
    EXPECT_EQ(sprite->get_border().z, 6.0f);

    // Packed (bit 0) tightly (bit 1 clear): the region is no rectangle.
    m_Sprite->GetWritableRenderData().settingsRaw = 1;
    EXPECT_EQ(RaisedMessage([this] { sprite->get_textureRect(); }),
              "OrvexException: Sprite is not rectangle-packed. TextureRect is invalid.");
    // Only the packing bits change between the two reads. The stored region is the same, so the
    // bits alone decide whether it may be read.
    m_Sprite->GetWritableRenderData().settingsRaw = 3;
    EXPECT_EQ(sprite->get_textureRect().x, 8.0f) << "rectangle packing";
}

TEST_F(RenderingApi, SortingOrderWrapsToSixteenBits)
{
    OrvexEngine::GameObject* gameObject = NewGameObject(u"Sorted");
    auto* native =
        static_cast<::Renderer*>(AddComponentByName(*Native<::GameObject>(gameObject), "SpriteRenderer", nullptr));
    auto* renderer = static_cast<OrvexEngine::Renderer*>(GetOrCreateScriptObject(native));
    // The order is stored in 16 signed bits, so 40000 comes back as 40000 - 65536 = -25536. No
    // error is raised, and such a renderer would sort below those with order 0.
    renderer->set_sortingOrder(40000);
    EXPECT_EQ(renderer->get_sortingOrder(), -25536);
    renderer->set_sortingOrder(-7);
    EXPECT_EQ(native->GetSortingOrder(), -7);
    EXPECT_EQ(renderer->get_sortingLayerID(), 0);
    EXPECT_EQ(OrvexEngine::SortingLayer::GetLayerValueFromID(0), 0);
    // An unknown ID gives the same value as ID 0 above, so the result cannot tell a caller whether
    // the layer exists.
    EXPECT_EQ(OrvexEngine::SortingLayer::GetLayerValueFromID(12345), 0) << "no layer has the ID";
}

TEST_F(RenderingApi, PropertyNamesAreStableNumbers)
{
    using OrvexEngine::Shader;
    // A null name gives -1, which the checks below treat as a value that a real name does not get.
    // Equal names give the same number even when they come from separate string objects.
    EXPECT_EQ(Shader::PropertyToID(nullptr), -1);
    const int32_t glow = Shader::PropertyToID(u"_ScriptGlow"_s);
    EXPECT_NE(glow, -1);
    EXPECT_EQ(Shader::PropertyToID(u"_ScriptGlow"_s), glow);
    EXPECT_NE(Shader::PropertyToID(u"_ScriptShine"_s), glow);
}

TEST_F(RenderingApi, ACopiedMaterialKeepsTheSourcesShaderNameAndProperties)
{
    // A device that runs every program, so that the shader's pass is used.
    ShaderTestDevice device;
    Shader* shader =
        static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(shader->GetInstanceID());
    shader->SetScript(R"(Shader "Test/Glow" {
        Properties { _Glow ("Glow", Float) = 1 _MainTex ("Base", 2D) = "white" {} }
        SubShader { Pass {
            Program "vp" { SubProgram "gles " { "!!GLES vp" } }
            Program "fp" { SubProgram "gles " { "!!GLES fp" } }
        } } })");
    ::Material* source = ::Material::CreateMaterial(*shader, 0);
    source->SetName("Glowing");
    ::Texture2D* texture = NewTextureFromCode<::Texture2D>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    // The texture is never given a size or pixels. Only its identity matters, because the copy has
    // to return this very script object for its main texture.
    auto* scriptTexture = ScriptObjectOf<ScriptTexture2D>(texture);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    source->SetTexture(mainTex, texture);
    auto* original = ScriptObjectOf<OrvexEngine::Material>(source);

    auto* copy = Track(Moxtar::New<OrvexEngine::Material>(original));
    ::Material& native = *Native<::Material>(copy);
    EXPECT_NE(&native, source);
    EXPECT_EQ(std::string(native.GetName()), "Glowing");
    EXPECT_EQ(native.GetShader(), shader);
    EXPECT_TRUE(copy->HasProperty(u"_Glow"_s));
    EXPECT_FALSE(copy->HasProperty(u"_NotDeclared"_s));
    EXPECT_EQ(copy->get_mainTexture(), scriptTexture);
    EXPECT_EQ(copy->GetTexture(u"_Missing"_s), nullptr);

    // The property is declared as Float, so the integer 3 is stored as 3.0. Reading the source
    // afterwards gives the shader's default of 1, which shows that the two materials do not share
    // their property values.
    copy->SetInt(u"_Glow"_s, 3);
    FastPropertyName glow;
    glow.Init("_Glow");
    EXPECT_EQ(native.GetFloat(glow), 3.0f);
    EXPECT_EQ(source->GetFloat(glow), 1.0f) << "the source is not changed";

    EXPECT_EQ(RaisedMessage([] { Moxtar::New<OrvexEngine::Material>(static_cast<OrvexEngine::Material*>(nullptr)); }),
              "NullReferenceException: ");
}
} // namespace
} // namespace ScriptingTests
