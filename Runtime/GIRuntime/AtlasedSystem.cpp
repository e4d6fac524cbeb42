#include "Runtime/GIRuntime/AtlasedSystem.h"

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"

AtlasedSystem::AtlasedSystem(const GIKit::Guid& guid, const GIKit::RadSystemCore* core,
                             const AtlasOutputContext& context)
    : CpuSystem(guid, core), m_Context(context)
{
}

AtlasedSystem::~AtlasedSystem()
{
    for (int output = 0; output < kOutputCount; ++output)
    {
        if (m_AtlasTextureSet != nullptr && m_OutputData[output] != nullptr)
            m_AtlasTextureSet->useCount.fetch_sub(1);
        m_OutputData[output] = nullptr;
        m_OutputRowBytes[output] = 0;
        SetUpdatedFlag(output, false);
    }
}

bool AtlasedSystem::CreateOutput(GIKit::TextureAllocator*, int output)
{
    if (!IsOutput(output))
        return false;
    Hash128 inputSystemHash = GuidToHash(GetGuid());
    // The atlas rectangle is checked against the mapped system's core: a
    // system made from another core of the same identifier gets no output,
    // as its size may not fit there.
    const EnlightenSystemInformation* mapped = m_Context.mapping.FindSystem(inputSystemHash);
    const RadiosityData* data =
        mapped != nullptr ? m_Context.store.FindSystemData(mapped->radiositySystemHash) : nullptr;
    if (GetSystemCore() != nullptr && (data == nullptr || data->systemCore != GetSystemCore()))
        return false;
    m_OutputRowBytes[output] = GetAtlasRowBytes(m_Context.mapping, inputSystemHash);
    // A failed acquisition keeps the set that earlier outputs counted a use
    // of, so that destruction still gives those uses back.
    AtlasTextureSet* set = nullptr;
    m_OutputData[output] =
        AcquireAtlasOutput(m_Context.mapping, m_Context.store, m_Context.sets, inputSystemHash, set, output);
    if (set != nullptr)
        m_AtlasTextureSet = set;
    return m_OutputData[output] != nullptr;
}

uint8_t* AtlasedSystem::GetOutputData(int output)
{
    return IsOutput(output) ? m_OutputData[output] : nullptr;
}

int AtlasedSystem::GetOutputRowBytes(int output)
{
    return IsOutput(output) ? m_OutputRowBytes[output] : 0;
}

void AtlasedSystem::SetOutputUpdated(int output, bool updated)
{
    if (IsOutput(output))
        SetUpdatedFlag(output, updated);
}

void AtlasedSystem::CommitUpdatedOutputs()
{
    for (int output = 0; output < kOutputCount; ++output)
    {
        if (!IsOutputUpdated(output))
            continue;
        SetUpdatedFlag(output, false);
        if (m_AtlasTextureSet != nullptr)
        {
            int slot = output == 1 ? AtlasTextureSet::kSlotSecondOutput : AtlasTextureSet::kSlotOutput;
            m_AtlasTextureSet->dirty[slot] = true;
        }
    }
}
