#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The compiled variants of one program stage of a pass, and the choice of the
// variant that fits a requested keyword set.
namespace Lumacode
{
class PropertySheet;
struct ParserProgram;
struct ParserSubProgram;

// Hashes of pass values use this seed.
constexpr uint32_t kShaderHashSeed = 0x9747B28C;

// Names the shader layer registered, as opposed to the device's built-ins
// (and -1).
inline bool IsRegisteredPropertyName(int32_t name)
{
    return name >= 0 && name < 0x40000000;
}

class SubProgram : public ShaderSubProgram
{
public:
    SubProgram(std::string source, GpuProgramUsedNames* context);
    ~SubProgram() override;

    // Creates the device program on first use; the source is dropped once a
    // program exists.
    void EnsureGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    VertexChannelBindings& GetChannels() { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }

private:
    GpuProgramParameters m_Parameters;
    VertexChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    std::string m_Source;
    std::string m_Name;
    GpuProgramUsedNames* m_Context;
};

struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& set) const;
};

class Program : public ThreadSharedObject
{
public:
    enum SelectStatus
    {
        kSelectOk = 0,
        kSelectFailed = 2,
    };

    explicit Program(int reserve);

    void AddSubProgram(SubProgram* sub);
    // The variant for the request, or null; `actual` receives the chosen
    // variant's keywords. Status kSelectFailed hands back a variant whose
    // device program is unusable: both keyword sets are then excluded and a
    // second call chooses another variant.
    SubProgram* SelectSubProgram(const ShaderKeywordSet& request, ShaderKeywordSet& actual, int& status);
    // Removes every variant whose keywords equal one of the sets.
    void RemoveSubPrograms(const std::vector<ShaderKeywordSet>& sets);
    void UpdateShadowFlag();
    // Set by every added variant and every failed one.
    bool NeedsCheck() const { return m_NeedsCheck && !m_SubPrograms.empty(); }
    void AddExcludedKeys(const ShaderKeywordSet& set);

    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int i) const { return m_SubPrograms[size_t(i)]; }
    const dynamic_array<ShaderKeywordSet>& GetExcludedKeys() const { return m_ExcludedKeys; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    void SetBuilderValue(int value) { m_BuilderValue = value; }

    void Release();

    // The best variant for the request among `keys`, skipping excluded sets:
    // each requested keyword a variant has counts 1, each keyword it has and
    // the request lacks costs 16; ties keep the earlier variant. -1 when none.
    static int FindBestMatch(const ShaderKeywordSet& request, std::span<const ShaderKeywordSet> keys,
                             std::span<const ShaderKeywordSet> excluded);

protected:
    ~Program() override;

private:
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_Keys;
    // Answers by request, none included. The set with all of keywords 0-63
    // and none above marks empty slots and is never cached.
    DenseHashMap<ShaderKeywordSet, SubProgram*, KeywordSetHash> m_Cache;
    dynamic_array<ShaderKeywordSet> m_ExcludedKeys{kMemDynamicArray};
    int m_BuilderValue = -1;
    bool m_NeedsCheck = false;
    bool m_HasShadowVariants = false;
};

// Builds one stage's program from the parsed variants the device keeps (see
// the .cpp); the caller owns the one reference it starts with.
Program* CreateProgram(const ParserProgram& parsed, int gpuProgramID, GpuProgramUsedNames& record);
SubProgram* CreateSubProgram(const ParserSubProgram& parsed, GpuProgramUsedNames& record);

} // namespace Lumacode
