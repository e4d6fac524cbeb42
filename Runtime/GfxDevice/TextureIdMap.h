#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"

#include <cstdint>

// IDs -1 and -2 mark a texture map's empty and erased buckets; texture IDs
// count up from 1, so neither is ever stored.
constexpr int32_t kTextureMapEmptyKey = -1;
constexpr int32_t kTextureMapDeletedKey = -2;

inline bool IsMappableTextureID(int32_t textureID)
{
    return textureID != kTextureMapEmptyKey && textureID != kTextureMapDeletedKey;
}

// A graphics device's map from texture ID to its record of the texture: 32
// buckets at first, the bucket array 16-byte aligned under the STL label.
template<class Value>
class DeviceTextureMap : public DenseHashMap<int32_t, Value>
{
    using Base = DenseHashMap<int32_t, Value>;

public:
    DeviceTextureMap() : Base(0, kMemSTL, 16)
    {
        Base::SetEmptyKey(kTextureMapEmptyKey);
        Base::SetDeletedKey(kTextureMapDeletedKey);
    }

    // The ID's value, null when the ID is missing.
    Value* FindValue(int32_t textureID) const
    {
        typename Base::Bucket* bucket = Base::FindBucket(textureID);
        return bucket != nullptr ? &bucket->second : nullptr;
    }

    // The ID's value, a default one inserted when the ID is missing: looked
    // up first, with room made only for a missing ID. Null for the reserved
    // IDs, which would corrupt the map's markers.
    Value* FindOrInsert(int32_t textureID)
    {
        if (!IsMappableTextureID(textureID))
            return nullptr;
        const auto found = Base::Find(textureID);
        if (found != Base::end())
            return &found->second;
        Base::ResizeDelta(1, 0);
        return &Base::InsertNoResize(textureID, Value()).first->second;
    }
};

// Texture ID to the back end's record of the texture (the Metal device's
// entries, native textures registered with the base device).
using TextureIdMap = DeviceTextureMap<intptr_t>;

// The process-wide map; it exists before any device, so callers never test it.
TextureIdMap& GetTextureIdMap();
