/*
 * Builds the surroundings a graphic test runs in, makes its assets, and takes everything down
 * again. SetUp creates a fixed screen and then the camera and canvas managers; the make functions
 * configure native objects directly and hand the tests the script objects paired with them. Assets
 * made by the fixture are listed in m_Assets, so a test needn't destroy them. TearDown depends on
 * its order: game objects, class-wide graphics state, one frame, assets, FreeType, managers, and
 * the screen last.
 */
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"

#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterial.h"
#include "Managed/OrvexEngine.UI/Text/FontUpdateTracker.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "TestSupport/SerializeTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>

namespace UITests
{
namespace
{
using namespace OrvexEngine::UI;

// Binary mode keeps the bytes as they are, which font data needs. A file that can't be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string ReadShaderFile(const char* file)
{
    return ReadFile(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file);
}

// Types with a leading :: are native and those in OrvexEngine are their script counterparts. This
// goes from the first to the second; GetCachedPtr goes the other way.
template<class T>
T* ScriptOf(::Object* object)
{
    return Moxtar::As<T>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object)));
}
} // namespace

void GraphicTest::SetUp()
{
    UITest::SetUp();
    CreateScreenManager(new FixedScreen(m_ScreenWidth, m_ScreenHeight));
    // Noted before the initialisation, because afterwards the manager exists either way. TearDown
    // cleans up only a manager that was absent here, so one made by somebody else outlives the
    // test.
    m_MadeCameraManager = GetCameraRenderManager() == nullptr;
    InitializeCameraRenderManager();
    m_MadeCanvasManager = GetCanvasManagerPtr() == nullptr;
    InitializeCanvasManager();
}

void GraphicTest::TearDown()
{
    // Game objects go first, while the assets, registry and managers their components use still
    // exist.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyGameObjectHierarchy(**it);
    m_Roots.clear();
    StencilMaterial::ClearAll();
    // These statics outlive the fixture object. The mesh is an engine object and is destroyed
    // explicitly before its pointer is cleared; left set, the pointers would carry one test's
    // objects into the next.
    if (Graphic::s_Mesh != nullptr)
        OrvexEngine::Object::DestroyImmediate(Graphic::s_Mesh);
    Graphic::s_Mesh = nullptr;
    Graphic::s_VertexHelper = nullptr;
    Graphic::s_DefaultUI = nullptr;
    Graphic::s_WhiteTexture = nullptr;
    GraphicRegistry::s_Instance = nullptr;
    // The table of tracked fonts, the handler and the font event are cleared together, so no
    // handler of this test stays subscribed when the next one makes a font.
    FontUpdateTracker::m_Tracked = nullptr;
    FontUpdateTracker::s_RebuildHandler = nullptr;
    OrvexEngine::Font::textureRebuilt = nullptr;
    // The destroyed stencil copies go at the end of the frame.
    Frame();
    // Newest first, so that users go before what they use: a material before its shader, a font
    // before its material and texture.
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        ImmediateDestroyObject(*it, 0);
    m_Assets.clear();
    // FreeType is shut down only after the fonts are destroyed, and only if this test started it.
    // The texture limit then returns to its saved value.
    if (m_RunsFreeType)
    {
        ClearTextMeshCache();
        CleanupFreeType();
        GetGraphicsCaps().maxTextureSize = m_SavedMaxTextureSize;
        m_RunsFreeType = false;
    }
    // The managers go in the reverse of the order SetUp made them.
    if (m_MadeCanvasManager)
        CleanupCanvasManager();
    if (m_MadeCameraManager)
        CleanupCameraRenderManager();
    ReleaseScreenManager();
    UITest::TearDown();
}

OrvexEngine::RectTransform* GraphicTest::MakeCanvas(const char* name)
{
    OrvexEngine::RectTransform* rect = MakeRect(name);
    auto* canvas = rect->get_gameObject()->AddComponent<OrvexEngine::Canvas>();
    auto* native = static_cast<UI::Canvas*>(canvas->GetCachedPtr());
    native->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // Updates the rect at once, so that children can be laid out against it without waiting for a
    // frame.
    native->UpdateCanvasRectTransform(true);
    return rect;
}

// Looks in the graphic rebuild queue alone; a waiting layout rebuild doesn't count.
bool GraphicTest::Queued(Graphic* graphic)
{
    return CanvasUpdateRegistry::get_instance()->m_GraphicRebuildQueue->Contains(graphic);
}

// Copies the points, dropping z, so the result stays valid when the next rebuild refills the
// shared helper.
std::vector<Point> GraphicTest::Positions(VertexHelper& vh)
{
    std::vector<Point> points;
    for (const Vector3& p : *vh.m_Positions)
        points.emplace_back(p.x, p.y);
    return points;
}

std::vector<Point> GraphicTest::UVs(VertexHelper& vh)
{
    std::vector<Point> points;
    for (const Vector2& p : *vh.m_Uv0S)
        points.emplace_back(p.x, p.y);
    return points;
}

::Object* GraphicTest::MakeAsset(int classID)
{
    ::Object* asset = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    asset->Reset();
    m_Assets.push_back(asset);
    return asset;
}

OrvexEngine::Material* GraphicTest::MaterialOf(const char* shaderFile)
{
    auto* shader = static_cast<::Shader*>(MakeAsset(::Shader::kClassID));
    shader->SetScript(ReadShaderFile(shaderFile));
    // A failed expectation is recorded but doesn't stop the function, so the caller still gets a
    // material.
    EXPECT_TRUE(shader->IsSupported()) << shaderFile;
    ::Material* material = ::Material::CreateMaterial(*shader, 0);
    // CreateMaterial doesn't go through MakeAsset, so the material is listed by hand, after its
    // shader.
    m_Assets.push_back(material);
    return ScriptOf<OrvexEngine::Material>(material);
}

OrvexEngine::Material* GraphicTest::UIMaterial()
{
    if (m_UIMaterial == nullptr)
        m_UIMaterial = MaterialOf("UI-Default.shader");
    return m_UIMaterial;
}

OrvexEngine::Material* GraphicTest::PlainMaterial()
{
    return MaterialOf("Sprites-Default.shader");
}

OrvexEngine::Sprite* GraphicTest::MakeSprite(const Rectf& rect, const Vector4f& border, float pixelsPerUnit,
                                             OrvexEngine::Texture2D* texture)
{
    auto* sprite = static_cast<::Sprite*>(MakeAsset(::Sprite::kClassID));
    sprite->SetRect(rect);
    sprite->SetBorder(border);
    sprite->SetPixelsToUnits(pixelsPerUnit);
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    // The texture area starts at the texture's corner whatever the rect's own x and y. A 40 x 40
    // sprite on a 64 x 64 texture thus has UVs from 0 to 40 / 64 = 0.625.
    rd.textureRect = Rectf(0, 0, rect.width, rect.height);
    if (texture != nullptr)
        rd.texture = static_cast<::Texture2D*>(texture->GetCachedPtr());
    return ScriptOf<OrvexEngine::Sprite>(sprite);
}

void GraphicTest::DestroyAsset(OrvexEngine::Object* asset)
{
    // Unlisted first, while the script object still leads to its native one; left in the list, it
    // would be destroyed again by TearDown.
    std::erase(m_Assets, static_cast<::Object*>(asset->GetCachedPtr()));
    OrvexEngine::Object::DestroyImmediate(asset);
}

OrvexEngine::Texture2D* GraphicTest::MakeTexture(int width, int height)
{
    auto* texture = Moxtar::New<OrvexEngine::Texture2D>(width, height);
    m_Assets.push_back(static_cast<::Object*>(texture->GetCachedPtr()));
    return texture;
}

OrvexEngine::Font* GraphicTest::MakeDynamicFont(int size)
{
    // Runs once per test. Without the guard, a second font would save the 4096 set here as the
    // original limit, and TearDown would restore the wrong value.
    if (!m_RunsFreeType)
    {
        InitializeFreeType();
        m_SavedMaxTextureSize = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        m_RunsFreeType = true;
    }
    auto* texture = static_cast<::Texture2D*>(MakeAsset(::Texture2D::kClassID));
    ::Material* material = ::Material::CreateMaterial(*static_cast<::Material*>(UIMaterial()->GetCachedPtr()), 0);
    m_Assets.push_back(material);
    auto* font = static_cast<::Font*>(MakeAsset(::Font::kClassID));
    font->SetName("Test font");
    font->SetConvertCase(::Font::kDynamicFont);
    font->SetFontSize(size);
    const std::string data = ReadFile(std::string(ORVEX_TEST_FONT_FOLDER) + "/DejaVuSans.ttf");
    font->SetFontData(data.data(), data.size());
    font->SetTexture(PPtr<::Texture>(texture));
    font->SetMaterial(PPtr<::Material>(material));
    font->SetFontNames({"Test"});
    // Comes after the data, size, texture and material are set, since the font sets itself up from
    // them.
    font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The texture has its size once the font has set it up.
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    return ScriptOf<OrvexEngine::Font>(font);
}

// Has a size but no font data, and is never awakened, so it doesn't start FreeType.
OrvexEngine::Font* GraphicTest::MakeStaticFont(int size)
{
    auto* font = static_cast<::Font*>(MakeAsset(::Font::kClassID));
    font->SetFontSize(size);
    return ScriptOf<OrvexEngine::Font>(font);
}

void AddCanvasGroup(OrvexEngine::RectTransform* rect, const CanvasGroupFlags& flags)
{
    auto* group = static_cast<::UI::CanvasGroup*>(
        rect->get_gameObject()->AddComponent<OrvexEngine::CanvasGroup>()->GetCachedPtr());
    // The flags follow the alpha: interactable, blocks raycasts, ignore parent groups, then padding.
    std::vector<uint8_t> bytes = WriteObjectToBytes(*group);
    // Counted from the end, so whatever is stored before the flags doesn't matter. The last byte
    // is the padding and stays untouched.
    bytes[bytes.size() - 4] = flags.interactable ? 1 : 0;
    bytes[bytes.size() - 3] = flags.blocksRaycasts ? 1 : 0;
    bytes[bytes.size() - 2] = flags.ignoreParentGroups ? 1 : 0;
    // Reading back every byte, and then each flag, shows that the offsets still fit the stored
    // layout; a field added after the flags would shift them.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *group), bytes.size());
    EXPECT_EQ(group->GetInteractable(), flags.interactable);
    EXPECT_EQ(group->GetBlocksRaycasts(), flags.blocksRaycasts);
    EXPECT_EQ(group->GetIgnoreParentGroups(), flags.ignoreParentGroups);
    // Last, so that whoever reacts to the change reads the new flags.
    group->NotifyChanged();
}
} // namespace UITests
