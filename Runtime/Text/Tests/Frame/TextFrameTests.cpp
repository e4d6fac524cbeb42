// A cached text mesh drawn with its font's material on the software
// rasterizer, through an overlay canvas; pixels are read back.
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// The device, the screen, the viewport and the read-back all use this size, so a canvas unit is a
// pixel.
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 32;
constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

// A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class TextFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreenWidth, kScreenHeight);
        // Without a context the test is skipped and m_Device stays null, which tells TearDown that
        // nothing was set up.
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
        SetGfxDevice(m_Device);
        InitializeFreeType();
        GameObject::InitializeClass();
        // The component classes are initialised between this call and FinalizeMessageHandlers; a
        // further class belongs in the same place.
        BuildMessageRegistry();
        Camera::InitializeClass();
        RectTransform::InitializeClass();
        UI::Canvas::InitializeClass();
        UI::CanvasRenderer::InitializeClass();
        UI::CanvasGroup::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
        InitializeCameraRenderManager();
        InitializeCanvasManager();
    }

    void TearDown() override
    {
        // TearDown also runs after a skip, when there is nothing to undo.
        if (m_Device == nullptr)
            return;
        ClearTextMeshCache();
        // Objects go in the reverse order of their making, and the scene goes before the assets
        // its renderers use. Among the assets the font goes first, then its texture, its material
        // and last the shader.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DeleteObject(*it);
        CleanupCanvasManager();
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        // The fonts are deleted by now, so no face is still in use when FreeType is shut down.
        CleanupFreeType();
        SetGfxDevice(nullptr);
    }

    template<class T>
    T& MakeAsset()
    {
        // The object gets its default values but no awake, so the caller can fill it in first, as
        // MakeFont does. It is recorded for TearDown to delete.
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Assets.push_back(object);
        return *object;
    }

    // DejaVu Sans at 16 pixels with its texture and a material of "Font".
    Font& MakeFont()
    {
        Shader& shader = MakeAsset<Shader>();
        shader.SetScript(ReadFile(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Font.shader"));
        EXPECT_TRUE(shader.IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Assets.push_back(material);
        Texture2D& texture = MakeAsset<Texture2D>();
        Font& font = MakeAsset<Font>();
        font.SetConvertCase(Font::kDynamicFont);
        font.SetFontNames({"Test"});
        font.SetFontSize(16);
        const std::string data = ReadFile(std::string(ORVEX_TEST_FONT_FOLDER) + "/DejaVuSans.ttf");
        font.SetFontData(data.data(), data.size());
        font.SetTexture(PPtr<Texture>(&texture));
        font.SetMaterial(PPtr<Material>(material));
        // Names, size, data, texture and material all have to be set before the awake, which works
        // from them.
        font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The texture is a 2D texture once the font has sized it.
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->SetTexture(mainTexture, &texture);
        return font;
    }

    // The layout's y runs down from the top of the first line: the renderer
    // flips it and puts its origin at the screen's top-left corner.
    void DrawOverlay(Mesh& mesh, Font& font)
    {
        GameObject* canvasObject = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Objects.push_back(canvasObject);
        auto& canvas = *static_cast<UI::Canvas*>(canvasObject->FindComponentByExactClassID(ClassID::Canvas));
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        GameObject* text = CreateGameObject("Text", "RectTransform", "CanvasRenderer", nullptr);
        text->GetTransform()->SetParent(canvasObject->GetTransform(), 0);
        // With the position below, a layout point (10, 5) becomes (-22, 11) from the centre of the
        // screen, which is column 10, row 5 from the top.
        text->GetTransform()->SetLocalScale(Vector3f(1.0f, -1.0f, 1.0f));
        text->GetTransform()->SetLocalPosition(Vector3f(-kScreenWidth / 2.0f, kScreenHeight / 2.0f, 0.0f));
        auto& renderer = *static_cast<UI::CanvasRenderer*>(text->FindComponentByExactClassID(ClassID::CanvasRenderer));
        renderer.SetMesh(&mesh);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(static_cast<Material*>(PPtrToObject(font.GetMaterial().GetInstanceID())), 0);
        renderer.SetTexture(static_cast<Texture*>(PPtrToObject(font.GetTexture().GetInstanceID())));

        m_Device->BeginFrame();
        // The frame starts out black, so whatever light is read back comes from the text.
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->SetViewport(RectInt{0, 0, kScreenWidth, kScreenHeight});
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        CanvasManager& manager = *GetCanvasManagerPtr();
        // Rectangles are brought up to date first, then the canvases prepare what they render, and
        // only then is it drawn.
        manager.UpdateCanvasRects();
        manager.WillRenderCanvases();
        manager.DrawOverlayCanvases();
        m_Device->EndFrame();
    }

    // The brightest channel of the pixel at column x, row y from the top.
    int Brightness(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        // The buffer begins with the bottom row and has four bytes to a pixel. Pixel (3, 0) is in
        // row 31 of the buffer, at byte (31 * 64 + 3) * 4 = 7948.
        const uint8_t* p = &pixels[(size_t(kScreenHeight - 1 - y) * kScreenWidth + size_t(x)) * 4];
        return std::max({p[0], p[1], p[2]});
    }

    // Obtained from GLESTestDevice and not deleted here.
    GfxDevice* m_Device = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(TextFrameTest, CachedTextLightsPixelsOnlyInsideItsBounds)
{
    Font& font = MakeFont();
    CachedTextMesh* entry = GetCachedTextMesh(u"Hello", &font, TextMeshSettings());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->GetMesh(), nullptr);
    const Rectf bounds = entry->bounds;
    // The text has to be wide enough to be real and narrow enough for the screen, or pixels
    // outside the bounds could go unseen.
    ASSERT_GT(bounds.width, 20.0f);
    ASSERT_LT(bounds.width, float(kScreenWidth));
    DrawOverlay(*entry->GetMesh(), font);

    std::vector<uint8_t> pixels(size_t(kScreenWidth) * kScreenHeight * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, pixels.data()));
    int lit = 0;
    for (int y = 0; y < kScreenHeight; ++y)
    {
        for (int x = 0; x < kScreenWidth; ++x)
        {
            // Faint pixels at the smoothed edges of a glyph do not count as lit.
            if (Brightness(pixels, x, y) < 64)
                continue;
            ++lit;
            // One pixel of slack on each side allows for edges that fall between pixels.
            EXPECT_TRUE(x >= bounds.x - 1 && x <= bounds.x + bounds.width + 1 && y >= bounds.y - 1 &&
                        y <= bounds.y + bounds.height + 1)
                << "lit pixel at " << x << ", " << y;
        }
    }
    // Five glyphs of a 16-pixel font cover a good part of their box.
    EXPECT_GT(lit, 60);
}
} // namespace
