/*
 * Computes the hash and equality of BoneWeight in C++ and forwards all Mesh work to the engine's
 * native functions. The header's typed list setters end in the Set...Internal methods here, which
 * pass the list on as a plain object, while the getters hand back the array the native call
 * returns. Mesh keeps no geometry on the script side, so each getter call goes to the engine
 * again.
 */
#include "Managed/OrvexEngine/Mesh.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine
{
using Values::FloatHash;
using Values::ShiftLeft;

// Mixes all eight fields by XOR, with a different shift for most of them so that equal values in
// different slots do not simply cancel out. For indices 1, 2, 8 and 6 the index part is 1 ^ 8 ^ 2
// ^ 3 = 8. The right shifts drop low bits, so a boneIndex2 of 8 or 9 adds the same 2; equal hashes
// therefore do not prove equal values, and equality must still be checked.
int32_t BoneWeight::GetHashCode() const
{
    return boneIndex0 ^ ShiftLeft(boneIndex1, 2) ^ (boneIndex2 >> 2) ^ (boneIndex3 >> 1) ^
           ShiftLeft(FloatHash(weight0), 5) ^ ShiftLeft(FloatHash(weight1), 4) ^ (FloatHash(weight2) >> 4) ^
           (FloatHash(weight3) >> 3);
}

namespace
{
// Compares slot by slot, so the same bones listed in a different order count as different.
bool BoneIndicesEqual(const BoneWeight& a, const BoneWeight& b)
{
    return a.boneIndex0 == b.boneIndex0 && a.boneIndex1 == b.boneIndex1 && a.boneIndex2 == b.boneIndex2 &&
           a.boneIndex3 == b.boneIndex3;
}

// Gathers the weights in slot order, so that both equality methods can leave the float comparison
// to Vector4.
Vector4 Weights(const BoneWeight& w)
{
    return {w.weight0, w.weight1, w.weight2, w.weight3};
}
} // namespace

bool BoneWeight::Equals(System::Object* other) const
{
    // The type test has to come before Unbox, which reads the object as a BoneWeight.
    if (!Values::IsBoxed<BoneWeight>(other))
        return false;
    const BoneWeight weight = Moxtar::Unbox<BoneWeight>(other);
    // Vector4::Equals takes an object, so the other side's weights are boxed for it. The indices
    // are compared first, and when they differ the && skips the box.
    return BoneIndicesEqual(*this, weight) && Weights(*this).Equals(Moxtar::Box(Weights(weight)));
}

// Takes both values as they are and boxes neither. It uses Vector4's == where Equals uses
// Vector4::Equals, so a change to how weights compare in one method does not carry over to the
// other.
bool BoneWeight::op_Equality(BoneWeight a, BoneWeight b)
{
    return BoneIndicesEqual(a, b) && Vector4::op_Equality(Weights(a), Weights(b));
}

void Mesh::_ctor()
{
    // The base part is set up before the native call receives the object to attach its mesh to.
    Object::_ctor();
    Internal_Create(this);
}

void Mesh::Internal_Create(Mesh* mesh)
{
    InternalCall<"OrvexEngine.Mesh::Internal_Create(OrvexEngine.Mesh)", void(Mesh*)>()(mesh);
}

void Mesh::Clear(bool keepVertexLayout)
{
    InternalCall<"OrvexEngine.Mesh::Clear(System.Boolean)", void(Mesh*, bool)>()(this, keepVertexLayout);
}

void Mesh::RecalculateBounds()
{
    InternalCall<"OrvexEngine.Mesh::RecalculateBounds()", void(Mesh*)>()(this);
}

Moxtar::Array<Vector3>* Mesh::get_vertices()
{
    return InternalCall<"OrvexEngine.Mesh::get_vertices()", Moxtar::Array<Vector3>*(Mesh*)>()(this);
}

Moxtar::Array<Vector3>* Mesh::get_normals()
{
    return InternalCall<"OrvexEngine.Mesh::get_normals()", Moxtar::Array<Vector3>*(Mesh*)>()(this);
}

Moxtar::Array<Vector4>* Mesh::get_tangents()
{
    return InternalCall<"OrvexEngine.Mesh::get_tangents()", Moxtar::Array<Vector4>*(Mesh*)>()(this);
}

Moxtar::Array<Vector2>* Mesh::get_uv()
{
    return InternalCall<"OrvexEngine.Mesh::get_uv()", Moxtar::Array<Vector2>*(Mesh*)>()(this);
}

Moxtar::Array<Vector2>* Mesh::get_uv2()
{
    return InternalCall<"OrvexEngine.Mesh::get_uv2()", Moxtar::Array<Vector2>*(Mesh*)>()(this);
}

Moxtar::Array<Color32>* Mesh::get_colors32()
{
    return InternalCall<"OrvexEngine.Mesh::get_colors32()", Moxtar::Array<Color32>*(Mesh*)>()(this);
}

// The submesh number goes to the engine as given; no range is checked on this side.
Moxtar::Array<int32_t>* Mesh::GetIndices(int32_t submesh)
{
    return InternalCall<"OrvexEngine.Mesh::GetIndices(System.Int32)", Moxtar::Array<int32_t>*(Mesh*, int32_t)>()(
        this, submesh);
}

// The native signature takes System.Object, so the element type is no longer checked from here on.
// The typed SetVertices in the header is what ties the argument to a list of Vector3; a direct
// caller has to keep to that itself. A null list is passed on unchanged.
void Mesh::SetVerticesInternal(System::Object* vertices)
{
    InternalCall<"OrvexEngine.Mesh::SetVerticesInternal(System.Object)", void(Mesh*, System::Object*)>()(this,
                                                                                                         vertices);
}

void Mesh::SetNormalsInternal(System::Object* normals)
{
    InternalCall<"OrvexEngine.Mesh::SetNormalsInternal(System.Object)", void(Mesh*, System::Object*)>()(this, normals);
}

void Mesh::SetTangentsInternal(System::Object* tangents)
{
    InternalCall<"OrvexEngine.Mesh::SetTangentsInternal(System.Object)", void(Mesh*, System::Object*)>()(this,
                                                                                                         tangents);
}

// The order of arguments differs from the header's SetUVs: SetUVs(1, uvs) arrives here as uvs,
// channel 1, dim 2. The 2 goes with the Vector2 elements of that list.
void Mesh::SetUVInternal(System::Object* uvs, int32_t channel, int32_t dim)
{
    InternalCall<"OrvexEngine.Mesh::SetUVInternal(System.Object,System.Int32,System.Int32)",
                 void(Mesh*, System::Object*, int32_t, int32_t)>()(this, uvs, channel, dim);
}

void Mesh::SetColors32Internal(System::Object* colors)
{
    InternalCall<"OrvexEngine.Mesh::SetColors32Internal(System.Object)", void(Mesh*, System::Object*)>()(this, colors);
}

// The list replaces nothing on the script side; both it and the submesh number go straight to the
// engine.
void Mesh::SetTrianglesInternal(System::Object* triangles, int32_t submesh)
{
    InternalCall<"OrvexEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)",
                 void(Mesh*, System::Object*, int32_t)>()(this, triangles, submesh);
}

namespace
{
// Ties each managed field name to its C++ member, in the order the struct declares them. The
// fields are marked private here although the C++ struct leaves them public, so managed metadata
// shows them as private.
const auto s_BoneWeight = Moxtar::ClassBuilder<BoneWeight>("OrvexEngine.dll", "OrvexEngine", "BoneWeight")
                              .Field("weight0", &BoneWeight::weight0, Moxtar::kFieldPrivate)
                              .Field("weight1", &BoneWeight::weight1, Moxtar::kFieldPrivate)
                              .Field("weight2", &BoneWeight::weight2, Moxtar::kFieldPrivate)
                              .Field("weight3", &BoneWeight::weight3, Moxtar::kFieldPrivate)
                              .Field("boneIndex0", &BoneWeight::boneIndex0, Moxtar::kFieldPrivate)
                              .Field("boneIndex1", &BoneWeight::boneIndex1, Moxtar::kFieldPrivate)
                              .Field("boneIndex2", &BoneWeight::boneIndex2, Moxtar::kFieldPrivate)
                              .Field("boneIndex3", &BoneWeight::boneIndex3, Moxtar::kFieldPrivate);
// Mesh declares no fields of its own, so only its name and its parent are registered.
const auto s_Mesh = Moxtar::ClassBuilder<Mesh>("OrvexEngine.dll", "OrvexEngine", "Mesh").Parent<Object>();
} // namespace
} // namespace OrvexEngine
