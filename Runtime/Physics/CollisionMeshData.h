#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <string>

class Matrix4x4f;
class Mesh;
class PhysicsKitOutputStream;

// Bits of the options a mesh is cooked with.
enum CookingOptions : uint32_t
{
    // The vertices are transformed by the 3x3 part of the matrix first.
    kCookTransformed = 1u << 0,
    // The triangles' winding is reversed (a mirroring transform turned it).
    kCookFlipNormals = 1u << 4,
};

// The welded vertex positions of a mesh, its triangles as a 16-bit list over
// them and the weld remap from each mesh vertex to its welded one. False
// when the mesh has no vertices (silently), keeps none on the CPU, or has a
// submesh without indices or of a topology other than triangles and strips
// (reported on the mesh), or indices past its vertices (reported by the
// weld). A failure leaves the arrays partly filled.
bool GetCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap);

// What every message about a mesh ends with: its asset path (the player
// knows none) and its name.
std::string MeshDetailText(const Mesh& mesh);

// Cooks the mesh's collision data into the stream: its hull when convex,
// else its triangles. False when the data cannot be had or the kit refuses it.
bool CookCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options,
                       PhysicsKitOutputStream& stream);

// A kit convex mesh (convex) or triangle mesh of the mesh, or null.
void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options);

// The cooked bytes of the mesh for a target platform; empty when cooking fails.
void CookMesh(const Mesh& mesh, bool convex, int targetPlatform, dynamic_array<uint8_t>& bytes);
