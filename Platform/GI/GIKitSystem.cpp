/*
 * Keeps one system's CPU-side state between solves: output memory with updated flags, and the
 * surface data the solve reads. The constructor takes the map from output texels to input points
 * from the core; SetInputWorkspace then loads the points and zeroes everything kept per point.
 * Albedo and emission therefore have to be set after the workspace, since they are averaged onto
 * its points and a later workspace wipes them. Changes to workspace, surface or sky link raise
 * inputChanged, which makes the next update solve again.
 */
#include "Platform/GI/GIKitSystem.h"

#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitSolve.h"

#include <algorithm>
#include <cmath>

namespace GIKit
{
void DecodeIrradianceTexel(const uint8_t (&texel)[4], float (&color)[3])
{
    // One 255 undoes the alpha byte, the other the colour byte. With alpha 51 the scale is 5 x 51
    // / 65025, about 0.0039, so a red of 255 decodes to 1.0.
    const float scale = kOutputRGBMRange * float(texel[3]) / (255.0f * 255.0f);
    for (int c = 0; c < 3; ++c)
        color[c] = float(texel[c]) * scale;
}

CpuSystem::CpuSystem(const Guid& guid, const RadSystemCore* core) : m_Guid(guid), m_Core(core)
{
    m_Solve.texelPoints = GetOutputTexelPoints(core);
}

void CpuSystem::Release()
{
    // The object is gone after this call, so no member may be touched past it.
    Delete(this);
}

CpuSystem::~CpuSystem()
{
    FreeOwnOutputs();
}

void CpuSystem::FreeOwnOutputs()
{
    for (uint8_t*& texels : m_OwnOutputs)
    {
        if (texels != nullptr && m_TexelAllocator != nullptr)
            m_TexelAllocator->FreeTexels(texels);
        // A null slot counts as not created, so a repeated call frees nothing twice.
        texels = nullptr;
    }
}

bool CpuSystem::CreateOutput(TextureAllocator* allocator, int output)
{
    int width = 0, height = 0;
    // An output that already has memory is refused and keeps it, so existing texels are never
    // leaked or replaced.
    if (!IsOutput(output) || allocator == nullptr || m_OwnOutputs[output] != nullptr ||
        !GetSystemOutputSize(m_Core, width, height))
        return false;
    m_TexelAllocator = allocator;
    m_OwnOutputs[output] = static_cast<uint8_t*>(allocator->AllocateTexels(size_t(width) * size_t(height) * 4));
    return m_OwnOutputs[output] != nullptr;
}

uint8_t* CpuSystem::GetOutputData(int output)
{
    return IsOutput(output) ? m_OwnOutputs[output] : nullptr;
}

int CpuSystem::GetOutputRowBytes(int output)
{
    int width = 0, height = 0;
    // Answers 0 for an output without memory of its own, matching the null from GetOutputData.
    return IsOutput(output) && m_OwnOutputs[output] != nullptr && GetSystemOutputSize(m_Core, width, height) ? width * 4
                                                                                                             : 0;
}

void CpuSystem::SetOutputUpdated(int output, bool updated)
{
    if (IsOutput(output))
        SetUpdatedFlag(output, updated);
}

void CpuSystem::CommitUpdatedOutputs()
{
    for (bool& updated : m_OutputUpdated)
        updated = false;
}

void CpuSystem::SetEnvironmentGuid(const Guid& environment)
{
    if (environment == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = environment;
    m_Solve.inputChanged = true;
}

void CpuSystem::SetAlbedoData(const SystemAlbedoData& data)
{
    SetAlbedoDataFrom(data, data.albedo, data.emission);
}

void CpuSystem::SetAlbedoDataFrom(const SystemAlbedoData& data, const uint8_t* albedoTexels,
                                  const uint8_t* emissionTexels)
{
    m_AlbedoData = data;
    // With no workspace set there are no points, and the arrays stay empty.
    const size_t points = m_Solve.points.size();
    std::vector<float> albedo(points * 3, 0.0f), emission(points * 3, 0.0f);
    std::vector<int> texels(points, 0);
    int outputWidth = 0, outputHeight = 0, albedoWidth = 0, albedoHeight = 0;
    if (GetSystemOutputSize(m_Core, outputWidth, outputHeight) &&
        GetTextureAlbedoSize(m_Core, albedoWidth, albedoHeight))
    {
        for (int y = 0; y < outputHeight; ++y)
        {
            for (int x = 0; x < outputWidth; ++x)
            {
                const int32_t point = m_Solve.texelPoints[size_t(y) * size_t(outputWidth) + size_t(x)];
                // The map comes from the core but the points from the workspace, so an index may
                // be negative or beyond the points held; such texels are skipped.
                if (point < 0 || size_t(point) >= points)
                    continue;
                // Each albedo texel lies under 2 x 2 output texels.
                const size_t texel = size_t(std::min(y / 2, albedoHeight - 1)) * size_t(albedoWidth) +
                                     size_t(std::min(x / 2, albedoWidth - 1));
                for (int c = 0; c < 3; ++c)
                {
                    if (albedoTexels != nullptr)
                        albedo[size_t(point) * 3 + c] += float(albedoTexels[texel * 4 + c]) / 255.0f;
                    if (emissionTexels != nullptr)
                        emission[size_t(point) * 3 + c] += float(emissionTexels[texel * 4 + c]) / 255.0f;
                }
                // Counts the texels summed per point. Three texels with red 255, 255 and 0 sum to
                // 2.0 and average to 0.667 below.
                ++texels[size_t(point)];
            }
        }
    }
    for (size_t point = 0; point < points; ++point)
    {
        // A point no texel shows stays at zero instead of being divided by zero.
        for (int c = 0; c < 3 && texels[point] > 0; ++c)
        {
            albedo[point * 3 + c] /= float(texels[point]);
            emission[point * 3 + c] /= float(texels[point]);
        }
    }
    m_Solve.albedo = std::move(albedo);
    m_Solve.emission = std::move(emission);
    m_Solve.inputChanged = true;
}

void CpuSystem::SetInputWorkspace(const InputWorkspace* workspace)
{
    m_InputWorkspace = workspace;
    const int count = std::max(0, GetNumberOfPointsInInputWorkspace(workspace));
    m_Solve.points.assign(size_t(count), InputWorkspaceDebugPoint());
    for (int i = 0; i < count; ++i)
    {
        InputWorkspaceDebugPoint& point = m_Solve.points[size_t(i)];
        GetInputWorkspaceDebugPoint(workspace, point, i);
        const float length = std::sqrt(point.normal[0] * point.normal[0] + point.normal[1] * point.normal[1] +
                                       point.normal[2] * point.normal[2]);
        // A zero-length normal stays zero rather than becoming NaN.
        for (float& axis : point.normal)
            axis = length > 0.0f ? axis / length : 0.0f;
    }
    m_InputLighting.assign(size_t(count) * 4, 0.0f);
    m_Solve.albedo.assign(size_t(count) * 3, 0.0f);
    m_Solve.emission.assign(size_t(count) * 3, 0.0f);
    m_Solve.exitance.assign(size_t(count) * 3, 0.0f);
    // The old lighting belongs to the previous points and can't be compared with the new ones.
    m_Solve.solvedLighting.clear();
    m_Solve.inputChanged = true;
    // Comes last because the grid is built from the points loaded above.
    BuildBounceGrid(*this);
}

bool CpuSystem::IsIdle() const
{
    for (bool updated : m_OutputUpdated)
    {
        if (updated)
            return false;
    }
    return true;
}
} // namespace GIKit
