/*
 * Writes the particles of a system as text in array order, so two runs give equal strings only if
 * the printed values and the order of the particles agree exactly.
 */
#pragma once

#include "Runtime/Particles/ParticleSystem.h"

#include <cstdio>
#include <string>

namespace ParticleTest
{
// Every value of every particle, one line each, floats in hexadecimal, for
// comparing runs exactly.
inline std::string DescribeParticles(ParticleSystem& system)
{
    const ParticleSystemParticles& particles = system.GetParticles();
    std::string text;
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        char line[256];
        const Vector3f& p = particles.position[i];
        const Vector3f& v = particles.velocity[i];
        const ColorRGBA32& c = particles.color[i];
        // The %a form writes a float's exact binary value, so no rounding can hide a small
        // difference.
        std::snprintf(line, sizeof(line), "%a %a %a | %a %a %a | %a %a %a %a | %u | %02x%02x%02x%02x\n", p.x, p.y, p.z,
                      v.x, v.y, v.z, particles.lifetime[i], particles.invStartLifetime[i], particles.size[i],
                      particles.rotation[i], particles.randomSeed[i], c.r, c.g, c.b, c.a);
        text += line;
    }
    return text;
}
} // namespace ParticleTest
