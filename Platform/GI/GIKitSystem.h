#pragma once

#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitInput.h"
#include "Platform/GI/GIKitObjects.h"

#include <cstdint>
#include <vector>

namespace GIKit
{
// Where the kit's own outputs take their texel memory; systems that write
// elsewhere ignore it.
class TextureAllocator
{
public:
    virtual void* AllocateTexels(size_t bytes) = 0;
    virtual void FreeTexels(void* texels) = 0;

protected:
    ~TextureAllocator() = default;
};

// A system solved on the CPU, with five outputs the kit writes its lighting
// into, 4 bytes a texel, rows GetOutputRowBytes apart. The kit's own outputs
// are images of the core's output size in memory from the texture allocator;
// a subclass may put them elsewhere.
class CpuSystem
{
public:
    static constexpr int kOutputCount = 5;

    CpuSystem(const Guid& guid, const RadSystemCore* core);
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    // Destroys the system and gives its memory back to the kit's allocator
    // (systems are made with GIKit::New).
    virtual void Release();
    virtual ~CpuSystem();
    virtual bool CreateOutput(TextureAllocator* allocator, int output);
    virtual uint8_t* GetOutputData(int output);
    virtual int GetOutputRowBytes(int output);
    // Flags the output's texels as written since the last commit.
    virtual void SetOutputUpdated(int output, bool updated);
    // Hands the flagged outputs on and clears their flags.
    virtual void CommitUpdatedOutputs();

    // Links the system to a sky-lighting input; only a new identifier marks
    // the system's environment input changed.
    void SetEnvironmentGuid(const Guid& environment);
    const Guid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    bool IsEnvironmentChanged() const { return m_EnvironmentChanged; }
    void SetUpdateParameter(const int32_t& value) { m_UpdateParameter = value; }
    int32_t GetUpdateParameter() const { return m_UpdateParameter; }
    // Takes the system's surface images (by pointer) and marks its albedo
    // input changed.
    void SetAlbedoData(const SystemAlbedoData& data);
    const SystemAlbedoData& GetAlbedoData() const { return m_AlbedoData; }
    bool IsAlbedoChanged() const { return m_AlbedoChanged; }

    // The workspace of the system's input points, held by the caller; the
    // input lighting starts unlit, one colour per point.
    void SetInputWorkspace(const InputWorkspace* workspace);
    const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
    // The r, g, b, a colour of every input point, written by the solve.
    std::vector<float>& GetInputLighting() { return m_InputLighting; }

    // True when no output is flagged updated.
    bool IsIdle() const;
    const Guid& GetGuid() const { return m_Guid; }
    const RadSystemCore* GetSystemCore() const { return m_Core; }
    bool IsOutputUpdated(int output) const { return IsOutput(output) && m_OutputUpdated[output]; }

protected:
    static bool IsOutput(int output) { return output >= 0 && output < kOutputCount; }
    // The flag alone, without the kit's own handing on of the output.
    void SetUpdatedFlag(int output, bool updated) { m_OutputUpdated[output] = updated; }

private:
    void FreeOwnOutputs();

    Guid m_Guid;
    const RadSystemCore* m_Core;
    bool m_OutputUpdated[kOutputCount] = {};
    TextureAllocator* m_TexelAllocator = nullptr;
    uint8_t* m_OwnOutputs[kOutputCount] = {};
    Guid m_EnvironmentGuid;
    bool m_EnvironmentChanged = false;
    int32_t m_UpdateParameter = 0;
    SystemAlbedoData m_AlbedoData;
    bool m_AlbedoChanged = false;
    const InputWorkspace* m_InputWorkspace = nullptr;
    std::vector<float> m_InputLighting;
};
} // namespace GIKit
