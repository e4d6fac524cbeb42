#pragma once

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>

// The script forms of the networking's values that arriving calls hand to
// script methods: the script structs have these layouts.
struct ScriptNetworkViewID
{
    int32_t levelPrefix;
    int32_t id;
    int32_t isSceneID;
};

inline ScriptNetworkViewID ToScriptViewID(const NetworkViewID& viewID)
{
    return ScriptNetworkViewID{int32_t(viewID.levelPrefix), int32_t(viewID.id), int32_t(viewID.isSceneID)};
}

struct ScriptNetworkMessageInfo
{
    double timestamp;
    // The sender's player ID (a NetworkPlayer).
    int32_t sender;
    ScriptNetworkViewID viewID;
};

// The field of the script BitStream class that holds the state bit packer
// the stream serializes through while the networking has it bound.
inline constexpr char kScriptBitStreamPackerField[] = "m_Packer";
