#pragma once

#include "Runtime/GI/ReflectionProbes.h"

#include <vector>

// Cube probes handed to the deferred reflections in the order given,
// installed while it lives; the default reflection stays the null service's.
class FakeReflectionProbes final : public ReflectionProbeService
{
public:
    FakeReflectionProbes() { SetReflectionProbeService(this); }
    ~FakeReflectionProbes() override { SetReflectionProbeService(nullptr); }
    FakeReflectionProbes(const FakeReflectionProbes&) = delete;
    FakeReflectionProbes& operator=(const FakeReflectionProbes&) = delete;

    void GetReflectionProbes(dynamic_array<ReflectionProbeVolume>& out) override
    {
        for (const ReflectionProbeVolume& probe : probes)
            out.push_back(probe);
    }

    // A probe sitting at the centre of its box.
    ReflectionProbeVolume& Add(const Vector3f& center, const Vector3f& extents, float blendDistance = 0.0f)
    {
        ReflectionProbeVolume& probe = probes.emplace_back();
        probe.boxCenter = probe.position = center;
        probe.boxExtents = extents;
        probe.blendDistance = blendDistance;
        return probe;
    }

    std::vector<ReflectionProbeVolume> probes;
};
