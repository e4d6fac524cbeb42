#pragma once

// The mesh builder of every graphic: one pooled list per vertex attribute and
// a triangle index list, written into an engine mesh at the end.

#include "Managed/OrvexEngine/Canvas.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
class Mesh;
}

namespace OrvexEngine::UI
{
class VertexHelper : public System::Object, public System::IDisposable
{
public:
    template<class T>
    using List = System::Collections::Generic::List<T>;

    // A mesh takes at most this many vertices less one.
    static constexpr int32_t kMaxVertexCount = 65000;

    void _ctor();
    // The mesh's vertex attributes and the indices of its sub-mesh 0.
    void _ctor(Mesh* m);

    void Clear();
    int32_t get_currentVertCount() { return m_Positions->get_Count(); }
    int32_t get_currentIndexCount() { return m_Indices->get_Count(); }
    void PopulateUIVertex(UIVertex& vertex, int32_t i);
    void SetUIVertex(UIVertex vertex, int32_t i);
    // Fails with an argument error when the helper holds kMaxVertexCount
    // vertices or more; the mesh is then left empty.
    void FillMesh(Mesh* mesh);
    // Gives the lists back to their pools; the helper is not used afterwards.
    void Dispose() override;

    void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AddVert(Vector3 position, Color32 color, Vector2 uv0);
    void AddVert(UIVertex v);
    void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
    void AddUIVertexQuad(Moxtar::Array<UIVertex>* verts);
    // Appends the vertices, and the indices as they are (not offset).
    void AddUIVertexStream(List<UIVertex>* verts, List<int32_t>* indices);
    // Three vertices per triangle, appended with indices that name them.
    void AddUIVertexTriangleStream(List<UIVertex>* verts);
    // One vertex record per index: the indexed mesh as a triangle list.
    void GetUIVertexStream(List<UIVertex>* stream);

    static Vector3 s_DefaultNormal;
    static Vector4 s_DefaultTangent;

    List<Vector3>* m_Positions;
    List<Color32>* m_Colors;
    List<Vector2>* m_Uv0S;
    List<Vector2>* m_Uv1S;
    List<Vector3>* m_Normals;
    List<Vector4>* m_Tangents;
    List<int32_t>* m_Indices;
};
} // namespace OrvexEngine::UI
