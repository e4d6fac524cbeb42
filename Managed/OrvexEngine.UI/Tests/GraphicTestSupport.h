#pragma once

// Graphics on an overlay canvas of a 640 x 1136 screen (or the size a test
// sets before SetUp), with the canvas manager, the UI shader as an asset,
// sprites, textures and fonts made for a test (FreeType runs once a font is
// made). The class-wide state of the graphics (registry, stencil copies,
// worker mesh, the tracked fonts) is dropped after each test.

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"

#include <utility>
#include <vector>

namespace OrvexEngine
{
class Font;
class Sprite;
class Texture2D;
} // namespace OrvexEngine

namespace UITests
{
// The one OpenGL ES context of the program, whichever fixture makes it, is
// as large as the largest screen a test draws; each fixture draws into its
// lower left corner.
constexpr int kContextWidth = 1600;
constexpr int kContextHeight = 900;

using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;
using Point = std::pair<float, float>;

// The flags of a canvas group a test gives a rect.
struct CanvasGroupFlags
{
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};
// Gives the rect a canvas group with the flags, read from its stored form as
// a loaded scene sets them (the native group has no setters), and tells the
// subtree.
void AddCanvasGroup(OrvexEngine::RectTransform* rect, const CanvasGroupFlags& flags);

class GraphicTest : public UITest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A root with an active overlay canvas.
    OrvexEngine::RectTransform* MakeCanvas(const char* name = "Canvas");
    // A child of `parent` with a canvas renderer and a T, its rect `size`
    // centred on the parent's centre.
    template<class T>
    T* MakeGraphic(const char* name, OrvexEngine::RectTransform* parent, Vector2 size)
    {
        OrvexEngine::RectTransform* rect = MakeRect(name, parent);
        rect->set_sizeDelta(size);
        rect->get_gameObject()->AddComponent<OrvexEngine::CanvasRenderer>();
        return rect->get_gameObject()->AddComponent<T>();
    }
    // The canvas update: layout, clipping, then the graphics' rebuilds.
    static void Update() { OrvexEngine::UI::CanvasUpdateRegistry::get_instance()->PerformUpdate(); }
    static bool Queued(OrvexEngine::UI::Graphic* graphic);
    // The shared helper holds the mesh the last rebuild made.
    static OrvexEngine::UI::VertexHelper& LastMesh() { return *OrvexEngine::UI::Graphic::s_VertexHelper; }
    // x and y of each vertex's position, and of its first UV.
    static std::vector<Point> Positions(OrvexEngine::UI::VertexHelper& vh);
    static std::vector<Point> UVs(OrvexEngine::UI::VertexHelper& vh);

    // A material of "UI/Default", made once per test.
    OrvexEngine::Material* UIMaterial();
    // A material of a shader without stencil properties.
    OrvexEngine::Material* PlainMaterial();
    OrvexEngine::Sprite* MakeSprite(const Rectf& rect, const Vector4f& border, float pixelsPerUnit = 100.0f,
                                    OrvexEngine::Texture2D* texture = nullptr);
    OrvexEngine::Texture2D* MakeTexture(int width, int height);
    // Destroys an asset made here before the test ends.
    void DestroyAsset(OrvexEngine::Object* asset);
    // DejaVu Sans of fonts-dejavu-core at `size` pixels, with its glyph
    // texture and a material that shows it.
    OrvexEngine::Font* MakeDynamicFont(int size);
    // A font of one size without glyphs.
    OrvexEngine::Font* MakeStaticFont(int size);

    int m_ScreenWidth = 640;
    int m_ScreenHeight = 1136;

private:
    OrvexEngine::Material* MaterialOf(const char* shaderFile);
    ::Object* MakeAsset(int classID);

    std::vector<::Object*> m_Assets;
    bool m_RunsFreeType = false;
    int m_SavedMaxTextureSize = 0;
    OrvexEngine::Material* m_UIMaterial = nullptr;
    bool m_MadeCameraManager = false;
    bool m_MadeCanvasManager = false;
};
} // namespace UITests
