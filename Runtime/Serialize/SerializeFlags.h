#pragma once

#include <cstdint>

// The flags word every transfer back-end carries, constant during one transfer.
enum SerializeFlags : uint32_t
{
    kSerializeNoFlags = 0,
    // References are stored as (file ID, path ID) instead of instance IDs.
    kSerializeFileReferences = 0x1,
    // The type-tree builder numbers kMetaUnindexed nodes -1.
    kSerializeUnindexedMeta = 0x20,
    kSerializeFileData = 0x100,
    // The data is in the other byte order.
    kSerializeSwapBytes = 0x200,
    kSerializeLayoutProbe = 0x2000,
    kSerializeClone = 0x4000,
    // Direct object pointers resolve with the loading thread's lookup.
    kSerializeObjectLoad = 0x800000,
    kSerializeBuiltinResources = 0x1000000,
    // Classes skip bulky fields that hold no references.
    kSerializeReferenceWalk = 0x2000000,
    kSerializeCloneRead = 0x10000000,
};

// Per-field meta flags, passed with each field visit and kept in type trees.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kMetaStrongReference = 0x40,
    kMetaUnindexed = 0x1000,
    // The field is followed by padding to a multiple of 4 bytes.
    kMetaAlignAfter = 0x4000,
    // Some descendant carries kMetaAlignAfter.
    kMetaAnyChildAligns = 0x8000,
    // Carried by vector and quaternion values; nodes opened inside inherit it.
    kMetaVectorValue = 0x200000,
};
