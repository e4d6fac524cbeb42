#pragma once

#include <string>

// Shader and material tags (keys and values alike) are held as small integer
// ids from one process-wide table. Keys compare without regard to ASCII case
// and keep the spelling of their first registration.
namespace Lumacode
{
// Ids of the strings registered at start-up, in this fixed order.
enum BuiltinTag
{
    kTagLightMode,
    kTagShadowCaster,
    kTagShadowCollector,
    kTagVertex,
    kTagVertexLM,
    kTagVertexLMRGBM,
    kTagTrue,
    kTagQueue,
    kTagRequireOptions,
    kTagForceNoShadowCasting,
    kTagIgnoreProjector,
    kTagShadowSupport,
};

// The id of the string, registering it with the next free id when new.
int GetTagID(const std::string& name);
// The string as first spelled, or "<unknown tag>".
std::string GetTagName(int id);

void InitializeTagRegistry();
void CleanupTagRegistry();
} // namespace Lumacode
