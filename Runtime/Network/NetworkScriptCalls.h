#pragma once

#include <cstdint>

// The script forms of the networking's values that arriving calls hand to
// script methods: the script structs have these layouts.
struct ScriptNetworkViewID
{
    int32_t levelPrefix;
    int32_t id;
    int32_t isSceneID;
};

struct ScriptNetworkMessageInfo
{
    double timestamp;
    // The sender's player ID (a NetworkPlayer).
    int32_t sender;
    ScriptNetworkViewID viewID;
};
