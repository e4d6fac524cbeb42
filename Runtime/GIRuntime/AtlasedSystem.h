#pragma once

#include "Platform/GI/GIKitSystem.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"

class EnlightenSceneMapping;
class RadiosityDataManager;

// What a system needs to find its rectangle in its atlas: the runtime
// manager's scene mapping, data store and atlas texture sets.
struct AtlasOutputContext
{
    const EnlightenSceneMapping& mapping;
    RadiosityDataManager& store;
    AtlasTextureSets& sets;
};

// The system object handed to the kit for every GI system. It owns no
// textures: each output writes straight into its atlas texture at the
// system's rectangle, and an updated output only marks that texture dirty
// for the runtime to upload.
class AtlasedSystem final : public GIKit::CpuSystem
{
public:
    // The guid is the system's input system hash; the context must outlive
    // the system.
    AtlasedSystem(const GIKit::Guid& guid, const GIKit::RadSystemCore* core, const AtlasOutputContext& context);
    // Gives back the set's use of every output that was created.
    ~AtlasedSystem() override;

    // The kit's texture allocator is not used.
    bool CreateOutput(GIKit::TextureAllocator* allocator, int output) override;
    uint8_t* GetOutputData(int output) override;
    int GetOutputRowBytes(int output) override;
    void SetOutputUpdated(int output, bool updated) override;
    void CommitUpdatedOutputs() override;

    AtlasTextureSet* GetAtlasTextureSet() const { return m_AtlasTextureSet; }

private:
    AtlasOutputContext m_Context;
    AtlasTextureSet* m_AtlasTextureSet = nullptr;
    uint8_t* m_OutputData[kOutputCount] = {};
    int32_t m_OutputRowBytes[kOutputCount] = {};
};
