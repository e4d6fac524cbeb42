/*
 * Drives the script-side mesh class and checks it against the native mesh behind it. Lists go in
 * through the setters and fresh contents come back through the getters as arrays, which are copied
 * out for comparison. A refused call does not raise: it returns normally and leaves a message in
 * the captured console, so tests expecting success compare the console with an empty string and
 * refusal tests clear it before the call. Using a mesh after its destruction raises an exception
 * instead. Positions have to be set before triangles and normals, since both are checked against
 * the vertex count.
 */
#include "Managed/OrvexEngine/Mesh.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Color32;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;
template<class T>
using List = System::Collections::Generic::List<T>;

// T is spelled out at each call, because nested braces such as {{0, 0, 0}, {1, 0, 0}} give the
// compiler nothing to deduce it from.
template<class T>
List<T>* ListOf(std::initializer_list<T> values)
{
    List<T>* list = List<T>::New();
    for (const T& value : values)
        list->Add(value);
    return list;
}

// The values follow from the index: position 8 is (8, 1, 0). A count of 0 gives an empty list, not
// null.
List<Vector3>* Positions(int count)
{
    List<Vector3>* list = List<Vector3>::New();
    for (int i = 0; i < count; ++i)
        list->Add({float(i), float(i % 7), 0.0f});
    return list;
}

// Copies the elements into a vector so that whole contents compare by value. The array must not be
// null; an empty one gives an empty vector.
template<class T>
std::vector<T> Elements(Moxtar::Array<T>* array)
{
    return std::vector<T>(array->data(), array->data() + array->get_Length());
}

// Meshes made by script code, as the UI's vertex builder makes them.
class MeshApi : public ScriptingTest
{
protected:
    OrvexEngine::Mesh* NewMesh() { return Track(Moxtar::New<OrvexEngine::Mesh>()); }
    // Dereferences the native pointer without a check, so the mesh must not have been destroyed
    // yet.
    static ::Mesh& NativeOf(OrvexEngine::Mesh* mesh) { return *Native<::Mesh>(mesh); }
};

TEST_F(MeshApi, ATriangleBuiltFromListsReadsBack)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    // A new mesh answers with an empty array rather than null, which is why the length can be read
    // directly.
    EXPECT_EQ(mesh->get_vertices()->get_Length(), 0);

    // Positions go first: the indices 0 to 2 are valid only once three vertices exist, and the
    // normals must match that count.
    mesh->SetVertices(ListOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    mesh->SetTriangles(ListOf<int32_t>({0, 1, 2}), 0);
    mesh->SetUVs(0, ListOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
    mesh->SetColors(ListOf<Color32>({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}}));
    mesh->SetNormals(ListOf<Vector3>({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}));
    mesh->SetTangents(ListOf<Vector4>({{1, 0, 0, -1}, {1, 0, 0, -1}, {1, 0, 0, -1}}));
    // The setters return nothing, so the silent console is what shows that the six lists were
    // taken.
    EXPECT_EQ(m_Console.Text(), "");

    EXPECT_EQ(Elements(mesh->GetIndices(0)), (std::vector<int32_t>{0, 1, 2}));
    const std::vector<Vector3> positions = Elements(mesh->get_vertices());
    // An assertion rather than an expectation, since the next lines index into the vector.
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[1].x, 1.0f);
    EXPECT_EQ(positions[2].y, 1.0f);
    const std::vector<Vector2> uv = Elements(mesh->get_uv());
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_EQ(uv[1].x, 1.0f);
    EXPECT_EQ(uv[2].y, 1.0f);
    const std::vector<Color32> colors = Elements(mesh->get_colors32());
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[1].g, 255);
    // Alpha 128 belongs to the last colour alone, so an alpha forced to 255 or taken from a
    // neighbour would be noticed.
    EXPECT_EQ(colors[2].a, 128);
    ASSERT_EQ(mesh->get_normals()->get_Length(), 3);
    EXPECT_EQ((*mesh->get_normals())[0].z, -1.0f);
    ASSERT_EQ(mesh->get_tangents()->get_Length(), 3);
    EXPECT_EQ((*mesh->get_tangents())[2].w, -1.0f);
    EXPECT_EQ(mesh->get_uv2()->get_Length(), 0) << "a channel the mesh lacks";
}

TEST_F(MeshApi, OnlyTheListsCountCountsNotItsCapacity)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    List<Vector3>* positions = Positions(5);
    // Clear sets the count to 0 but keeps the storage of the five positions. After one Add the
    // count is 1 while the storage is still larger, so a setter that went by the storage would
    // give the mesh extra vertices.
    positions->Clear();
    positions->Add({4, 5, 6});
    mesh->SetVertices(positions);
    ASSERT_EQ(mesh->get_vertices()->get_Length(), 1);
    EXPECT_EQ((*mesh->get_vertices())[0].z, 6.0f);
}

TEST_F(MeshApi, SettersRefuseWhatDoesNotFitAndKeepTheMesh)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    // The state that each case below must leave intact: three positions, one triangle and no
    // normals.
    mesh->SetVertices(Positions(3));
    mesh->SetTriangles(ListOf<int32_t>({0, 1, 2}), 0);

    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"four indices",
         [&] {
             // The four indices are all in range, so only the rule about multiples of 3 can refuse
             // them.
             mesh->SetTriangles(ListOf<int32_t>({0, 1, 2, 0}), 0);
         },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"index past the vertices",
         [&] {
             // With three vertices the valid indices are 0 to 2, which makes 3 the first one out
             // of range.
             mesh->SetTriangles(ListOf<int32_t>({0, 1, 3}), 0);
         },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3"},
        {"submesh 1",
         [&] {
             // The indices are valid here; the mesh has just submesh 0, so 1 is the first index
             // past the end.
             mesh->SetTriangles(ListOf<int32_t>({0, 1, 2}), 1);
         },
         "Failed setting triangles. Submesh index is out of bounds."},
        {"70000 positions", [&] { mesh->SetVertices(Positions(70000)); },
         "Mesh.vertices is too large. A mesh may not have more than 65000 vertices."},
        {"fewer positions than indexed", [&] { mesh->SetVertices(Positions(2)); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
         "triangles array."},
        {"two normals",
         [&] {
             mesh->SetNormals(ListOf<Vector3>({{0, 0, 1}, {0, 0, 1}}));
         },
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
    };
    // The cases share one mesh, so a setter that wrote before it checked would also upset the
    // cases after it.
    for (const Case& c : cases)
    {
        m_Console.Clear();
        c.call();
        EXPECT_TRUE(m_Console.Contains(c.message)) << c.name << ": " << m_Console.Text();
        EXPECT_EQ(Elements(mesh->GetIndices(0)), (std::vector<int32_t>{0, 1, 2})) << c.name;
        EXPECT_EQ(mesh->get_vertices()->get_Length(), 3) << c.name;
        EXPECT_EQ(mesh->get_normals()->get_Length(), 0) << c.name;
    }

    // The getter refuses in the same way, with a message and an empty array that can still be
    // asked for its length.
    m_Console.Clear();
    EXPECT_EQ(mesh->GetIndices(1)->get_Length(), 0);
    EXPECT_TRUE(m_Console.Contains("Failed getting indices. Submesh index is out of bounds."));
}

// Together with the refused 70000 positions above, this places the limit at 65535 or more. The
// highest index in such a mesh, 65534, still fits in 16 bits.
TEST_F(MeshApi, TheLargestMeshHas65535Positions)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    mesh->SetVertices(Positions(65535));
    EXPECT_EQ(m_Console.Text(), "");
    EXPECT_EQ(mesh->get_vertices()->get_Length(), 65535);
}

TEST_F(MeshApi, NullListsRemoveChannelsAndPositions)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    mesh->SetVertices(Positions(3));
    EXPECT_EQ(mesh->get_colors32()->get_Length(), 0) << "no colour channel: empty, not one colour per vertex";
    mesh->SetUVs(0, ListOf<Vector2>({{0, 0}, {1, 0}, {0, 1}}));
    ASSERT_EQ(mesh->get_uv()->get_Length(), 3);

    mesh->SetUVs(0, nullptr);
    EXPECT_EQ(mesh->get_uv()->get_Length(), 0);
    // No triangles were set, so no index refers to the positions and dropping all three is not
    // refused as too few.
    mesh->SetVertices(nullptr);
    EXPECT_EQ(mesh->get_vertices()->get_Length(), 0);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(MeshApi, AnUnreadableMeshRefusesEveryAccessButClear)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    mesh->SetVertices(Positions(3));
    // The mesh is filled before it is locked, because the setters refuse afterwards. The name is
    // set to be found again in the messages.
    mesh->SetTriangles(ListOf<int32_t>({0, 1, 2}), 0);
    NativeOf(mesh).SetName("Locked");
    NativeOf(mesh).SetIsReadable(false);

    struct Case
    {
        std::function<int()> call; // the length of the array a getter gave, or -1
        const char* message;
    };
    // The setters return void, so the comma operator supplies the -1 that marks them. Getters must
    // give 0 even for the three vertices and indices the mesh does hold.
    const Case cases[] = {
        {[&] { return mesh->get_vertices()->get_Length(); }, "Not allowed to access vertices on mesh 'Locked'"},
        {[&] { return mesh->get_normals()->get_Length(); }, "Not allowed to access normals on mesh 'Locked'"},
        {[&] { return mesh->get_tangents()->get_Length(); }, "Not allowed to access tangents on mesh 'Locked'"},
        {[&] { return mesh->get_uv()->get_Length(); }, "Not allowed to access uv on mesh 'Locked'"},
        {[&] { return mesh->get_uv2()->get_Length(); }, "Not allowed to access uv2 on mesh 'Locked'"},
        {[&] { return mesh->get_colors32()->get_Length(); }, "Not allowed to access colors on mesh 'Locked'"},
        {[&] { return mesh->GetIndices(0)->get_Length(); }, "Not allowed to call GetIndices() on mesh 'Locked'"},
        {[&] { return mesh->SetVertices(Positions(4)), -1; }, "Not allowed to access vertices on mesh 'Locked'"},
        {[&] {
             // Three elements match the vertex count, so the refusal can come from the lock alone
             // and not from a wrong size.
             return mesh->SetNormals(ListOf<Vector3>({{}, {}, {}})), -1;
         },
         "Not allowed to access normals on mesh 'Locked'"},
        {[&] {
             return mesh->SetTangents(ListOf<Vector4>({{}, {}, {}})), -1;
         },
         "Not allowed to access tangents on mesh 'Locked'"},
        {[&] { return mesh->SetUVs(1, nullptr), -1; }, "Not allowed to access uvs on mesh 'Locked'"},
        {[&] { return mesh->SetColors(nullptr), -1; }, "Not allowed to access colors on mesh 'Locked'"},
        {[&] { return mesh->SetTriangles(nullptr, 0), -1; }, "Not allowed to call SetTriangles() on mesh 'Locked'"},
        {[&] { return mesh->RecalculateBounds(), -1; }, "Not allowed to call RecalculateBounds() on mesh 'Locked'"},
    };
    // Printed with their place: the refusals of the bindings name no file,
    // only the line of the binding that refused.
    const int traceType = GetStackTraceLogType();
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    // A set, so its size is the number of different lines that refused.
    std::set<std::string> lines;
    for (const Case& c : cases)
    {
        m_Console.Clear();
        const int length = c.call();
        EXPECT_TRUE(length == 0 || length == -1) << c.message;
        EXPECT_TRUE(m_Console.Contains(c.message)) << m_Console.Text();
        const std::string text = m_Console.Text();
        const size_t place = text.find("(Filename:  Line: ");
        ASSERT_NE(place, std::string::npos) << text;
        // Keeps the text up to but not including the closing bracket, for example "(Filename:
        // Line: 42".
        lines.insert(text.substr(place, text.find(')', place) - place));
    }
    SetStackTraceLogType(traceType);
    // Fourteen cases must yield fourteen places. Two refusals reported from one shared line would
    // fall together and make the set smaller.
    EXPECT_EQ(lines.size(), std::size(cases));
    // Read from the native mesh, as the script getters would refuse here.
    EXPECT_EQ(NativeOf(mesh).GetVertexCount(), 3u) << "the setters changed nothing";
    EXPECT_EQ(NativeOf(mesh).GetSubMesh(0).indexCount, 3u);

    m_Console.Clear();
    // Clear works on a locked mesh and without a message, which the vertex count of 0 confirms.
    mesh->Clear();
    EXPECT_EQ(m_Console.Text(), "");
    EXPECT_EQ(NativeOf(mesh).GetVertexCount(), 0u);
}

TEST_F(MeshApi, ADestroyedMeshRaisesNullReference)
{
    OrvexEngine::Mesh* mesh = NewMesh();
    // The script object outlives its native mesh, so the calls below still reach the bindings and
    // raise there. The message after the colon is empty.
    OrvexEngine::Object::DestroyImmediate(mesh);
    EXPECT_EQ(RaisedMessage([mesh] { mesh->get_vertices(); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedMessage([mesh] { mesh->SetVertices(nullptr); }), "NullReferenceException: ");
}
} // namespace
} // namespace ScriptingTests
