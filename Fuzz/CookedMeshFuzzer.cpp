// Reads arbitrary bytes as the kit's cooked meshes, the first byte choosing a
// convex or a triangle mesh, and uses what was made: a shape of it in a
// scene, its bounds and a ray cast at it.
#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
class MallocAllocator : public PhysicsKitAllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
        // becomes 32, and 16 stays 16.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void Deallocate(void* ptr) override { std::free(ptr); }
};

class SilentErrors : public PhysicsKitErrorCallback
{
public:
    // Reports are dropped. A refused mesh shows up as the null pointer that LLVMFuzzerTestOneInput
    // tests for.
    void ReportError(int, const char*, const char*, int) override {}
};

// The input's bytes after the first, read in place.
class InputBytes : public PhysicsKitInputData
{
public:
    InputBytes(const uint8_t* data, uint32_t size) : m_Data(data), m_Size(size) {}
    // Gives fewer bytes than asked at the end of the input: with 10 bytes and position 8, a
    // request for 4 copies 2, and the next returns 0. The position never passes m_Size, so the
    // subtraction cannot wrap.
    uint32_t Read(void* destination, uint32_t count) override
    {
        const uint32_t copied = std::min(count, m_Size - m_Position);
        if (copied > 0)
            std::memcpy(destination, m_Data + m_Position, copied);
        m_Position += copied;
        return copied;
    }
    uint32_t GetLength() const override { return m_Size; }
    uint32_t Tell() const override { return m_Position; }

private:
    // Borrowed from the fuzzer's input, so an InputBytes must not outlive the call that made it.
    const uint8_t* m_Data;
    uint32_t m_Size;
    uint32_t m_Position = 0;
};

// Globals, because the kit objects made in LLVMFuzzerInitialize keep being used for every later
// input.
MallocAllocator gAllocator;
SilentErrors gErrors;
PhysicsKitPhysics* gPhysics = nullptr;
PhysicsKitScene* gScene = nullptr;
PhysicsKitMaterial* gMaterial = nullptr;

// The scene is shared by all inputs, so each call releases the actor it added, even when no shape
// could be made.
void Use(const PhysicsKitGeometry& geometry)
{
    PhysicsKitActor* actor = gPhysics->CreateRigidStatic({});
    gScene->AddActor(*actor);
    if (PhysicsKitShape* shape = actor->CreateShape(geometry, *gMaterial))
    {
        const PhysicsKitBounds bounds = shape->GetWorldBounds();
        // Starts one unit over the bounds' minimum x and z corner, so the downward ray runs along
        // an edge of the box. The second ray ignores the bounds and follows the z axis through the
        // origin.
        const PhysicsKitVec3 above{bounds.minimum.x, bounds.maximum.y + 1.0f, bounds.minimum.z};
        PhysicsKitRaycastHit hit;
        shape->Raycast(above, {0, -1, 0}, 1e6f, hit);
        shape->Raycast({0, 0, -1e3f}, {0, 0, 1}, 1e6f, hit);
    }
    actor->Release();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The order matters: the physics object comes after the foundation, and the material and scene
    // are created from the physics object.
    PhysicsKitCreateFoundation(kPhysicsKitVersion, gAllocator, gErrors);
    gPhysics = PhysicsKitCreatePhysics(kPhysicsKitVersion, PhysicsKitToleranceScale());
    gMaterial = gPhysics->CreateMaterial(0.5f, 0.5f, 0.0f);
    gScene = gPhysics->CreateScene(PhysicsKitSceneDesc());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The upper limit of 16 MiB also keeps the cast to uint32_t below from losing bits.
    if (size < 1 || size > 1u << 24)
        return 0;
    InputBytes input(data + 1, uint32_t(size - 1));
    // Bit 0 picks the mesh kind and the upper seven bits stretch x by 1 to 128. A first byte of 7
    // means a convex mesh with x scale 4. The scale is never uniform, as y and z differ.
    const PhysicsKitVec3 scale{1.0f + float(data[0] >> 1), 1.0f, 0.5f};
    if (data[0] & 1)
    {
        if (PhysicsKitConvexMesh* mesh = gPhysics->CreateConvexMesh(input))
        {
            Use(PhysicsKitGeometry::ConvexMesh(*mesh, scale));
            // Released after Use, whose geometry refers to the mesh and whose actor is gone by
            // then.
            mesh->Release();
        }
    }
    else if (PhysicsKitTriangleMesh* mesh = gPhysics->CreateTriangleMesh(input))
    {
        Use(PhysicsKitGeometry::TriangleMesh(*mesh, scale));
        mesh->Release();
    }
    return 0;
}
