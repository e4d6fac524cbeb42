#pragma once

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class Mesh;
// The physics kit's cooked meshes; only the physics module looks inside.
class KitConvexMesh;
class KitTriangleMesh;

// What the rest of the engine asks of the 3D physics module, reached with
// GetPhysicsModule (null while the module is absent). Header-only so that
// callers need not link the physics library: the mesh makes and releases its
// collision meshes through it.
class IPhysics
{
public:
    // Cooks the mesh's vertices and triangles into a kit mesh: a
    // KitConvexMesh when convex, else a KitTriangleMesh; null on failure.
    // A mesh that has vertices but no CPU copy of them is refused.
    virtual void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, uint32_t options) = 0;
    virtual void ReleaseKitObject(KitConvexMesh* mesh) = 0;
    virtual void ReleaseKitObject(KitTriangleMesh* mesh) = 0;
    // A kit mesh, as CreateKitMeshFromMesh makes it, from cooked bytes; the
    // bytes are read during the call and not kept.
    virtual void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) = 0;

protected:
    ~IPhysics() = default;
};
