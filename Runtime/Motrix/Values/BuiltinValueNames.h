#pragma once

#include <cstdint>

// The value names the evaluation core itself knows: component letters,
// operator plugs, state-machine values, foot and root values and the
// transform channels, each with the ID of its name, at fixed indices.
namespace motrix
{
struct BuiltinValueName
{
    uint32_t m_ID;
    const char* m_Name;
};

constexpr int kBuiltinValueNameCount = 103;

// The entries other code looks up by index.
enum BuiltinValueIndex
{
    // The gravity-weight curve of a clip.
    kBuiltinGravityWeight = 43,
    // The attribute IDs that mark a transform's position, rotation and scale bindings.
    kBuiltinPositionX = 92,
    kBuiltinQuaternionX = 95,
    kBuiltinScaleX = 99,
};

// The table of kBuiltinValueNameCount entries, built complete on the first
// call (from any thread) and kept until the process ends.
const BuiltinValueName* GetBuiltinValueNames();
// index must be below kBuiltinValueNameCount.
uint32_t GetBuiltinValueID(int index);
} // namespace motrix
