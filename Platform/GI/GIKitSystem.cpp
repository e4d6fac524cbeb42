#include "Platform/GI/GIKitSystem.h"

#include "Platform/GI/GIKitAllocator.h"

#include <algorithm>

namespace GIKit
{

CpuSystem::CpuSystem(const Guid& guid, const RadSystemCore* core) : m_Guid(guid), m_Core(core) {}

void CpuSystem::Release()
{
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
        texels = nullptr;
    }
}

bool CpuSystem::CreateOutput(TextureAllocator* allocator, int output)
{
    int width = 0, height = 0;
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
    m_EnvironmentChanged = true;
}

void CpuSystem::SetAlbedoData(const SystemAlbedoData& data)
{
    m_AlbedoData = data;
    m_AlbedoChanged = true;
}

void CpuSystem::SetInputWorkspace(const InputWorkspace* workspace)
{
    m_InputWorkspace = workspace;
    m_InputLighting.assign(size_t(std::max(0, GetNumberOfPointsInInputWorkspace(workspace))) * 4, 0.0f);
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
