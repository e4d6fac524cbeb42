#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Collections.h"

#include <cstdint>

namespace OrvexEngine
{
// The bones that move a skinned vertex and how much each weighs; the layout
// of the engine's bone influence record.
struct BoneWeight
{
    float weight0;
    float weight1;
    float weight2;
    float weight3;
    int32_t boneIndex0;
    int32_t boneIndex1;
    int32_t boneIndex2;
    int32_t boneIndex3;

    float get_weight0() const { return weight0; }
    void set_weight0(float value) { weight0 = value; }
    float get_weight1() const { return weight1; }
    void set_weight1(float value) { weight1 = value; }
    float get_weight2() const { return weight2; }
    void set_weight2(float value) { weight2 = value; }
    float get_weight3() const { return weight3; }
    void set_weight3(float value) { weight3 = value; }
    int32_t get_boneIndex0() const { return boneIndex0; }
    void set_boneIndex0(int32_t value) { boneIndex0 = value; }
    int32_t get_boneIndex1() const { return boneIndex1; }
    void set_boneIndex1(int32_t value) { boneIndex1 = value; }
    int32_t get_boneIndex2() const { return boneIndex2; }
    void set_boneIndex2(int32_t value) { boneIndex2 = value; }
    int32_t get_boneIndex3() const { return boneIndex3; }
    void set_boneIndex3(int32_t value) { boneIndex3 = value; }

    int32_t GetHashCode() const;
    // Equal bone indices and weights equal as a Vector4's Equals sees them.
    bool Equals(System::Object* other) const;
    // Equal bone indices and weights equal as Vector4's == sees them.
    static bool op_Equality(BoneWeight a, BoneWeight b);
    static bool op_Inequality(BoneWeight a, BoneWeight b) { return !op_Equality(a, b); }
};

// Geometry that scripts build: positions, normals, tangents, two texture
// coordinate channels, colours and triangles per submesh. A mesh that is not
// readable from scripts refuses every access but Clear, with a logged error.
class Mesh : public Object
{
public:
    using Vector3List = System::Collections::Generic::List<Vector3>;
    using Vector4List = System::Collections::Generic::List<Vector4>;
    using Vector2List = System::Collections::Generic::List<Vector2>;
    using Color32List = System::Collections::Generic::List<Color32>;
    using IndexList = System::Collections::Generic::List<int32_t>;

    void _ctor();
    static void Internal_Create(Mesh* mesh);

    void Clear(bool keepVertexLayout = true);
    void RecalculateBounds();

    // Each getter gives a new array, empty when the mesh lacks the channel.
    Moxtar::Array<Vector3>* get_vertices();
    Moxtar::Array<Vector3>* get_normals();
    Moxtar::Array<Vector4>* get_tangents();
    Moxtar::Array<Vector2>* get_uv();
    Moxtar::Array<Vector2>* get_uv2();
    Moxtar::Array<Color32>* get_colors32();
    Moxtar::Array<int32_t>* GetIndices(int32_t submesh);

    // The first Count elements of a list count; a null list gives no data,
    // which removes a channel and empties the positions.
    void SetVertices(Vector3List* inVertices) { SetVerticesInternal(inVertices); }
    void SetNormals(Vector3List* inNormals) { SetNormalsInternal(inNormals); }
    void SetTangents(Vector4List* inTangents) { SetTangentsInternal(inTangents); }
    void SetUVs(int32_t channel, Vector2List* uvs) { SetUVInternal(uvs, channel, 2); }
    void SetColors(Color32List* inColors) { SetColors32Internal(inColors); }
    void SetTriangles(IndexList* inTriangles, int32_t submesh) { SetTrianglesInternal(inTriangles, submesh); }

    void SetVerticesInternal(System::Object* vertices);
    void SetNormalsInternal(System::Object* normals);
    void SetTangentsInternal(System::Object* tangents);
    void SetUVInternal(System::Object* uvs, int32_t channel, int32_t dim);
    void SetColors32Internal(System::Object* colors);
    void SetTrianglesInternal(System::Object* triangles, int32_t submesh);
};
} // namespace OrvexEngine
