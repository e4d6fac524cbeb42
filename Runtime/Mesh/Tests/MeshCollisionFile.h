#pragma once

#include "Runtime/Mesh/Mesh.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The stored fields after the compressed mesh that say which collision
// meshes to make.
struct CollisionFields
{
    int32_t usageFlags = 0;
    dynamic_array<uint8_t> convex{kMemTempAlloc};
    dynamic_array<uint8_t> triangles{kMemTempAlloc};

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(usageFlags, "m_MeshUsageFlags");
        transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh");
        transfer.Align();
    }
};

// The stored mesh with its last fields replaced by the given ones.
inline std::vector<uint8_t> MeshFileWith(Mesh& source, CollisionFields& fields)
{
    std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    // The writer ends with no usage flags and two empty baked arrays.
    const std::vector<uint8_t> tail(bytes.end() - 12, bytes.end());
    EXPECT_EQ(tail, std::vector<uint8_t>(12, 0));
    bytes.resize(bytes.size() - 12);
    const std::vector<uint8_t> written = WriteToBytes(fields);
    bytes.insert(bytes.end(), written.begin(), written.end());
    return bytes;
}
