// The script classes of the UI over their natives: rect-transform layout
// helpers and the driven-properties event, canvases, canvas renderers, the
// rect-transform utility, glyph records, fonts and the text generator.
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"
#include "Runtime/Scripting/Tests/VectorExpectations.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <string>

namespace ScriptingTests::UIScript
{
namespace
{
using OrvexEngine::CanvasRenderer;
using OrvexEngine::CharacterInfo;
using OrvexEngine::RectTransform;
using OrvexEngine::RectTransformUtility;
using OrvexEngine::TextGenerationSettings;
using OrvexEngine::TextGenerator;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;

// The script object of an engine object, as its script class.
template<class T>
T* ScriptFor(::Object& object)
{
    // GetOrCreateScriptObject deals in the native side's pointer type, so the pointer is
    // reinterpreted as a managed object before As gives it the script class T.
    return Moxtar::As<T>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(&object)));
}

// The fixture builds rect transforms through their natives and hands them out as script objects,
// so each test drives the script API and can still reach the native object with Native.
class UIScriptApi : public UIApiTest
{
protected:
    // The three events are static fields of script classes and outlive a test. A handler left in
    // one would run again in the next test and write into its log, so they are emptied before the
    // base class tears down.
    void TearDown() override
    {
        RectTransform::drivenPropertiesHandler = nullptr;
        OrvexEngine::Canvas::willRenderCanvases = nullptr;
        OrvexEngine::Font::textureRebuilt = nullptr;
        UIApiTest::TearDown();
    }

    // Without a parent the rect is a root and has no parent rect to measure against; its
    // GetParentSize is then (0, 0).
    RectTransform* NewRect(const char* name, ::GameObject* parent = nullptr)
    {
        return ScriptFor<RectTransform>(*MakeUIObject(name, parent).GetTransform());
    }

    // A 200 x 100 root with a child that fills it, pivot in the middle.
    RectTransform* NewFillingChild()
    {
        RectTransform* parent = NewRect("Parent");
        parent->set_sizeDelta({200, 100});
        RectTransform* child = NewRect("Child", Native<::Component>(parent)->GetGameObjectPtr());
        // Anchors from (0, 0) to (1, 1) span the whole parent and sizeDelta is added to that span,
        // so a sizeDelta of zero gives 200 + 0 by 100 + 0.
        child->set_anchorMin({0, 0});
        child->set_anchorMax({1, 1});
        child->set_sizeDelta({0, 0});
        child->set_pivot({0.5f, 0.5f});
        child->set_anchoredPosition({0, 0});
        return child;
    }
};

TEST_F(UIScriptApi, AChildFillingItsParentHasTheParentsRectAndCorners)
{
    // The rect is measured from the pivot: x is -0.5 * 200 = -100 and y is -0.5 * 100 = -50.
    RectTransform* child = NewFillingChild();
    const OrvexEngine::Rect rect = child->get_rect();
    EXPECT_EQ(rect.x, -100.0f);
    EXPECT_EQ(rect.y, -50.0f);
    EXPECT_EQ(rect.width, 200.0f);
    EXPECT_EQ(rect.height, 100.0f);
    ExpectVector(child->GetParentSize(), {200, 100}, "parent size");

    // Corners come in a fixed order: lower left, upper left, upper right, lower right.
    auto* corners = Moxtar::Array<Vector3>::New(4);
    child->GetLocalCorners(corners);
    const Vector3 expected[] = {{-100, -50, 0}, {-100, 50, 0}, {100, 50, 0}, {100, -50, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectVector((*corners)[i], expected[i], "local corner");

    // World corners follow the parent's position and scale.
    OrvexEngine::Transform* parent = child->get_parent();
    // The child's pivot sits on the parent's position, so each world corner is the local corner
    // times 2 plus (10, 20, 5). The lower left gives -100 * 2 + 10 = -190 and -50 * 2 + 20 = -80.
    parent->set_position({10, 20, 5});
    parent->set_localScale({2, 2, 2});
    child->GetWorldCorners(corners);
    const Vector3 world[] = {{-190, -80, 5}, {-190, 120, 5}, {210, 120, 5}, {210, -80, 5}};
    for (int i = 0; i < 4; ++i)
        ExpectVector((*corners)[i], world[i], "world corner");
    // An array of four is accepted without a word, which the next test relies on when it counts
    // messages.
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(UIScriptApi, CornerArraysOfFewerThanFourAreLoggedAndLeftAlone)
{
    RectTransform* child = NewFillingChild();
    // Element 0 gets a value of its own and the rest stay zero, so a write to either kind of
    // element would show below.
    auto* three = Moxtar::Array<Vector3>::New(3);
    (*three)[0] = Vector3{7, 7, 7};
    child->GetWorldCorners(three);
    EXPECT_TRUE(m_Console.Contains("GetWorldCorners needs an array of four corners."));
    child->GetLocalCorners(three);
    EXPECT_TRUE(m_Console.Contains("GetLocalCorners needs an array of four corners."));
    // A null array is reported like a short one instead of raising, which brings the log to three
    // lines.
    child->GetLocalCorners(nullptr);
    EXPECT_EQ(m_Console.Lines().size(), 3u);
    ExpectVector((*three)[0], {7, 7, 7}, "untouched");
    ExpectVector((*three)[1], {0, 0, 0}, "untouched");
}

TEST_F(UIScriptApi, SizesAndInsetsFollowTheParentAndTheAnchors)
{
    RectTransform* child = NewFillingChild();
    // The size delta is what remains after the anchors' share of the parent: 50 - 200 * (1 - 0) =
    // -150, and the rect's width comes out at the 50 asked for.
    child->SetSizeWithCurrentAnchors(0, 50);
    EXPECT_EQ(child->get_sizeDelta().x, -150.0f);
    EXPECT_EQ(child->get_rect().width, 50.0f);
    // An axis other than 0 or 1 raises before anything is written.
    EXPECT_EQ(RaisedMessage([child] { child->SetSizeWithCurrentAnchors(2, 10); }),
              "IndexOutOfRangeException: Vector2 component index out of range.");
    EXPECT_EQ(child->get_sizeDelta().x, -150.0f);

    // A root's parent size counts as zero, so the anchors contribute nothing and sizeDelta becomes
    // the requested size itself: 50 - 0 = 50.
    RectTransform* root = NewRect("Root");
    ExpectVector(root->GetParentSize(), {0, 0}, "no rect parent");
    root->SetSizeWithCurrentAnchors(0, 50);
    EXPECT_EQ(root->get_sizeDelta().x, 50.0f);

    // Both anchors move onto the chosen edge, and the position is the pivot's distance from it.
    // Edge 0 gives 10 + 40 * 0.5 = 30. Edge 1 measures backwards from the far side: -10 - 40 * 0.5
    // = -30. The unknown edge 7 ends up like edge 0.
    const struct
    {
        int32_t edge;
        float anchor;
        float position;
    } edges[] = {{1, 1, -30}, {0, 0, 30}, {7, 0, 30}};
    for (const auto& e : edges)
    {
        // A fresh child for each edge keeps the anchors written by one case out of the next.
        RectTransform* inset = NewFillingChild();
        inset->SetInsetAndSizeFromParentEdge(e.edge, 10, 40);
        EXPECT_EQ(inset->get_anchorMin().x, e.anchor) << e.edge;
        EXPECT_EQ(inset->get_anchorMax().x, e.anchor) << e.edge;
        // The inset was set on x, so the y anchor must still be the 0 it started with.
        EXPECT_EQ(inset->get_anchorMin().y, 0.0f) << e.edge;
        EXPECT_EQ(inset->get_sizeDelta().x, 40.0f) << e.edge;
        EXPECT_EQ(inset->get_anchoredPosition().x, e.position) << e.edge;
    }
    // The top edge works on y: 10 below the top, 40 high.
    RectTransform* top = NewFillingChild();
    top->SetInsetAndSizeFromParentEdge(2, 10, 40);
    // The x parts keep the filling child's anchor 0 and size delta 0; y is anchored at 1 and
    // placed at -10 - 40 * 0.5 = -30.
    ExpectVector(top->get_anchorMin(), {0, 1}, "top anchors");
    ExpectVector(top->get_sizeDelta(), {0, 40}, "top size");
    EXPECT_EQ(top->get_anchoredPosition().y, -30.0f);
}

TEST_F(UIScriptApi, MovingOneOffsetKeepsTheOppositeCorner)
{
    RectTransform* child = NewFillingChild();
    // Raising the lower left by 10 takes 10 off the size and moves the pivot by the part of the
    // change that lies on its side: 10 * (1 - 0.5) = 5.
    child->set_offsetMin({10, 10});
    ExpectVector(child->get_sizeDelta(), {-10, -10}, "size after offsetMin");
    ExpectVector(child->get_anchoredPosition(), {5, 5}, "position after offsetMin");
    // The rect is now 190 x 90, so its upper right lies (95, 45) from the pivot. Adding the
    // pivot's move of (5, 5) gives the old corner (100, 50).
    auto* corners = Moxtar::Array<Vector3>::New(4);
    child->GetLocalCorners(corners);
    // Upper right stays at (100, 50) of the parent: the rect's centre moved by (5, 5).
    ExpectVector((*corners)[2], {95, 45, 0}, "upper right around the moved pivot");

    // offsetMax.x was 5 + -10 * 0.5 = 0, so it changes by -20: the width delta goes from -10 to
    // -30 and the position from 5 to 5 - 20 * 0.5 = -5. On y offsetMax was already 0, so nothing
    // changes there.
    child->set_offsetMax({-20, 0});
    ExpectVector(child->get_sizeDelta(), {-30, -10}, "size after offsetMax");
    ExpectVector(child->get_anchoredPosition(), {-5, 5}, "position after offsetMax");
}

// The prefix tells which handler ran and the name which rect it was given, so one log line checks
// both the order and the argument.
void RecordDriven(RectTransform* driven)
{
    ScriptLog().push_back("first " + Moxtar::ToUTF8(driven->get_name()));
}

void RecordDrivenAgain(RectTransform* driven)
{
    ScriptLog().push_back("second " + Moxtar::ToUTF8(driven->get_name()));
}

TEST_F(UIScriptApi, ReapplyingDrivenPropertiesRunsTheHandlersInTheOrderAdded)
{
    RectTransform* panel = NewRect("Panel");
    // With no handler added the event is null, and sending it must do nothing rather than raise.
    RectTransform::SendReapplyDrivenProperties(panel);
    EXPECT_TRUE(ScriptLog().empty());

    // Into an empty event another class's delegate combines to itself, which
    // the cast refuses: the event stays empty.
    using Handler = RectTransform::DrivenPropertiesHandler;
    // The reinterpret_cast below gets the wrong delegate type past the C++ compiler, which leaves
    // the refusal to the check made at run time.
    auto* other = OrvexEngine::Canvas::WillRenderCanvasesHandler::Create<[] {}>();
    EXPECT_EQ(RaisedMessage([other] {
                  RectTransform::add_drivenPropertiesHandler(reinterpret_cast<Handler*>(other));
              }).rfind("InvalidCastException", 0),
              0u);
    EXPECT_EQ(RectTransform::drivenPropertiesHandler, nullptr);

    // This delegate is kept in a variable because removing it later needs the delegate that was
    // added.
    Handler* first = Handler::Create<&RecordDriven>();
    RectTransform::add_drivenPropertiesHandler(first);
    RectTransform::add_drivenPropertiesHandler(Handler::Create<&RecordDrivenAgain>());
    RectTransform::SendReapplyDrivenProperties(panel);
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first Panel", "second Panel"}));

    // The engine's own call after deactivation reaches them through the bridge.
    ScriptLog().clear();
    // With the first handler gone, the log after deactivation must hold the second one alone.
    RectTransform::remove_drivenPropertiesHandler(first);
    Native<::Component>(panel)->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"second Panel"}));

    // Combined with a handler of another class it is refused as well.
    EXPECT_EQ(RaisedMessage([other] {
                  // The event holds a handler now, so combining meets two delegate types and fails
                  // there, before the cast that refused the same delegate when the event was
                  // empty.
                  RectTransform::add_drivenPropertiesHandler(reinterpret_cast<Handler*>(other));
              }).rfind("ArgumentException", 0),
              0u);
    // The refused add must leave the event as it was: one handler, hence one entry.
    ScriptLog().clear();
    RectTransform::SendReapplyDrivenProperties(panel);
    EXPECT_EQ(ScriptLog().size(), 1u);
}

TEST_F(UIScriptApi, ScreenPointsWithoutACameraLookStraightIntoTheScreen)
{
    // Without a camera the screen point is used as world x and y, with the origin put at z -100
    // and the direction along +z.
    const OrvexEngine::Ray ray = RectTransformUtility::ScreenPointToRay(nullptr, {10, 20});
    ExpectVector(ray.origin, {10, 20, -100}, "origin");
    ExpectVector(ray.direction, {0, 0, 1}, "direction");

    RectTransform* rect = NewRect("Facing");
    rect->set_position({0, 0, 5});
    // Starting from (9, 9) shows that the call really writes its result.
    Vector2 local{9, 9};
    // The ray through (10, 20) meets the rect's plane at (10, 20, 5); taking off the rect's
    // position (0, 0, 5) leaves the local point (10, 20).
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {10, 20}, nullptr, local));
    ExpectVector(local, {10, 20}, "local point on a facing rect");
    Vector3 world{};
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {10, 20}, nullptr, world));
    ExpectVector(world, {10, 20, 5}, "world point");

    // Turned a third about (1, 1, 1), the rect faces along x: its plane runs
    // exactly parallel to the ray.
    rect->set_rotation(OrvexEngine::Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
    // Set back to a value other than zero, so that the (0, 0) expected below proves a failing call
    // clears its output.
    local = Vector2{9, 9};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {10, 20}, nullptr, local));
    ExpectVector(local, {0, 0}, "no point");
    // Behind the ray's origin there is no point either.
    rect->set_rotation(OrvexEngine::Quaternion{0, 0, 0, 1});
    // The plane at z -200 lies 100 behind the origin at z -100, and the ray runs towards +z. The
    // variable still holds (10, 20, 5) from the earlier hit, so the zeros are written by this
    // call.
    rect->set_position({0, 0, -200});
    EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {10, 20}, nullptr, world));
    ExpectVector(world, {0, 0, 0}, "no world point");
    // A missing camera is a valid argument, but a missing rect raises.
    EXPECT_EQ(RaisedMessage([&world] {
                  RectTransformUtility::ScreenPointToWorldPointInRectangle(nullptr, {0, 0}, nullptr, world);
              }),
              "NullReferenceException: Object reference not set to an instance of an object");
}

TEST_F(UIScriptApi, ALiveCameraCastsTheRayAndADestroyedOneFallsBackToTheScreen)
{
    ::GameObject& eye = MakeUIObject("Eye");
    auto* camera = ScriptFor<OrvexEngine::Camera>(AddComponent<::Camera>(eye, "Camera"));
    ASSERT_NE(camera, nullptr);
    // A camera at z -10 keeps its rays well apart from the fallback's origin at z -100, so the two
    // paths can't be confused.
    eye.GetTransform()->SetPosition(Vector3f(3, 4, -10));
    // The camera's own answer serves as the expectation, which keeps the test independent of
    // projection and screen size.
    const OrvexEngine::Ray expected = camera->ScreenPointToRay({100, 200, 0});
    const OrvexEngine::Ray ray = RectTransformUtility::ScreenPointToRay(camera, {100, 200});
    ExpectVector(ray.origin, expected.origin, "the camera's origin");
    ExpectVector(ray.direction, expected.direction, "the camera's direction");
    EXPECT_GT(ray.origin.z, -11.0f) << "not the screen's fallback at z -100";

    // The script object outlives its native: the pointer passed below is not null, yet the utility
    // has to treat the camera as absent.
    OrvexEngine::Object::DestroyImmediate(camera);
    const OrvexEngine::Ray fallback = RectTransformUtility::ScreenPointToRay(camera, {100, 200});
    ExpectVector(fallback.origin, {100, 200, -100}, "a destroyed camera is none");
    ExpectVector(fallback.direction, {0, 0, 1}, "straight in");
}

TEST_F(UIScriptApi, TheUtilitysFirstCallMakesItsFourCorners)
{
    // The array is static and may exist from an earlier test; clearing it makes the next call the
    // first one again.
    RectTransformUtility::s_Corners = nullptr;
    // GetTransposed has no use for corners, which shows that any first call creates them and not
    // just one that needs them.
    ExpectVector(RectTransformUtility::GetTransposed({1, 2}), {2, 1}, "transposed");
    Moxtar::Array<Vector3>* corners = RectTransformUtility::s_Corners;
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(corners->get_Length(), 4);
    for (int32_t i = 0; i < 4; ++i)
        ExpectVector((*corners)[i], {0, 0, 0}, "a corner");
    // A second call must find the same array instead of making another.
    RectTransformUtility::ScreenPointToRay(nullptr, {0, 0});
    EXPECT_EQ(RectTransformUtility::s_Corners, corners) << "made once";
    // The field must also be visible to a lookup by name on the script class.
    EXPECT_NE(Moxtar::TypeOf<RectTransformUtility>()->FindField("s_Corners"), nullptr);
}

TEST_F(UIScriptApi, FlippingMirrorsTheLayoutOnOneAxisOrSwapsTheAxes)
{
    // The x and y values differ in every field, so a flip on the wrong axis or a missing swap
    // changes some expectation.
    auto setUp = [](RectTransform* rect) {
        rect->set_pivot({0.2f, 0.5f});
        rect->set_anchorMin({0, 0.1f});
        rect->set_anchorMax({0.3f, 0.9f});
        rect->set_anchoredPosition({5, 7});
    };
    RectTransform* rect = NewRect("Flipped");
    RectTransform* child = NewRect("Child", Native<::Component>(rect)->GetGameObjectPtr());
    setUp(rect);
    setUp(child);
    // On x the pivot becomes 1 - 0.2 = 0.8 and the position changes sign. The anchors are mirrored
    // and trade places so that min stays below max: the new min is 1 - 0.3 = 0.7 and the new max 1
    // - 0 = 1.
    RectTransformUtility::FlipLayoutOnAxis(rect, 0, false, false);
    ExpectVector(rect->get_pivot(), {0.8f, 0.5f}, "pivot");
    ExpectVector(rect->get_anchorMin(), {0.7f, 0.1f}, "anchorMin");
    ExpectVector(rect->get_anchorMax(), {1, 0.9f}, "anchorMax");
    ExpectVector(rect->get_anchoredPosition(), {-5, 7}, "position");
    ExpectVector(child->get_pivot(), {0.2f, 0.5f}, "child untouched");

    // keepPositioning changes the pivot alone; recursion flips the child fully.
    setUp(rect);
    // The child was untouched by the first flip and still has its set-up values, so its position
    // of -5 is the result of exactly one flip.
    RectTransformUtility::FlipLayoutOnAxis(rect, 0, true, true);
    ExpectVector(rect->get_pivot(), {0.8f, 0.5f}, "kept pivot");
    ExpectVector(rect->get_anchorMin(), {0, 0.1f}, "kept anchorMin");
    ExpectVector(rect->get_anchoredPosition(), {5, 7}, "kept position");
    ExpectVector(child->get_anchoredPosition(), {-5, 7}, "child position");

    EXPECT_EQ(RaisedMessage([rect] { RectTransformUtility::FlipLayoutOnAxis(rect, 2, false, false); }),
              "IndexOutOfRangeException: Vector2 component index out of range.");
    ExpectVector(rect->get_pivot(), {0.8f, 0.5f}, "nothing changed by a bad axis");
    // A null rect is accepted and ignored; the test passes by getting past this call.
    RectTransformUtility::FlipLayoutOnAxis(nullptr, 0, false, true);

    // Swapping starts from what the kept flip left behind: pivot (0.8, 0.5), position (5, 7) and
    // anchorMin (0, 0.1). Each pair has its x and y exchanged, as (100, 40) becomes (40, 100).
    rect->set_sizeDelta({100, 40});
    RectTransformUtility::FlipLayoutAxes(rect, false, false);
    ExpectVector(rect->get_sizeDelta(), {40, 100}, "size");
    ExpectVector(rect->get_pivot(), {0.5f, 0.8f}, "pivot");
    ExpectVector(rect->get_anchoredPosition(), {7, 5}, "position");
    ExpectVector(rect->get_anchorMin(), {0.1f, 0}, "anchorMin");
}

TEST_F(UIScriptApi, WillRenderHandlersRunFromTheCanvasManagersFrameStep)
{
    // Sending the event before any handler exists must be harmless.
    OrvexEngine::Canvas::SendWillRenderCanvases();
    using Handler = OrvexEngine::Canvas::WillRenderCanvasesHandler;
    OrvexEngine::Canvas::AddWillRenderCanvasesHandler(Handler::Create<[] { ScriptLog().push_back("first"); }>());
    Handler* second = Handler::Create<[] { ScriptLog().push_back("second"); }>();
    OrvexEngine::Canvas::AddWillRenderCanvasesHandler(second);
    // This goes through the native manager, so it covers the way from the engine into the script
    // event and not just the event itself.
    GetCanvasManagerPtr()->WillRenderCanvases();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first", "second"}));
    OrvexEngine::Canvas::RemoveWillRenderCanvasesHandler(second);
    // One handler remains, so forcing an update adds a single entry to the two already logged.
    OrvexEngine::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(ScriptLog().size(), 3u);
}

TEST_F(UIScriptApi, CanvasRecordsAndRenderersOverTheirNatives)
{
    // The default vertex is also the template for the vertex list below.
    const OrvexEngine::UIVertex& vertex = OrvexEngine::UIVertex::defaultVertex;
    ExpectVector(vertex.normal, {0, 0, -1}, "default normal");
    EXPECT_EQ(vertex.color.a, 255);
    EXPECT_EQ(vertex.tangent.w, -1.0f);

    UI::Canvas& nativeCanvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    auto* canvas = ScriptFor<OrvexEngine::Canvas>(nativeCanvas);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->get_isRootCanvas());
    canvas->set_scaleFactor(2);
    EXPECT_EQ(canvas->get_scaleFactor(), 2.0f);

    auto& group = AddComponent<UI::CanvasGroup>(MakeUIObject("Group"), "CanvasGroup");
    auto* scriptGroup = ScriptFor<OrvexEngine::CanvasGroup>(group);
    // The group accepts the origin as well as a point far off any screen, both without a camera.
    for (Vector2 point : {Vector2{0, 0}, Vector2{1e6f, -3}})
        EXPECT_TRUE(scriptGroup->IsRaycastLocationValid(point, nullptr));

    auto& nativeRenderer =
        AddComponent<UI::CanvasRenderer>(MakeUIObject("Image", nativeCanvas.GetGameObjectPtr()), "CanvasRenderer");
    auto* renderer = ScriptFor<CanvasRenderer>(nativeRenderer);
    auto* material = ScriptFor<OrvexEngine::Material>(MakeAsset<::Material>());
    auto* texture = ScriptFor<OrvexEngine::Texture>(MakeAsset<Texture2D>());
    EXPECT_EQ(renderer->get_materialCount(), 0);
    // Setting a material on a renderer that has none raises the count to one. With three slots
    // already there, the same call must not shrink the count.
    renderer->SetMaterial(material, texture);
    EXPECT_EQ(renderer->get_materialCount(), 1);
    renderer->set_materialCount(3);
    renderer->SetMaterial(material, texture);
    EXPECT_EQ(renderer->get_materialCount(), 3);
    renderer->SetColor({1, 0.5f, 0, 1});
    EXPECT_EQ(renderer->GetColor().g, 0.5f);

    // A vertex list split into streams and gathered back.
    using OrvexEngine::Color32;
    using OrvexEngine::Vector4;
    auto* verts = System::Collections::Generic::List<OrvexEngine::UIVertex>::New();
    for (float x : {1.0f, 2.0f, 3.0f})
    {
        // Each copy differs in x alone, so a position tells which vertex it came from.
        OrvexEngine::UIVertex v = vertex;
        v.position = Vector3{x, 0, 0};
        verts->Add(v);
    }
    auto* positions = System::Collections::Generic::List<Vector3>::New();
    auto* colors = System::Collections::Generic::List<Color32>::New();
    auto* uv0s = System::Collections::Generic::List<Vector2>::New();
    auto* uv1s = System::Collections::Generic::List<Vector2>::New();
    auto* normals = System::Collections::Generic::List<Vector3>::New();
    auto* tangents = System::Collections::Generic::List<Vector4>::New();
    auto* indices = System::Collections::Generic::List<int32_t>::New();
    CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0s, uv1s, normals, tangents, indices);
    // Splitting numbers the vertices in order, so three of them give the indices 0, 1 and 2.
    ASSERT_EQ(indices->get_Count(), 3);
    EXPECT_EQ((*indices)[2], 2);
    EXPECT_EQ((*positions)[1].x, 2.0f);
    (*indices)[0] = 2;
    // Vertices are gathered through the indices: with the first index changed to 2, vertex 0 takes
    // the third position, x 3. The list held three vertices before and must hold three after, so
    // it is refilled and not appended to.
    CanvasRenderer::CreateUIVertexStream(verts, positions, colors, uv0s, uv1s, normals, tangents, indices);
    ASSERT_EQ(verts->get_Count(), 3);
    EXPECT_EQ((*verts)[0].position.x, 3.0f);
    // The default tangent survives the way through its stream and back.
    EXPECT_EQ((*verts)[0].tangent.x, 1.0f);
}
} // namespace
} // namespace ScriptingTests::UIScript
