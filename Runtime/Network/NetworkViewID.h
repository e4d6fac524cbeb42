#pragma once

#include <cstdint>
#include <string>

class BitStream;

// The identity of a networked object: a scene ID (given to an object saved in
// a scene, qualified by the level prefix) or an ID allocated at run time.
struct NetworkViewID
{
    // The largest IDs the compact encoding carries.
    static constexpr uint32_t kMaxSceneID = 16383;
    static constexpr uint32_t kMaxLevelPrefix = 32767;
    static constexpr uint32_t kMaxAllocatedID = 536870911;

    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    // 1 for a scene ID, 0 for an allocated one.
    uint32_t isSceneID = 0;

    static NetworkViewID SceneID(uint32_t levelPrefix, uint32_t id) { return NetworkViewID{levelPrefix, id, 1}; }
    static NetworkViewID AllocatedID(uint32_t id) { return NetworkViewID{0, id, 0}; }

    bool IsZero() const { return levelPrefix == 0 && id == 0 && isSceneID == 0; }
    friend bool operator==(const NetworkViewID&, const NetworkViewID&) = default;

    // Writes the compact form (16 or 32 bits); an ID outside the encodable
    // ranges writes nothing.
    void Write(BitStream& stream) const;
    // Reads the compact form; false (and the zero ID) when too few bits remain.
    bool Read(BitStream& stream);
    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    std::string ToString() const;
};
