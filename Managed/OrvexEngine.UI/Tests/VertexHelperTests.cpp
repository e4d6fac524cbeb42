// The vertex helper: quads and triangle streams, vertex records, and the
// vertex limit of the mesh it fills.
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Mesh.h"

namespace UITests
{
namespace
{
using OrvexEngine::Color32;
using OrvexEngine::UIVertex;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::UI::VertexHelper;
// Shortens the runtime's list type; the triangle-stream helpers below take UIVertex lists and the
// pool check compares Vector3 lists.
template<class T>
using List = System::Collections::Generic::List<T>;

// Fixture whose quad tags its corners, so a test can tell from a record which corner it came from,
// even after the helper has reordered or repeated it.
class VertexHelpers : public UITest
{
protected:
    // Corner i at (i, 10 i), its colour's red i.
    static Moxtar::Array<UIVertex>* Quad()
    {
        auto* quad = Moxtar::Array<UIVertex>::New(4);
        for (int i = 0; i < 4; ++i)
        {
            UIVertex& v = (*quad)[i];
            // Starting from the default vertex gives the channels not set below, such as the
            // normal and tangent, defined values.
            v = UIVertex::defaultVertex;
            v.position = Vector3{float(i), float(10 * i), 0};
            v.color = Color32{uint8_t(i), 0, 0, 255};
            v.uv0 = Vector2{float(i), 0};
        }
        return quad;
    }

    // Copies the managed index list into a std::vector, so that one EXPECT_EQ checks both length
    // and order.
    static std::vector<int32_t> Indices(VertexHelper* helper)
    {
        return std::vector<int32_t>(helper->m_Indices->begin(), helper->m_Indices->end());
    }

    // The red channel of each record: which corner it is.
    static std::vector<int> Corners(List<UIVertex>* stream)
    {
        std::vector<int> corners;
        for (const UIVertex& v : *stream)
            corners.push_back(v.color.r);
        return corners;
    }
};

// The quad's corners 0 to 3 become triangles 0-1-2 and 2-3-0. Reading them as a stream repeats the
// shared corners, so adding that stream back yields six vertices with plain indices 0 to 5 rather
// than four shared ones.
TEST_F(VertexHelpers, AQuadBecomesTwoTrianglesAndATriangleStreamAndBack)
{
    auto* helper = Moxtar::New<VertexHelper>();
    helper->AddUIVertexQuad(Quad());
    EXPECT_EQ(helper->get_currentVertCount(), 4);
    EXPECT_EQ(Indices(helper), (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));

    auto* stream = List<UIVertex>::New();
    helper->GetUIVertexStream(stream);
    EXPECT_EQ(Corners(stream), (std::vector<int>{0, 1, 2, 2, 3, 0}));

    helper->Clear();
    EXPECT_EQ(helper->get_currentIndexCount(), 0);
    helper->AddUIVertexTriangleStream(stream);
    EXPECT_EQ(helper->get_currentVertCount(), 6);
    EXPECT_EQ(Indices(helper), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    UIVertex corner{};
    // Record 4 of the stream 0, 1, 2, 2, 3, 0 is corner 3, hence y = 10 * 3 = 30 and uv0.x = 3.
    helper->PopulateUIVertex(corner, 4);
    EXPECT_EQ(corner.position.y, 30.0f);
    EXPECT_EQ(corner.uv0.x, 3.0f);

    // A stream added to a helper that holds vertices keeps them and names
    // its own vertices.
    helper->AddUIVertexTriangleStream(stream);
    EXPECT_EQ(helper->get_currentVertCount(), 12);
    // The first index of the second stream is 6, not 0: its indices start after the six vertices
    // already held.
    EXPECT_EQ(helper->m_Indices->get_Item(6), 6);
    helper->Dispose();
}

TEST_F(VertexHelpers, TheShortAddVertTakesTheDefaultNormalTangentAndSecondUV)
{
    auto* helper = Moxtar::New<VertexHelper>();
    helper->AddVert(Vector3{1, 2, 3}, Color32{9, 8, 7, 6}, Vector2{0.5f, 0.25f});
    UIVertex v{};
    // A non-zero value is put in first, so reading zero afterwards proves that the call wrote uv1
    // and did not merely leave it alone.
    v.uv1 = Vector2{7, 7};
    helper->PopulateUIVertex(v, 0);
    EXPECT_EQ(v.normal.x, 0.0f);
    EXPECT_EQ(v.normal.y, 0.0f);
    EXPECT_EQ(v.normal.z, -1.0f);
    EXPECT_EQ(v.tangent.x, 1.0f);
    EXPECT_EQ(v.tangent.w, -1.0f);
    EXPECT_EQ(v.uv1.x, 0.0f);
    EXPECT_EQ(v.uv1.y, 0.0f);
    EXPECT_EQ(v.color.g, 8);

    // Records outside the vertices are refused.
    EXPECT_THROW(helper->PopulateUIVertex(v, 1), Moxtar::ManagedException);
    // With one vertex held, index 0 is the sole valid record: 1 is the first past the end and -1
    // the first below the start.
    EXPECT_THROW(helper->SetUIVertex(v, -1), Moxtar::ManagedException);
    helper->Dispose();
}

// Fills the same mesh twice, first with 64999 vertices and then with one more, to pin both sides
// of the limit.
TEST_F(VertexHelpers, AMeshTakes64999VerticesAndRefuses65000)
{
    auto* mesh = Moxtar::New<OrvexEngine::Mesh>();
    auto* helper = Moxtar::New<VertexHelper>();
    // Lays the vertices out on a grid 100 wide; i = 250 lands at (50, 2).
    for (int32_t i = 0; i < 64999; ++i)
        helper->AddVert(Vector3{float(i % 100), float(i / 100), 0}, Color32{255, 255, 255, 255}, Vector2{0, 0});
    helper->AddTriangle(0, 1, 2);
    helper->FillMesh(mesh);
    EXPECT_EQ(mesh->get_vertices()->get_Length(), 64999);
    EXPECT_EQ(mesh->GetIndices(0)->get_Length(), 3);

    helper->AddVert(Vector3{0, 0, 0}, Color32{}, Vector2{0, 0});
    // Stays empty if nothing is raised, so the comparison below also fails when the fill is
    // accepted.
    std::string raised;
    try
    {
        helper->FillMesh(mesh);
    }
    catch (const Moxtar::ManagedException& e)
    {
        raised = Moxtar::ToUTF8(e.Get()->GetType()->get_Name());
    }
    EXPECT_EQ(raised, "ArgumentException");
    // The first fill left 64999 vertices here, so zero shows that the refused fill also dropped
    // the earlier contents.
    EXPECT_EQ(mesh->get_vertices()->get_Length(), 0) << "the mesh is left empty";
    helper->Dispose();
    OrvexEngine::Object::DestroyImmediate(mesh);
}

TEST_F(VertexHelpers, AHelperBuiltFromAMeshHoldsItsVerticesAndDisposingReturnsItsLists)
{
    auto* mesh = Moxtar::New<OrvexEngine::Mesh>();
    auto* source = Moxtar::New<VertexHelper>();
    source->AddUIVertexQuad(Quad());
    source->FillMesh(mesh);
    // The source is disposed before the second helper is built, so what that helper holds has to
    // come from the mesh.
    source->Dispose();

    auto* helper = Moxtar::New<VertexHelper>(mesh);
    EXPECT_EQ(helper->get_currentVertCount(), 4);
    EXPECT_EQ(Indices(helper), (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    UIVertex corner{};
    helper->PopulateUIVertex(corner, 3);
    EXPECT_EQ(corner.position.y, 30.0f);
    EXPECT_EQ(corner.color.r, 3);
    // The pointer is kept before Dispose, which sets the field to null; it serves below to
    // recognise the same list in a new helper.
    List<Vector3>* positions = helper->m_Positions;
    helper->Dispose();
    EXPECT_EQ(helper->m_Positions, nullptr);

    auto* next = Moxtar::New<VertexHelper>();
    // Positions and normals share the pool of Vector3 lists.
    EXPECT_TRUE(next->m_Positions == positions || next->m_Normals == positions) << "the list is handed out again";
    EXPECT_EQ(next->get_currentVertCount(), 0);
    next->Dispose();
    OrvexEngine::Object::DestroyImmediate(mesh);
}
} // namespace
} // namespace UITests
