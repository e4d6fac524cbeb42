// Reads a mesh from arbitrary bytes with the native and the byte-swapped
// binary readers, over blocks of a size the input chooses, then uses what was
// read: its collision meshes (baked bytes and cooking reach the physics
// module), bounds, indices, uploads, draw buffers and a write of the result.
#include "Fuzz/BlockReaderFuzzSupport.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstddef>
#include <cstdint>

namespace
{
ResourceImageSlots gImageSlots = {};
ModuleCallbacks gModules;

template<class Reader>
void Read(CacheReaderBase& cacher, size_t start, size_t size, uint32_t flags)
{
    Mesh mesh(kMemBaseObject);
    Reader reader(flags, kMemBaseObject, cacher, start, size);
    reader.GetStream().SetResourceImages(gImageSlots);
    mesh.VirtualSerialize(reader);
    reader.End();
    mesh.AwakeOnLoadingThread();
    mesh.RecalculateBounds();
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(i, indices);
        mesh.GetSubMeshForDrawing(i, true);
    }
    mesh.AwakeAfterLoad(0);
    MeshDrawBuffers buffers;
    mesh.FillDrawBuffers(buffers, kAllChannelsMask);
    mesh.GetSkinInfluences(2);
    mesh.BoneIndicesBelow(4);
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(0, cache);
    mesh.VirtualSerialize(writer);
    writer.End();
    mesh.CleanupBeforeDelete();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithResourceImage(gImageSlots);
    // The physics kit with its cooking, and the module meshes make their
    // collision meshes through.
    PhysicsManager::InitializeClass();
    RegisterPhysicsModule(gModules);
    RunModuleCallbacks(gModules, ModuleCallbacks::kInitialize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::ReadBlocks(data, size, [](CacheReaderBase& cacher, const FuzzSupport::BlockReaderInput& input) {
        Read<BinaryObjectReader>(cacher, input.start, input.rangeSize, 0);
        Read<SwappedBinaryObjectReader>(cacher, input.start, input.rangeSize, kSerializeSwapBytes);
    });
    return 0;
}
