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

// The texels the solve writes. Output 0 holds the light a texel's surface
// receives in linear space, RGBM-encoded: the colour is kOutputRGBMRange x
// (alpha / 255) x (rgb / 255). Output 1 holds where that light comes from:
// rgb the mean direction towards it (each axis mapped from -1..1 to 0..255),
// alpha how much of the light comes from that one direction (0..255).
constexpr float kOutputRGBMRange = 5.0f;
constexpr int kIrradianceOutput = 0;
constexpr int kDirectionOutput = 1;
// The linear r, g, b of an output 0 texel.
void DecodeIrradianceTexel(const uint8_t (&texel)[4], float (&color)[3]);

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
    // the system's input changed.
    void SetEnvironmentGuid(const Guid& environment);
    const Guid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    void SetUpdateParameter(const int32_t& value) { m_UpdateParameter = value; }
    int32_t GetUpdateParameter() const { return m_UpdateParameter; }
    // Takes the system's surface: each input point's albedo and emission is
    // the mean of the texels of the images (RGBA bytes of the system's albedo
    // size, read now) under the output texels that show the point. Marks the
    // system's input changed.
    void SetAlbedoData(const SystemAlbedoData& data);
    // The same with the texels read from copies of the data's images (null
    // for an image the data does not name).
    void SetAlbedoDataFrom(const SystemAlbedoData& data, const uint8_t* albedoTexels, const uint8_t* emissionTexels);
    const SystemAlbedoData& GetAlbedoData() const { return m_AlbedoData; }

    // The workspace of the system's input points, held by the caller; the
    // input lighting starts unlit, one colour per point.
    void SetInputWorkspace(const InputWorkspace* workspace);
    const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
    // The r, g, b, a colour of every input point: the light that reaches it
    // straight from the lights, as of the last update.
    std::vector<float>& GetInputLighting() { return m_InputLighting; }

    // The next update solves the system again, whatever its lighting does.
    void MarkInputChanged() { m_Solve.inputChanged = true; }
    bool IsInputChanged() const { return m_Solve.inputChanged; }
    // How often the kit solved the system.
    uint64_t GetSolveCount() const { return m_Solve.solveCount; }

    // What the solve keeps of the system between updates; the kit's own.
    struct SolveState
    {
        // The workspace's points, their normals of unit length (zero where
        // the workspace's is).
        std::vector<InputWorkspaceDebugPoint> points;
        // The input point of each output texel.
        std::vector<int32_t> texelPoints;
        // Linear r, g, b per point.
        std::vector<float> albedo;
        std::vector<float> emission;
        // The input lighting the outputs were last solved from.
        std::vector<float> solvedLighting;
        // Linear r, g, b each point sends on: its albedo times the light it
        // receives, plus its emission.
        std::vector<float> exitance;
        // The texels of outputs 0 and 1 as the last solve wrote them (output
        // size, rows of width x 4 bytes). The worker writes them; the update
        // manager hands them to the output memory on the caller's thread.
        std::vector<uint8_t> solvedTexels[2];
        // The cells of the grid that bounds the bounce (the kit's own, made
        // once the points are known): cubes of cellSize from origin, dims
        // cells along each axis; the occupied cells by key, ascending, with
        // their points in index order (cellPoints from cellStart[c] up to
        // cellStart[c + 1]) and the occupied cells around each (itself
        // included, neighbours from neighbourStart[c]); the cell of each
        // point and the share of what a point sends on that each receiver
        // gets. A system of few points is one cell without a grid.
        struct BounceGrid
        {
            bool allPairs = true;
            float origin[3] = {};
            float cellSize = 1.0f;
            int64_t dims[3] = {1, 1, 1};
            std::vector<uint64_t> cellKeys;
            std::vector<uint32_t> cellStart;
            std::vector<int32_t> cellPoints;
            std::vector<uint32_t> neighbourStart;
            std::vector<uint32_t> neighbours;
            std::vector<uint32_t> pointCell;
            std::vector<float> sendShare;
        };
        BounceGrid bounceGrid;
        // The lights' version the input lighting was last worked out from.
        uint64_t litVersion = ~uint64_t(0);
        bool inputChanged = true;
        bool solvedInLastUpdate = false;
        uint64_t solveCount = 0;
    };
    SolveState& GetSolveState() { return m_Solve; }
    const SolveState& GetSolveState() const { return m_Solve; }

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
    int32_t m_UpdateParameter = 0;
    SystemAlbedoData m_AlbedoData;
    const InputWorkspace* m_InputWorkspace = nullptr;
    std::vector<float> m_InputLighting;
    SolveState m_Solve;
};
} // namespace GIKit
