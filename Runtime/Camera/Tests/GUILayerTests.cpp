/*
 * Checks how a camera's GUI layer orders, masks and hit-tests overlay elements, and which vertices
 * a GUI texture draw sends to the device. The first fixture adds test elements to the shared
 * registry, and each one drawn enters itself in a common list. Registry changes take effect at the
 * next DrawElements, so hits are expected only after a draw. The second fixture calls
 * DrawGUITexture directly and decodes the vertex bytes its device kept.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Camera/Tests/TestOverlayElement.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A camera with a GUI layer over the whole 1920x1080 screen.
class GUILayerTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        // The registry is shared, so the fixture destroys it only if it had to create it.
        m_OwnsRegistry = !HasGUIElementRegistry();
        if (m_OwnsRegistry)
            CreateGUIElementRegistry();
        camera = &MakeCamera();
        layer = static_cast<GUILayer*>(AddComponentByName(*camera->GetGameObjectPtr(), "GUILayer", nullptr));
        ASSERT_NE(layer, nullptr);
    }
    // The order matters: elements are unregistered, a draw applies the removal, and only then are
    // their game objects destroyed. Otherwise the registry could still hold elements that no
    // longer exist.
    void TearDown() override
    {
        for (TestOverlayElement* element : m_Elements)
            RemoveGUIElement(element->GetInstanceID());
        // Registered changes are applied at a draw.
        layer->DrawElements();
        for (GameObject* gameObject : m_ElementObjects)
            DestroyGameObjectHierarchy(*gameObject);
        if (m_OwnsRegistry)
            DestroyGUIElementRegistry();
        CameraFeatureTest::TearDown();
    }

    // Creates an element on its own game object, whose local z position sets the drawing order and
    // whose layer is tested against the camera's mask. It is registered by instance ID and takes
    // part only after the next DrawElements.
    TestOverlayElement& AddElement(const Rectf& rect, float z, int gameObjectLayer = 0)
    {
        GameObject* gameObject = CreateGameObject("Element", "Transform", nullptr);
        m_ElementObjects.push_back(gameObject);
        gameObject->SetLayer(gameObjectLayer);
        gameObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
        auto& element =
            *static_cast<TestOverlayElement*>(AddComponentByName(*gameObject, "TestOverlayElement", nullptr));
        element.screenRect = rect;
        element.drawLog = &drawn;
        AddGUIElement(element.GetInstanceID());
        m_Elements.push_back(&element);
        return element;
    }

    OverlayElement* Hit(float x, float y) { return layer->HitTest(Vector3f(x, y, 0)); }

    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
    std::vector<TestOverlayElement*> drawn;

private:
    // These pointers own nothing; the elements go away with the game objects listed below.
    std::vector<TestOverlayElement*> m_Elements;
    std::vector<GameObject*> m_ElementObjects;
    bool m_OwnsRegistry = false;
};

TEST_F(GUILayerTest, TheHigherZWinsAndAtEqualZTheLowerInstanceID)
{
    TestOverlayElement& low = AddElement(Rectf(0, 0, 100, 100), 1.0f);
    TestOverlayElement& high = AddElement(Rectf(50, 50, 100, 100), 2.0f);
    TestOverlayElement& tie = AddElement(Rectf(50, 50, 100, 100), 2.0f);
    layer->DrawElements();
    // The test does not assume which of the two gets the lower ID, so the expected winner is
    // worked out from the IDs themselves.
    TestOverlayElement* lowerID = high.GetInstanceID() < tie.GetInstanceID() ? &high : &tie;
    EXPECT_EQ(Hit(60, 60), lowerID);
    EXPECT_EQ(Hit(10, 10), &low);
    // The right and top edges are outside.
    EXPECT_EQ(Hit(150, 60), nullptr);
    // The upper rectangles run from 50 to 150, and 150 itself no longer counts; the low one
    // already ends at 100.
    EXPECT_EQ(Hit(60, 150), nullptr);
    // A point beyond the viewport.
    EXPECT_EQ(Hit(1920, 10), nullptr);
}

TEST_F(GUILayerTest, LayerTwoDrawsButIsNeverHitAndChangesWaitForTheNextDraw)
{
    TestOverlayElement& ignored = AddElement(Rectf(0, 0, 100, 100), 5.0f, 2);
    TestOverlayElement& below = AddElement(Rectf(0, 0, 100, 100), 1.0f);
    // Both elements are registered but no draw has applied this yet, so nothing is hit.
    EXPECT_EQ(Hit(10, 10), nullptr);
    layer->DrawElements();
    EXPECT_EQ(drawn, (std::vector<TestOverlayElement*>{&below, &ignored}));
    // The element at z 5 lies on top, but it is on layer 2, so the hit falls through to the one at
    // z 1.
    EXPECT_EQ(Hit(10, 10), &below);
}

TEST_F(GUILayerTest, ElementsDrawByZOffTheMaskSkippedWithoutSRGBWrites)
{
    TestOverlayElement& top = AddElement(Rectf(), 3.0f);
    TestOverlayElement& bottom = AddElement(Rectf(), -1.0f);
    // At z 0 this element would be drawn between the other two, but layer 7 is not in the mask set
    // below.
    AddElement(Rectf(), 0.0f, 7);
    camera->SetCullingMask(1u << 0);
    // Turned on beforehand so that both effects show: off while the elements draw, and on again
    // afterwards.
    device.SetSRGBWrite(true);
    layer->DrawElements();
    EXPECT_EQ(drawn, (std::vector<TestOverlayElement*>{&bottom, &top}));
    EXPECT_FALSE(top.sRGBWriteWhenDrawn);
    EXPECT_TRUE(device.GetSRGBWrite());
    // The elements' own rectangles are empty; what they are given to draw in is the full screen.
    EXPECT_EQ(top.drawnRect.width, 1920.0f);
    EXPECT_EQ(top.drawnRect.height, 1080.0f);
}

TEST_F(GUILayerTest, TheCameraStepDrawsOnlyAnEnabledLayer)
{
    AddElement(Rectf(), 0.0f);
    layer->SetEnabled(false);
    DrawGUILayerElements(*camera);
    EXPECT_TRUE(drawn.empty());
    layer->SetEnabled(true);
    DrawGUILayerElements(*camera);
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(GUILayerTest, RegisteredElementsTakeTheirNodesFromTheElementPool)
{
    AddElement(Rectf(), 0.0f);
    layer->DrawElements();
    const MemoryPool* pool = GetGUIElementNodePool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetBubbleSize(), 32 * 1024);
    EXPECT_GE(pool->GetBlockSize(), 32);
    EXPECT_GE(pool->GetBubbleCount(), 1u);
}

// Mirrors the byte layout of the vertices DrawGUITexture writes: 12 bytes of position, 4 of colour
// and 8 of texture coordinates.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// Draw copies raw bytes into this type, so padding or another member would shift every value after
// it.
static_assert(sizeof(GUIVertex) == 24);

class GUITextureTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        device.handsOutChunks = true;
        material = &MakeMaterial("Test/GUITexture", {PlainPass()});
        ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 1));
        // The frame stays open until TearDown, so each draw of a test happens inside it.
        device.BeginFrame();
    }
    void TearDown() override
    {
        device.EndFrame();
        CameraFeatureTest::TearDown();
    }

    // Draws the texture and returns its vertices. The result is empty unless exactly one chunk was
    // drawn, so the callers' size checks catch both a missing and a split draw.
    std::vector<GUIVertex> Draw(const Rectf& rect, int left, int right, int top, int bottom)
    {
        device.drawnVertexBytes.clear();
        DrawGUITexture(rect, texture.object, left, right, top, bottom, ColorRGBA32(255, 255, 255, 255), material);
        std::vector<GUIVertex> vertices;
        if (device.drawnVertexBytes.size() == 1)
        {
            vertices.resize(device.drawnVertexBytes[0].size() / sizeof(GUIVertex));
            std::memcpy(vertices.data(), device.drawnVertexBytes[0].data(), device.drawnVertexBytes[0].size());
        }
        return vertices;
    }

    Material* material = nullptr;
    ScopedObject<Texture2D> texture;
};

TEST_F(GUITextureTest, TheRectangleSnapsToWholePixels)
{
    const std::vector<GUIVertex> vertices = Draw(Rectf(10.4f, 20.6f, 100.2f, 50.0f), 0, 0, 0, 0);
    ASSERT_EQ(vertices.size(), 4u);
    // Edges are rounded, not the size: 10.4 gives 10 and 10.4 + 100.2 = 110.6 gives 111, while
    // 20.6 gives 21 and 70.6 gives 71. Vertex 0 has the larger y together with v = 0.
    EXPECT_EQ(vertices[0].x, 10.0f);
    EXPECT_EQ(vertices[0].y, 71.0f);
    EXPECT_EQ(vertices[3].x, 111.0f);
    EXPECT_EQ(vertices[3].y, 21.0f);
    EXPECT_EQ(vertices[0].v, 0.0f);
    EXPECT_EQ(vertices[3].u, 1.0f);
}

TEST_F(GUITextureTest, BordersKeepTheirPixelsAndCutTheTextureAtTheirShare)
{
    const std::vector<GUIVertex> vertices = Draw(Rectf(0, 0, 200, 100), 8, 8, 4, 4);
    // Two borders on each axis make four columns and four rows, so 16 vertices stored row by row.
    ASSERT_EQ(vertices.size(), 16u);
    const float columns[4] = {0, 8, 192, 200};
    // A border of 8 pixels on a texture 64 wide cuts at 8 / 64 = 0.125 from each side.
    const float us[4] = {0, 8.0f / 64, 1 - 8.0f / 64, 1};
    // Rows start at the largest y, where v is 0, and end at y = 0, where v is 1.
    const float rows[4] = {100, 96, 4, 0};
    const float vs[4] = {0, 4.0f / 64, 1 - 4.0f / 64, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUIVertex& vertex = vertices[size_t(row * 4 + column)];
            EXPECT_EQ(vertex.x, columns[column]) << row << "," << column;
            EXPECT_EQ(vertex.y, rows[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(vertex.u, us[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(vertex.v, vs[row]) << row << "," << column;
        }
}

TEST_F(GUITextureTest, ANullTextureIsReportedAndNothingDrawn)
{
    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, 0, 0, 0, 0, ColorRGBA32(), material);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    EXPECT_TRUE(device.drawnVertexBytes.empty());
}
// A texture the device holds padded to a power of two reads "_MainTex_ST"
// scaled onto the part its data fills; a power-of-two one reads it unscaled.
TEST_F(GUITextureTest, APaddedTextureScalesMainTexOntoItsData)
{
    // Without support for other sizes a texture is padded to powers of two, so this is set before
    // the 48 x 40 texture is made, which then becomes 64 x 64.
    GetGraphicsCaps().npot = 0;
    Shader& shader = MakeShader("Test/GUITextureScale", "Properties { _MainTex (\"Texture\", 2D) = \"white\" { } } "
                                                        "SubShader { " +
                                                            PlainPass() + " }");
    // Created without the fixture's helper, so the test deletes it itself at the end.
    Material* scaled = Material::CreateMaterial(shader, 0);
    ScopedObject<Texture2D> padded;
    ASSERT_TRUE(padded->InitTexture(48, 40, kTexFormatRGBA32, 0, 1, 1));
    ASSERT_EQ(padded->GetGLWidth(), 64);
    FastPropertyName mainTexST;
    mainTexST.Init("_MainTex_ST");
    // Draws with the shared material and returns the scale left in its properties. A missing sheet
    // or vector gives -1 in each component, which matches neither expected value.
    const auto scaleOf = [&](Texture2D& drawn) {
        DrawGUITexture(Rectf(0, 0, 10, 10), &drawn, 0, 0, 0, 0, ColorRGBA32(255, 255, 255, 255), scaled);
        const Lumacode::PropertySheet* sheet = scaled->GetProperties();
        const int offset = sheet != nullptr ? sheet->FindVector(mainTexST) : -1;
        return offset >= 0 ? sheet->GetVector(offset) : Vector4f(-1, -1, -1, -1);
    };
    // The data fills 48 / 64 = 0.75 of the width and 40 / 64 = 0.625 of the height.
    EXPECT_EQ(scaleOf(*padded.object), Vector4f(48.0f / 64, 40.0f / 64, 0, 0));
    // The same material is drawn again, so the scale of the padded texture must be replaced by 1
    // and not kept.
    EXPECT_EQ(scaleOf(*texture.object), Vector4f(1, 1, 0, 0));
    DeleteObject(scaled);
}
} // namespace
