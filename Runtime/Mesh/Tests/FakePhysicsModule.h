/*
 * Replaces the physics engine in tests with text log entries and plain records. Constructing the
 * object installs it through SetPhysicsModule, so code that asks for the physics module reaches
 * this one, and the test then compares the log with what it expects. Creating a mesh returns the
 * address of a stored record, and releasing one looks that address up to check that it came from
 * here and is of the right kind. Records stay after release, so a test can still inspect them.
 */
#pragma once

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

// The 3D physics module as the test sees it, published while it lives. It
// logs every call in calls, keeps each body's state as it was last set
// (zeros before) and hands out records of its own as kit meshes; the other
// operations answer zeros and null.
class FakePhysicsModule final : public IPhysics
{
public:
    struct KitMesh
    {
        // Position in meshes when the record was made: the first is 0 and its release is logged
        // with "#0".
        size_t number;
        bool convex;
        // Stays empty for a record made from a Mesh; only cooked data is kept here.
        std::vector<uint8_t> cookedBytes;
    };

    FakePhysicsModule() { SetPhysicsModule(this); }
    // Sets null, not the module that was installed before, so the lifetimes of two such objects
    // must not overlap: the first to go would unpublish the other.
    ~FakePhysicsModule() { SetPhysicsModule(nullptr); }
    FakePhysicsModule(const FakePhysicsModule&) = delete;
    FakePhysicsModule& operator=(const FakePhysicsModule&) = delete;

    void SetRigidBodyState(Component& body, const RigidbodyState& state) override
    {
        calls.push_back("set body state");
        bodies[&body] = state;
    }
    void GetRigidBodyState(Component& body, RigidbodyState& state) override
    {
        calls.push_back("get body state");
        // A lookup with find adds no entry to bodies for a component whose state was never set.
        auto found = bodies.find(&body);
        state = found != bodies.end() ? found->second : RigidbodyState();
    }
    Vector3f GetRigidBodyVelocity(Component&) override
    {
        calls.push_back("get body velocity");
        return Vector3f();
    }
    Vector3f GetGravity() override
    {
        calls.push_back("get gravity");
        return Vector3f(0.0f, -9.81f, 0.0f);
    }
    void CapsuleColliderSetHeight(Component&, float) override { calls.push_back("set capsule height"); }
    System::Object* ConvertCollisionToScript(const CollisionReport&) override
    {
        calls.push_back("convert collision");
        return nullptr;
    }
    // Answers zero without an entry in calls, as does the mesh ID query below.
    int32_t GetColliderValue(Component&) override { return 0; }
    int32_t GetMeshColliderMeshID(Component&) override { return 0; }
    void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f&, uint32_t options) override
    {
        calls.push_back(Kind(convex) + " from " + std::to_string(mesh.GetVertexCount()) + " vertices, options " +
                        std::to_string(options));
        return &meshes.emplace_back(KitMesh{meshes.size(), convex, {}});
    }
    void CookMesh(const Mesh& mesh, bool convex, int, dynamic_array<uint8_t>& bytes) override
    {
        calls.push_back("cook " + Kind(convex) + " from " + std::to_string(mesh.GetVertexCount()) + " vertices");
        // Whatever the array held before, the caller ends up with no cooked bytes.
        bytes.clear();
    }
    // Records where the normals and tangents lie inside the handed vertices.
    void UpdateClothFromSkinning(SkinnedMeshCloth&, void* vertices, void* normals, void* tangents, int stride,
                                 bool readBack) override
    {
        // Turns an address, which differs between runs, into an offset a test can compare: normals
        // 12 bytes past vertices are logged as "normals at 12". The channels must lie in the same
        // block as vertices for the subtraction to be valid.
        auto at = [vertices](void* channel) {
            return channel != nullptr ? std::to_string(static_cast<uint8_t*>(channel) - static_cast<uint8_t*>(vertices))
                                      : std::string("none");
        };
        calls.push_back("cloth from skinning, stride " + std::to_string(stride) + ", normals at " + at(normals) +
                        ", tangents at " + at(tangents) + (readBack ? ", read back" : ""));
    }
    void ReleaseKitObject(KitHeightField*) override { calls.push_back("release height field"); }
    KitHeightField* CreateHeightField(const PhysicsKitHeightFieldDesc&) override
    {
        calls.push_back("height field");
        return nullptr;
    }
    void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) override
    {
        calls.push_back(Kind(convex) + " from " + std::to_string(size) + " bytes");
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the record does not depend on the caller's buffer afterwards.
        return &meshes.emplace_back(KitMesh{meshes.size(), convex, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void ReleaseKitObject(KitConvexMesh* mesh) override { Release(mesh, true); }
    void ReleaseKitObject(KitTriangleMesh* mesh) override { Release(mesh, false); }
    void FreeCookedData(void*) override { calls.push_back("free cooked data"); }

    // The record behind a kit mesh the module handed out.
    const KitMesh* Find(const void* kitMesh) const
    {
        // Compares addresses only and never reads through kitMesh, so a foreign pointer simply
        // yields null.
        for (const KitMesh& mesh : meshes)
        {
            if (&mesh == kitMesh)
                return &mesh;
        }
        return nullptr;
    }

    std::vector<std::string> calls;
    // Adding at the end of a deque leaves existing elements where they are. A vector could move
    // them and break the handles already given out.
    std::deque<KitMesh> meshes;
    std::map<const Component*, RigidbodyState> bodies;

private:
    static std::string Kind(bool convex) { return convex ? "convex" : "triangle"; }

    void Release(const void* kitMesh, bool convex)
    {
        const KitMesh* found = Find(kitMesh);
        // A failed fatal check returns from this function, so found is not read when null and no
        // release is logged. Such checks compile only in functions returning void.
        ASSERT_NE(found, nullptr) << "released a kit mesh the module never made";
        EXPECT_EQ(found->convex, convex);
        calls.push_back("release " + Kind(convex) + " #" + std::to_string(found->number));
    }
};
