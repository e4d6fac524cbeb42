// The natives of canvases, canvas groups, canvas renderers and the
// rect-transform utility, called by their registered names.
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <cstring>
#include <functional>
#include <string>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Color32;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;

// The text ends right after the colon and the space, so an equality check against it also demands
// that the exception carries an empty message.
constexpr const char* kNullReference = "NullReferenceException: ";
// Shared by the stream natives below: a null output list is reported with this one text, except
// where the native names the missing list itself.
constexpr const char* kNullList = "ArgumentException: The results list cannot be null";

// Splits each row of the table into method names and resolves every one of them, so a native that
// is dropped or renamed fails here under its full name.
TEST(UIInternalCalls, EveryCallIsRegisteredUnderItsShortName)
{
    // This is a plain TEST without a fixture, so the registry has to be filled here before the
    // first lookup.
    RegisterAllInternalCalls();
    // Each row pairs a class with its method names, separated by exactly one space. The adjacent
    // literals join into one string, so a wrapped line must end in a space: without it two names
    // would merge into one that does not resolve, and the count would fall by one.
    const char* const classes[][2] = {
        {"OrvexEngine.Canvas", "get_renderMode get_isRootCanvas get_worldCamera get_scaleFactor set_scaleFactor "
                               "get_referencePixelsPerUnit set_referencePixelsPerUnit get_pixelPerfect "
                               "get_renderOrder get_overrideSorting set_overrideSorting get_sortingOrder "
                               "set_sortingOrder get_sortingLayerID set_sortingLayerID GetDefaultCanvasMaterial"},
        {"OrvexEngine.CanvasGroup", "get_alpha set_alpha get_interactable get_blocksRaycasts get_ignoreParentGroups"},
        {"OrvexEngine.CanvasRenderer",
         "INTERNAL_CALL_SetColor GetColor INTERNAL_CALL_EnableRectClipping DisableRectClipping "
         "set_hasPopInstruction get_materialCount set_materialCount SetMaterial set_popMaterialCount "
         "SetPopMaterial SetTexture SetMesh Clear SplitUIVertexStreamsInternal SplitIndiciesStreamsInternal "
         "CreateUIVertexStreamInternal get_cull set_cull get_absoluteDepth get_hasMoved"},
        {"OrvexEngine.RectTransformUtility",
         "INTERNAL_CALL_RectangleContainsScreenPoint INTERNAL_CALL_PixelAdjustPoint PixelAdjustRect"},
        {"OrvexEngine.Font", "GetOSInstalledFontNames Internal_CreateFont Internal_CreateDynamicFont get_material "
                             "set_material HasCharacter get_fontNames set_fontNames get_characterInfo "
                             "set_characterInfo RequestCharactersInTexture GetCharacterInfo get_dynamic get_ascent "
                             "get_lineHeight get_fontSize"},
        {"OrvexEngine.TextGenerator",
         "Init Dispose_cpp INTERNAL_CALL_Populate_Internal_cpp INTERNAL_get_rectExtents get_vertexCount "
         "GetVerticesInternal GetVerticesArray get_characterCount GetCharactersInternal GetCharactersArray "
         "get_lineCount GetLinesInternal GetLinesArray get_fontSizeUsedForBestFit"},
    };
    int count = 0;
    for (const auto& [className, methods] : classes)
    {
        std::string list = methods;
        for (size_t start = 0; start < list.size();)
        {
            // For the last name find gives npos, which min cuts down to the length of the list. In
            // "get_cull set_cull" the first name ends at 8 and the next starts at 9; the second
            // ends at 17, start becomes 18 and the loop stops.
            const size_t end = std::min(list.find(' ', start), list.size());
            const std::string name = std::string(className) + "::" + list.substr(start, end - start);
            // The parameter list is left empty even for setters, so the lookup has to succeed on
            // the class and method name alone.
            EXPECT_NE(ResolveInternalCall((name + "()").c_str()), nullptr) << name;
            start = end + 1;
            ++count;
        }
    }
    // The terms follow the order of the rows and add up to 74. A name added to a row needs its
    // term raised too; the sum also catches a row that was split wrongly.
    EXPECT_EQ(count, 16 + 5 + 20 + 3 + 16 + 14);
}

using CanvasApi = UIApiTest;

// Covers two ways a script reference can lack its native object: the reference is null, or the
// script object is still there but its native half has been destroyed. Both must raise the same
// exception.
TEST_F(CanvasApi, NullAndDestroyedObjectsRaiseNullReferenceException)
{
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    // The script object is fetched while the group is still alive, because it is the only handle
    // the test keeps after the native object is gone.
    ScriptObject* destroyed = ScriptOf(AddComponent<UI::CanvasGroup>(MakeUIObject("Group"), "CanvasGroup"));
    ImmediateDestroyObject(ScriptObjectCachedPtr(destroyed), 0);

    // std::function lets lambdas with different captures, or none, sit in one array.
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    // In the screen-point case the point and the last argument are valid, so only the null rect
    // can be the cause of the exception.
    const Case cases[] = {
        {"canvas", [] { NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_renderMode")(nullptr); }},
        {"destroyed group",
         [destroyed] { NativeCall<float(ScriptObject*)>("OrvexEngine.CanvasGroup::get_alpha")(destroyed); }},
        {"renderer", [] { NativeCall<void(ScriptObject*)>("OrvexEngine.CanvasRenderer::Clear")(nullptr); }},
        {"font", [] { NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Font::get_fontSize")(nullptr); }},
        {"rect of a screen-point test",
         [&canvas] {
             const Vector2f point(1.0f, 1.0f);
             NativeCall<bool(ScriptObject*, const Vector2f*, ScriptObject*)>(
                 "OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint")(nullptr, &point,
                                                                                                 ScriptOf(canvas));
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage(c.call), kNullReference) << c.what;
}

// Sets values through one canvas and reads them through the other, to show which properties belong
// to the root and which a nested canvas can hold for itself.
TEST_F(CanvasApi, CanvasPropertiesReachTheRootCanvas)
{
    UI::Canvas& root = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    ::GameObject& nestedObject = MakeUIObject("Nested", root.GetGameObjectPtr());
    // The nested canvas sits on a child of the root's game object; that parent link is what makes
    // it nested and not a second root.
    ScriptObject* nested = ScriptOf(AddComponent<UI::Canvas>(nestedObject, "Canvas"));
    ScriptObject* self = ScriptOf(root);

    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_renderMode")(nested),
              UI::Canvas::kScreenSpaceOverlay);
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Canvas::get_isRootCanvas")(self));
    EXPECT_FALSE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Canvas::get_isRootCanvas")(nested));
    EXPECT_EQ(NativeCall<ScriptObject*(ScriptObject*)>("OrvexEngine.Canvas::get_worldCamera")(nested), nullptr);

    // Written through the nested canvas and read from the native root, so the setter has to
    // forward the value upwards.
    NativeCall<void(ScriptObject*, float)>("OrvexEngine.Canvas::set_scaleFactor")(nested, 2.0f);
    EXPECT_EQ(root.GetScaleFactor(), 2.0f);
    // A scale of zero is not stored: it is raised to 0.0001, and the nested canvas reports the
    // root's corrected value.
    NativeCall<void(ScriptObject*, float)>("OrvexEngine.Canvas::set_scaleFactor")(self, 0.0f);
    EXPECT_FLOAT_EQ(NativeCall<float(ScriptObject*)>("OrvexEngine.Canvas::get_scaleFactor")(nested), 0.0001f);
    // The opposite direction to the scale factor above: set on the root, read through the nested
    // canvas.
    NativeCall<void(ScriptObject*, float)>("OrvexEngine.Canvas::set_referencePixelsPerUnit")(self, 64.0f);
    EXPECT_EQ(NativeCall<float(ScriptObject*)>("OrvexEngine.Canvas::get_referencePixelsPerUnit")(nested), 64.0f);

    // A nested canvas is drawn with its root: it is not in the manager's list.
    const auto renderOrder = NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_renderOrder");
    const int listed = int(GetCanvasManagerPtr()->GetCanvases().size());
    // A canvas missing from the list gets the length of the list as its order, one past the last
    // index. With one listed canvas that is 1, while the root gets 0.
    EXPECT_EQ(renderOrder(nested), listed);
    EXPECT_EQ(renderOrder(self), GetCanvasManagerPtr()->GetRenderOrder(&root));
    EXPECT_LT(renderOrder(self), listed);

    // The sorting order keeps only 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
    NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.Canvas::set_sortingOrder")(self, 70000);
    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_sortingOrder")(self), 4464);
    // Until it overrides sorting, the nested canvas reports the root's order.
    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_sortingOrder")(nested), 4464);
    // The override has to be on before the nested canvas is given an order of its own; from then
    // on its getter no longer answers with the root's 4464.
    NativeCall<void(ScriptObject*, bool)>("OrvexEngine.Canvas::set_overrideSorting")(nested, true);
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Canvas::get_overrideSorting")(nested));
    // A negative order comes back unchanged, so the 16 stored bits are signed.
    NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.Canvas::set_sortingOrder")(nested, -3);
    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_sortingOrder")(nested), -3);
    NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.Canvas::set_sortingLayerID")(nested, 0);
    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Canvas::get_sortingLayerID")(nested), 0);
    EXPECT_FALSE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Canvas::get_pixelPerfect")(nested));
}

// A value above the range is cut to its upper end, 1.5 becoming 1.0, while 0.25 lies inside and is
// kept. Both results are exact in binary, so plain equality is enough.
TEST_F(CanvasApi, CanvasGroupAlphaIsKeptWithinZeroAndOne)
{
    auto& group = AddComponent<UI::CanvasGroup>(MakeUIObject("Group"), "CanvasGroup");
    ScriptObject* self = ScriptOf(group);
    NativeCall<void(ScriptObject*, float)>("OrvexEngine.CanvasGroup::set_alpha")(self, 1.5f);
    EXPECT_EQ(NativeCall<float(ScriptObject*)>("OrvexEngine.CanvasGroup::get_alpha")(self), 1.0f);
    NativeCall<void(ScriptObject*, float)>("OrvexEngine.CanvasGroup::set_alpha")(self, 0.25f);
    EXPECT_EQ(NativeCall<float(ScriptObject*)>("OrvexEngine.CanvasGroup::get_alpha")(self), 0.25f);
    // Only alpha has been set on this group, so these three are the defaults: it takes input,
    // blocks raycasts and still obeys the groups above it.
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasGroup::get_interactable")(self));
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasGroup::get_blocksRaycasts")(self));
    EXPECT_FALSE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasGroup::get_ignoreParentGroups")(self));
}

// Takes one renderer through its setters in order, checking each against a getter or the native
// object. The order matters: counts come before slots, the canvas update before the depth, and
// Clear last, since it wipes what the earlier steps set.
TEST_F(CanvasApi, RendererStateGoesThroughItsNatives)
{
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    auto& renderer =
        AddComponent<UI::CanvasRenderer>(MakeUIObject("Quad", canvas.GetGameObjectPtr()), "CanvasRenderer");
    // This renderer has no canvas above it and serves only as the counterexample for the depth
    // check.
    auto& detached = AddComponent<UI::CanvasRenderer>(MakeUIObject("Detached"), "CanvasRenderer");
    ScriptObject* self = ScriptOf(renderer);

    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    // The color is passed by address but returned by value, so the signatures given to NativeCall
    // differ. They must match the registered function, because the lookup goes by name and cannot
    // check them.
    NativeCall<void(ScriptObject*, const ColorRGBAf*)>("OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor")(self,
                                                                                                             &color);
    EXPECT_EQ(NativeCall<ColorRGBAf(ScriptObject*)>("OrvexEngine.CanvasRenderer::GetColor")(self), color);

    // The count comes first because SetMaterial checks its index against it: with 2 slots only 0
    // and 1 are accepted.
    NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::set_materialCount")(self, 2);
    EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.CanvasRenderer::get_materialCount")(self), 2);
    Material& material = MakeAsset<Material>();
    const auto setMaterial =
        NativeCall<void(ScriptObject*, ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::SetMaterial");
    setMaterial(self, ScriptOf(material), 1);
    EXPECT_EQ(renderer.GetMaterialID(1), material.GetInstanceID());
    // A null material is a valid argument that empties the slot, which then holds the instance ID
    // 0.
    setMaterial(self, nullptr, 1);
    EXPECT_EQ(renderer.GetMaterialID(1), 0);
    // Emptied so that the count below covers only the two bad indices.
    m_Console.Clear();
    // One index below the first slot and one just past the last of two. Both are reported on the
    // console and do not raise an exception.
    for (int index : {-1, 2})
        setMaterial(self, ScriptOf(material), index);
    EXPECT_EQ(m_Console.Count("Failed setting material. Index is out of bounds."), 2);

    NativeCall<void(ScriptObject*, bool)>("OrvexEngine.CanvasRenderer::set_cull")(self, true);
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasRenderer::get_cull")(self));
    NativeCall<void(ScriptObject*, bool)>("OrvexEngine.CanvasRenderer::set_hasPopInstruction")(self, true);
    EXPECT_TRUE(renderer.GetHasPopInstruction());
    // Pop materials have a count of their own, set before the slot is filled just as for the
    // ordinary materials.
    NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::set_popMaterialCount")(self, 1);
    NativeCall<void(ScriptObject*, ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::SetPopMaterial")(
        self, ScriptOf(material), 0);
    EXPECT_EQ(renderer.GetPopMaterialID(0), material.GetInstanceID());

    const auto absoluteDepth = NativeCall<int32_t(ScriptObject*)>("OrvexEngine.CanvasRenderer::get_absoluteDepth");
    // Without a canvas there is no place in a drawing order, which the native reports as -1.
    EXPECT_EQ(absoluteDepth(ScriptOf(detached)), -1);
    // The next two checks look at the state a canvas update leaves behind: the renderer under the
    // canvas has a depth of zero or more and does not count as moved.
    GetCanvasManagerPtr()->WillRenderCanvases();
    EXPECT_GE(absoluteDepth(self), 0);
    EXPECT_FALSE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasRenderer::get_hasMoved")(self));
    // Changing the transform is enough to turn the moved flag on; no second canvas update runs
    // before it is read.
    renderer.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.CanvasRenderer::get_hasMoved")(self));

    const Rectf clip(1.0f, 2.0f, 3.0f, 4.0f);
    NativeCall<void(ScriptObject*, const Rectf*)>("OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping")(
        self, &clip);
    NativeCall<void(ScriptObject*)>("OrvexEngine.CanvasRenderer::DisableRectClipping")(self);
    // Clear takes the material count from 2 back to 0 and the color back to opaque white, so a
    // renderer used again starts from its defaults.
    NativeCall<void(ScriptObject*)>("OrvexEngine.CanvasRenderer::Clear")(self);
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
}

// Follows the reference count of the mesh's shared data to show that the renderer holds exactly
// one reference while the mesh is set and gives it back afterwards.
TEST_F(CanvasApi, RendererTakesAndDropsMeshesAndTextures)
{
    auto& renderer = AddComponent<UI::CanvasRenderer>(MakeUIObject("Quad"), "CanvasRenderer");
    ScriptObject* self = ScriptOf(renderer);
    Mesh& mesh = MakeAsset<Mesh>();
    const Vector3f positions[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.SetVertices(positions, 3);
    // Taken after the vertices are in place and used as the baseline, so the test does not depend
    // on how many references the mesh itself holds.
    const int references = mesh.GetSharedData().GetRefCount();
    const auto setMesh = NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::SetMesh");
    setMesh(self, ScriptOf(mesh));
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), references + 1);
    // Null is the way to drop a mesh. If the old reference were not released here, the count would
    // stay one above the baseline and the data would outlive its users.
    setMesh(self, nullptr);
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), references);
    // A null texture is accepted as well, and the empty console shows that neither this call nor
    // the mesh calls logged anything.
    NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::SetTexture")(self, nullptr);
    EXPECT_EQ(m_Console.Text(), "");
}

// The stream natives between UI vertices and attribute lists.
class VertexStreams : public UIApiTest
{
protected:
    // Builds a vertex whose every attribute depends on i, so elements in the wrong order or
    // attributes swapped between lists show up. Vertex(2) has position (2, 3, 4), normal z -2, red
    // 2, uv0 (0.2, 1), uv1 (2, 0.2) and tangent w -2. Red is cast to eight bits, so it repeats
    // from i = 256 on.
    static UIVertex Vertex(int i)
    {
        const float f = float(i);
        return UIVertex{Vector3f(f, f + 1, f + 2), Vector3f(0, 0, -f),  ColorRGBA32(uint8_t(i), 2, 3, 4),
                        Vector2f(f / 10, 1),       Vector2f(2, f / 10), Vector4f(1, 0, 0, -f)};
    }

    // Makes count filled vertices in a backing array of capacity slots; count must not exceed
    // capacity. A capacity above the count lets a test tell the two apart.
    static ScriptList<UIVertex>* Vertices(int count, int capacity)
    {
        ScriptList<UIVertex>* list = NewList<UIVertex>(count, capacity);
        for (int i = 0; i < count; ++i)
            (*list)[i] = Vertex(i);
        return list;
    }

    // The order is colors, uv0s, uv1s and then normals, unlike the vertex, where the normal comes
    // second. All parameters have the same type, so the compiler does not notice two swapped
    // lists.
    static void Split(ScriptObject* vertices, ScriptObject* positions, ScriptObject* colors, ScriptObject* uv0s,
                      ScriptObject* uv1s, ScriptObject* normals, ScriptObject* tangents)
    {
        NativeCall<void(ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*,
                        ScriptObject*)>("OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal")(
            vertices, positions, colors, uv0s, uv1s, normals, tangents);
    }

    // The reverse of Split: here vertices is the list that is written, and the attribute lists and
    // indices are read.
    static void Create(ScriptObject* vertices, ScriptObject* positions, ScriptObject* colors, ScriptObject* uv0s,
                       ScriptObject* uv1s, ScriptObject* normals, ScriptObject* tangents, ScriptObject* indices)
    {
        NativeCall<void(ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*,
                        ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal")(
            vertices, positions, colors, uv0s, uv1s, normals, tangents, indices);
    }
};

// Runs one split over lists that differ in spare room, to show when a backing array is reused and
// when a new one is put in its place.
TEST_F(VertexStreams, SplittingKeepsALargerBackingArrayAndReplacesASmallerOne)
{
    RunThenClearStack([] {
        // Six vertices in an array of eight: the results must follow the count, so 8 anywhere
        // below would mean that the capacity was used.
        ScriptList<UIVertex>* vertices = Vertices(6, 8);
        // Holds 2 elements but has room for 16, so six positions fit without a new array.
        ScriptList<Vector3>* positions = NewList<Vector3>(2, 16);
        Moxtar::Array<Vector3>* kept = positions->_items;
        // Room for 4 is too little for six colors, so this array has to be replaced.
        ScriptList<Color32>* colors = NewList<Color32>(1, 4);
        Moxtar::Array<Color32>* small = colors->_items;
        auto* uv0s = NewList<Vector2>(0, 0);
        auto* uv1s = NewList<Vector2>(0, 0);
        auto* normals = NewList<Vector3>(0, 0);
        auto* tangents = NewList<Vector4>(0, 0);
        const int32_t version = positions->_version;

        Split(vertices, positions, colors, uv0s, uv1s, normals, tangents);
        EXPECT_EQ(positions->_items, kept);
        EXPECT_EQ(positions->get_Count(), 6);
        // The version goes up once for the whole split, not once per element. List enumerators
        // compare it to notice that the list changed under them.
        EXPECT_EQ(positions->_version, version + 1);
        EXPECT_NE(colors->_items, small);
        // The new array has exactly the needed length; growth by doubling would have given 8.
        EXPECT_EQ(colors->_items->get_Length(), 6);
        EXPECT_EQ(uv0s->_items->get_Length(), 6);
        // For each attribute the component that varies with i is compared, so a shifted or
        // repeated element cannot pass.
        for (int i = 0; i < 6; ++i)
        {
            const UIVertex v = Vertex(i);
            EXPECT_EQ((*positions)[i].z, v.position.z);
            EXPECT_EQ((*colors)[i].r, v.color.r);
            EXPECT_EQ((*uv0s)[i].x, v.uv0.x);
            EXPECT_EQ((*uv1s)[i].y, v.uv1.y);
            EXPECT_EQ((*normals)[i].z, v.normal.z);
            EXPECT_EQ((*tangents)[i].w, v.tangent.w);
        }

        // The index split reads only how many vertices there are and writes 0, 1, 2 and so on, one
        // index per vertex. Room for 2 makes this list grow too.
        auto* indices = NewList<int32_t>(0, 2);
        NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal")(
            vertices, indices);
        ASSERT_EQ(indices->get_Count(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ((*indices)[i], i);
    });
}

// Splits four vertices into lists and joins them again through six indices, so the result can be
// compared with the source vertices.
TEST_F(VertexStreams, AttributeListsAndIndicesMakeOneVertexPerIndex)
{
    RunThenClearStack([] {
        ScriptList<UIVertex>* source = Vertices(4, 4);
        auto* positions = NewList<Vector3>(0, 0);
        auto* colors = NewList<Color32>(0, 0);
        auto* uv0s = NewList<Vector2>(0, 0);
        auto* uv1s = NewList<Vector2>(0, 0);
        auto* normals = NewList<Vector3>(0, 0);
        auto* tangents = NewList<Vector4>(0, 0);
        Split(source, positions, colors, uv0s, uv1s, normals, tangents);
        auto* indices = NewList<int32_t>(0, 0);
        // Two triangles that share corners 0 and 2. The output is not indexed, so those corners
        // appear twice and four vertices become six.
        for (int32_t index : {0, 1, 2, 2, 3, 0})
            indices->Add(index);

        ScriptList<UIVertex>* stream = NewList<UIVertex>(0, 0);
        Create(stream, positions, colors, uv0s, uv1s, normals, tangents, indices);
        ASSERT_EQ(stream->get_Count(), 6);
        const int expected[] = {0, 1, 2, 2, 3, 0};
        // Comparing bytes covers every field, including those the split test leaves out, and tells
        // the -0.0 in vertex 0's normal from 0.0, which == does not.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(std::memcmp(&(*stream)[i], &(*source)[expected[i]], sizeof(UIVertex)), 0) << i;
    });
}

// Each call breaks one rule or two at once; where two are broken, the message shows which check
// comes first.
TEST_F(VertexStreams, MissingListsAndIndicesPastTheListsAreRefused)
{
    RunThenClearStack([this] {
        auto* positions = NewList<Vector3>(3, 3);
        auto* colors = NewList<Color32>(3, 3);
        // One list serves as both uv0s and uv1s, since only lengths and nulls matter in these
        // calls.
        auto* uvs = NewList<Vector2>(3, 3);
        auto* normals = NewList<Vector3>(3, 3);
        // Two elements in an array of three: index 2 would still fit the backing array, so the
        // limit has to come from the element count.
        auto* shortTangents = NewList<Vector4>(2, 3);
        auto* tangents = NewList<Vector4>(3, 3);
        auto* stream = NewList<UIVertex>(0, 0);
        auto* pastShortList = NewList<int32_t>(0, 0);
        pastShortList->Add(2);
        auto* pastAll = NewList<int32_t>(0, 0);
        pastAll->Add(3);
        auto* negative = NewList<int32_t>(0, 0);
        negative->Add(-1);

        // The shortest list sets the limit. Five lists have an element 2, but the tangents end at
        // 1, so the index is refused with a limit of 2.
        EXPECT_EQ(
            RaisedMessage([&] { Create(stream, positions, colors, uvs, uvs, normals, shortTangents, pastShortList); }),
            "ArgumentOutOfRangeException: Index 2 is outside the attribute lists, which hold 2 vertices");
        EXPECT_EQ(RaisedMessage([&] { Create(stream, positions, colors, uvs, uvs, normals, tangents, pastAll); }),
                  "ArgumentOutOfRangeException: Index 3 is outside the attribute lists, which hold 3 vertices");
        // Only the fact that a negative index raises is fixed here, not the wording.
        EXPECT_NE(RaisedMessage([&] { Create(stream, positions, colors, uvs, uvs, normals, tangents, negative); }),
                  "no exception");
        EXPECT_EQ(stream->get_Count(), 0) << "nothing is written on refusal";
        // Index 3 would be refused as well, so this message shows that the null check comes before
        // the index check.
        EXPECT_EQ(RaisedMessage([&] { Create(stream, positions, colors, nullptr, uvs, normals, tangents, pastAll); }),
                  "ArgumentNullException: The uv0s list cannot be null");
        EXPECT_EQ(RaisedMessage([&] { Create(nullptr, positions, colors, uvs, uvs, normals, tangents, pastAll); }),
                  kNullList);

        auto* vertices = NewList<UIVertex>(3, 3);
        EXPECT_EQ(RaisedMessage([&] { Split(vertices, positions, colors, uvs, nullptr, normals, tangents); }),
                  kNullList);
        EXPECT_EQ(positions->get_Count(), 3) << "no list is filled before all are checked";
        // A null source is reported by name, unlike a null output list, which gets the shared
        // text.
        EXPECT_EQ(RaisedMessage([&] { Split(nullptr, positions, colors, uvs, uvs, normals, tangents); }),
                  "ArgumentNullException: The vertices list cannot be null");
        EXPECT_EQ(RaisedMessage([&] {
                      NativeCall<void(ScriptObject*, ScriptObject*)>(
                          "OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal")(vertices, nullptr);
                  }),
                  kNullList);
    });
}

// Covers point snapping, the rectangle native on a world-space canvas and the edges of the
// screen-point test.
TEST_F(CanvasApi, RectTransformUtilitySnapsThroughItsNatives)
{
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    ::GameObject& element = MakeUIObject("Element", canvas.GetGameObjectPtr());
    ScriptObject* transform = ScriptOf(*element.GetTransform());

    // The fractions lie on either side of one half: 10.3 goes down to 10 and 20.6 up to 21, so
    // snapping rounds to the nearest pixel and does not cut off.
    const Vector2f point(10.3f, 20.6f);
    Vector2f snapped;
    const auto adjustPoint = NativeCall<void(const Vector2f*, ScriptObject*, ScriptObject*, Vector2f*)>(
        "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint");
    adjustPoint(&point, transform, ScriptOf(canvas), &snapped);
    EXPECT_FLOAT_EQ(snapped.x, 10.0f);
    EXPECT_FLOAT_EQ(snapped.y, 21.0f);
    // Without a canvas the point is copied out as it came. The variable still held (10, 21), so
    // the match proves that it was written again.
    adjustPoint(&point, transform, nullptr, &snapped);
    EXPECT_EQ(snapped, point);

    UI::Canvas& world = MakeCanvas(UI::Canvas::kWorldSpace);
    ::GameObject& inWorld = MakeUIObject("InWorld", world.GetGameObjectPtr());
    auto& rect = *static_cast<RectTransform*>(inWorld.GetTransform());
    // Fractional sizes, so that any snapping to whole pixels on the world-space canvas would show
    // in the comparison below.
    rect.SetSizeDelta(Vector2f(10.4f, 20.2f));
    const Rectf unchanged = NativeCall<Rectf(ScriptObject*, ScriptObject*)>(
        "OrvexEngine.RectTransformUtility::PixelAdjustRect")(ScriptOf(rect), ScriptOf(world));
    EXPECT_EQ(unchanged.width, rect.GetRect().width);
    EXPECT_EQ(unchanged.height, rect.GetRect().height);
    // A null rect gives a rectangle of zero width here, whereas the screen-point test raises an
    // exception for it.
    const Rectf none = NativeCall<Rectf(ScriptObject*, ScriptObject*)>(
        "OrvexEngine.RectTransformUtility::PixelAdjustRect")(nullptr, ScriptOf(world));
    EXPECT_EQ(none.width, 0.0f);

    // The element covers x 270 to 370 of the screen; its right edge is inside.
    const auto contains = NativeCall<bool(ScriptObject*, const Vector2f*, ScriptObject*)>(
        "OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint");
    // Both points share the same y, so x alone decides: 370 is the edge itself and counts as
    // inside, 371 is one pixel beyond it.
    const Vector2f onEdge(370.0f, 568.0f);
    const Vector2f outside(371.0f, 568.0f);
    EXPECT_TRUE(contains(transform, &onEdge, nullptr));
    EXPECT_FALSE(contains(transform, &outside, nullptr));
}
} // namespace
} // namespace ScriptingTests
