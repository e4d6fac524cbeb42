#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderPathContext;
struct ActiveLight;
struct ForwardLightsBlock;
struct VisibleEntry;
class ShadowMapJobHeader;

namespace Lumacode
{
struct GlobalShaderState;
}

// The shadowed lights of one forward-loop call: the main shadowed light and
// the further ones, each with the bounds of the receivers that want it, its
// map (rendered now or taken from the camera's cache) and what receivers
// sample it with.
class ForwardShadows
{
public:
    ForwardShadows(RenderPathContext& renderLoop, bool opaque);
    // Drops the shadow-map jobs' shared data.
    ~ForwardShadows();
    ForwardShadows(const ForwardShadows&) = delete;
    ForwardShadows& operator=(const ForwardShadows&) = delete;

    bool ArePossible() const { return m_Possible; }
    bool HasShadowedLights() const { return !m_Entries.empty(); }
    // The node receives shadows and lies where they are drawn.
    bool ReceivesInRange(const VisibleEntry& node) const;
    // The node's lights that cast shadows take its bounds as receivers.
    void AddReceiver(const VisibleEntry& node, const ForwardLightsBlock& block, bool additionalLights);
    // Cached maps, or shadow-map jobs for the rest (after every object).
    void PrepareMaps();
    // Renders the maps that are not cached (a directional light's into the
    // screen-space mask where the device can) and caches them.
    void RenderMaps(Lumacode::GlobalShaderState& passContext);
    // The light's shadow keywords and receiver values; false when the light
    // has no map here.
    bool SetupReceiver(const ActiveLight* light, Lumacode::GlobalShaderState& passContext) const;

private:
    struct Entry
    {
        const ActiveLight* light = nullptr;
        MinMaxBox receivers;
        const CachedShadowMap* cached = nullptr;
        ShadowMapJobHeader* job = nullptr;
    };
    Entry* Find(const ActiveLight* light);
    const Entry* Find(const ActiveLight* light) const;
    void AddTo(const ActiveLight& light, const AABB& bounds);
    // Drops the entries the predicate picks, with their jobs.
    template<class Predicate>
    void RemoveEntries(Predicate remove);

    RenderPathContext& m_RenderLoop;
    bool m_Possible = false;
    // The main shadowed light first, when there is one.
    dynamic_array<Entry> m_Entries = dynamic_array<Entry>(kMemTempAlloc);
    const ActiveLight* m_MainLight = nullptr;
    float m_ShadowDistance = 0.0f;
    float m_FadeRadius = 0.0f;
};
