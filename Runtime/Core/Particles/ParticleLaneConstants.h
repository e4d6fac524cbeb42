#pragma once

#include <cstdint>

// Four-lane operands of the particle unit's vector loops, aligned for direct
// 128-bit loads.
struct alignas(16) FloatLanes4
{
    float lane[4];
};

struct alignas(16) IntLanes4
{
    int32_t lane[4];
};

inline constexpr FloatLanes4 kParticleLanesFour = {{4.0f, 4.0f, 4.0f, 4.0f}};
inline constexpr FloatLanes4 kParticleLanesOneOver32 = {{0.03125f, 0.03125f, 0.03125f, 0.03125f}};
inline constexpr FloatLanes4 kParticleLanesSixteen = {{16.0f, 16.0f, 16.0f, 16.0f}};
inline constexpr FloatLanes4 kParticleLanesMinusHalf = {{-0.5f, -0.5f, -0.5f, -0.5f}};
inline constexpr FloatLanes4 kParticleLanesFloatEpsilon = {
    {1.1920929e-07f, 1.1920929e-07f, 1.1920929e-07f, 1.1920929e-07f}};
// 1 / 65535: turns a 16-bit unsigned value into [0, 1].
inline constexpr FloatLanes4 kParticleLanesOneOver65535 = {
    {1.5259022e-05f, 1.5259022e-05f, 1.5259022e-05f, 1.5259022e-05f}};
inline constexpr FloatLanes4 kParticleLanesMinus31_5 = {{-31.5f, -31.5f, -31.5f, -31.5f}};
inline constexpr FloatLanes4 kParticleLanesIndices = {{0.0f, 1.0f, 2.0f, 3.0f}};
// Keeps the low 16 bits of each lane.
inline constexpr IntLanes4 kParticleLanesMask16 = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
