#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <map>

class Light;
class RenderTexture;

// A rendered shadow map and what its receivers need to sample it.
struct CachedShadowMap
{
    // A temporary render texture, or none.
    RenderTexture* shadowTexture = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
};

// The shadow maps a camera rendered during its current rendering, one per
// light, so that later passes reuse them. Keyed by the light's instance ID
// (0 when no light is given), in signed order.
class ShadowMapCache
{
public:
    // Made with Create.
    ShadowMapCache() = default;
    static ShadowMapCache* Create();
    // Frees the entries and the cache; releases no textures.
    static void Destroy(ShadowMapCache* cache);

    // Hands every cached texture back to the temporary pool and empties the cache.
    void Clear();
    const CachedShadowMap* Find(const Light* light) const;
    // Stores a copy unless the light has an entry; returns the stored record
    // and whether this call stored it.
    const CachedShadowMap* Insert(const CachedShadowMap& record, const Light* light, bool& inserted);
    bool IsEmpty() const { return m_Entries.empty(); }

private:
    typedef std::pair<const int32_t, CachedShadowMap> Entry;
    std::map<int32_t, CachedShadowMap, std::less<int32_t>, LabelledStringAllocator<Entry, kMemShadow>> m_Entries;
};
