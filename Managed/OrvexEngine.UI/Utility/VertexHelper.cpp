/*
 * Collects UI geometry in parallel lists, one per vertex attribute plus one of triangle indices,
 * and writes them into a mesh. Vertex i is entry i of the six attribute lists, so the vertex
 * methods append to or overwrite all six together. The lists are borrowed from pools on
 * construction and go back in Dispose, so a constructor must run first and nothing that touches
 * the lists may follow Dispose. Triangles name vertices by position, which is why the quad and
 * triangle-stream methods read the vertex count before they add anything.
 */
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine/Mesh.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_VertexHelper = Moxtar::ClassBuilder<VertexHelper>(kUIAssemblyName, kUINamespace, "VertexHelper")
                                .Implements<System::IDisposable>()
                                .StaticField("s_DefaultTangent", &VertexHelper::s_DefaultTangent, Moxtar::kFieldPrivate)
                                .StaticField("s_DefaultNormal", &VertexHelper::s_DefaultNormal, Moxtar::kFieldPrivate)
                                .Field("m_Positions", &VertexHelper::m_Positions, Moxtar::kFieldPrivate)
                                .Field("m_Colors", &VertexHelper::m_Colors, Moxtar::kFieldPrivate)
                                .Field("m_Uv0S", &VertexHelper::m_Uv0S, Moxtar::kFieldPrivate)
                                .Field("m_Uv1S", &VertexHelper::m_Uv1S, Moxtar::kFieldPrivate)
                                .Field("m_Normals", &VertexHelper::m_Normals, Moxtar::kFieldPrivate)
                                .Field("m_Tangents", &VertexHelper::m_Tangents, Moxtar::kFieldPrivate)
                                .Field("m_Indices", &VertexHelper::m_Indices, Moxtar::kFieldPrivate)
                                .Constructor<static_cast<void (VertexHelper::*)()>(&VertexHelper::_ctor)>();

template<class T>
void AppendArray(System::Collections::Generic::List<T>* list, Moxtar::Array<T>* values)
{
    // A null array adds nothing, just as an empty one would.
    if (values == nullptr)
        return;
    for (int32_t i = 0; i < values->get_Length(); ++i)
        list->Add((*values)[i]);
}
} // namespace

Vector3 VertexHelper::s_DefaultNormal{0.0f, 0.0f, -1.0f};
Vector4 VertexHelper::s_DefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};

void VertexHelper::_ctor()
{
    // Pools are keyed by element type: positions and normals borrow from one pool, the two uv sets
    // from another.
    m_Positions = ListPool<Vector3>::Get();
    m_Colors = ListPool<Color32>::Get();
    m_Uv0S = ListPool<Vector2>::Get();
    m_Uv1S = ListPool<Vector2>::Get();
    m_Normals = ListPool<Vector3>::Get();
    m_Tangents = ListPool<Vector4>::Get();
    m_Indices = ListPool<int32_t>::Get();
}

void VertexHelper::_ctor(Mesh* m)
{
    // Supplies the lists that the appends below write into.
    _ctor();
    Moxtar::NotNull(m);
    // Each array is appended at its own length, so the lists stay parallel only if the mesh
    // supplies each attribute for every vertex.
    AppendArray(m_Positions, m->get_vertices());
    AppendArray(m_Colors, m->get_colors32());
    AppendArray(m_Uv0S, m->get_uv());
    AppendArray(m_Uv1S, m->get_uv2());
    AppendArray(m_Normals, m->get_normals());
    AppendArray(m_Tangents, m->get_tangents());
    AppendArray(m_Indices, m->GetIndices(0));
}

void VertexHelper::Clear()
{
    // The lists are emptied but kept, so the helper can be refilled without another trip to the
    // pools.
    m_Positions->Clear();
    m_Colors->Clear();
    m_Uv0S->Clear();
    m_Uv1S->Clear();
    m_Normals->Clear();
    m_Tangents->Clear();
    m_Indices->Clear();
}

void VertexHelper::PopulateUIVertex(UIVertex& vertex, int32_t i)
{
    vertex.position = (*m_Positions)[i];
    vertex.color = (*m_Colors)[i];
    vertex.uv0 = (*m_Uv0S)[i];
    vertex.uv1 = (*m_Uv1S)[i];
    vertex.normal = (*m_Normals)[i];
    vertex.tangent = (*m_Tangents)[i];
}

// Overwrites in place and never grows the lists, so i must name an existing vertex. Indices are
// untouched: triangles that use i pick up the new values.
void VertexHelper::SetUIVertex(UIVertex vertex, int32_t i)
{
    (*m_Positions)[i] = vertex.position;
    (*m_Colors)[i] = vertex.color;
    (*m_Uv0S)[i] = vertex.uv0;
    (*m_Uv1S)[i] = vertex.uv1;
    (*m_Normals)[i] = vertex.normal;
    (*m_Tangents)[i] = vertex.tangent;
}

void VertexHelper::FillMesh(Mesh* mesh)
{
    // Clearing first also drops the old triangles, which could otherwise name vertices past the
    // end of a shorter new list.
    Moxtar::NotNull(mesh)->Clear();
    // The limit itself is refused: 64999 vertices pass, 65000 throw.
    if (m_Positions->get_Count() >= kMaxVertexCount)
        Moxtar::ThrowArgument("A UI mesh takes at most 64999 vertices: the helper holds too many to fill the mesh.");
    mesh->SetVertices(m_Positions);
    mesh->SetColors(m_Colors);
    mesh->SetUVs(0, m_Uv0S);
    mesh->SetUVs(1, m_Uv1S);
    mesh->SetNormals(m_Normals);
    mesh->SetTangents(m_Tangents);
    // Indices go in after the vertices they refer to.
    mesh->SetTriangles(m_Indices, 0);
    mesh->RecalculateBounds();
}

void VertexHelper::Dispose()
{
    ListPool<Vector3>::Release(m_Positions);
    ListPool<Color32>::Release(m_Colors);
    ListPool<Vector2>::Release(m_Uv0S);
    ListPool<Vector2>::Release(m_Uv1S);
    ListPool<Vector3>::Release(m_Normals);
    ListPool<Vector4>::Release(m_Tangents);
    ListPool<int32_t>::Release(m_Indices);
    // Nulling the fields keeps this object from reaching lists that the pool may since have lent
    // to another user.
    m_Positions = nullptr;
    m_Colors = nullptr;
    m_Uv0S = nullptr;
    m_Uv1S = nullptr;
    m_Normals = nullptr;
    m_Tangents = nullptr;
    m_Indices = nullptr;
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    // The new vertex's index is the count before this call; skipping one list would shift that
    // attribute for all later vertices.
    m_Positions->Add(position);
    m_Colors->Add(color);
    m_Uv0S->Add(uv0);
    m_Uv1S->Add(uv1);
    m_Normals->Add(normal);
    m_Tangents->Add(tangent);
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0)
{
    AddVert(position, color, uv0, Vector2{0.0f, 0.0f}, s_DefaultNormal, s_DefaultTangent);
}

void VertexHelper::AddVert(UIVertex v)
{
    AddVert(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
}

void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
{
    m_Indices->Add(idx0);
    m_Indices->Add(idx1);
    m_Indices->Add(idx2);
}

void VertexHelper::AddUIVertexQuad(Moxtar::Array<UIVertex>* verts)
{
    // Read before the corners are added, so it is the index of the first one.
    const int32_t startIndex = get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
        AddVert((*Moxtar::NotNull(verts))[i]);
    // With 8 vertices already held the corners are 8 to 11, and the triangles 8, 9, 10 and 10, 11,
    // 8 share the diagonal 8-10. The corners must therefore come in order around the quad.
    AddTriangle(startIndex, startIndex + 1, startIndex + 2);
    AddTriangle(startIndex + 2, startIndex + 3, startIndex);
}

// Appended here rather than through the canvas renderer's stream split,
// which replaces the lists' contents: a helper that already holds vertices
// keeps them.
void VertexHelper::AddUIVertexStream(List<UIVertex>* verts, List<int32_t>* indices)
{
    if (verts != nullptr)
    {
        for (int32_t i = 0; i < verts->get_Count(); ++i)
            AddVert((*verts)[i]);
    }
    // Either argument may be null on its own. Index 0 means the helper's first vertex, not the
    // first one appended here.
    if (indices != nullptr)
    {
        for (int32_t i = 0; i < indices->get_Count(); ++i)
            m_Indices->Add((*indices)[i]);
    }
}

void VertexHelper::AddUIVertexTriangleStream(List<UIVertex>* verts)
{
    if (verts == nullptr)
        return;
    const int32_t startIndex = get_currentVertCount();
    for (int32_t i = 0; i < verts->get_Count(); ++i)
    {
        AddVert((*verts)[i]);
        // Names the vertex just added: three vertices appended to a helper holding 5 get indices
        // 5, 6 and 7.
        m_Indices->Add(startIndex + i);
    }
}

void VertexHelper::GetUIVertexStream(List<UIVertex>* stream)
{
    if (stream == nullptr)
        return;
    CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Normals, m_Tangents,
                                         m_Indices);
}
} // namespace OrvexEngine::UI
