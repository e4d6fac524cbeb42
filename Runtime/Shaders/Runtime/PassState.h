#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/Runtime/ShaderProgram.h"

#include <cstdint>
#include <vector>

class Shader;

// The render state and the program slots of one normal pass. Every value is
// a literal or a property reference, so the device state objects are made
// per combination of property values, keyed by a hash of them.
namespace Lumacode
{
class Pass;
class PropertySheet;
class ShaderInstance;

// The shader stencil switch (gShaderStencilEnabled, on by default): whether
// applying a pass binds the pass's own stencil state. While it is off (the
// deferred loops' geometry and light passes, which own the stencil buffer)
// the pass's stencil reference goes to the device's extra reference bits
// instead. Command buffers raise it around their execution.
void SetAllowPassStencilState(bool allow);
bool GetAllowPassStencilState();

// Where a pass turns when its programs cannot draw: the error shader's
// programs to draw with instead, and the queue of shaders to check after the
// frame. The shader asset layer installs its own; by default there is no
// error shader and nothing is queued.
class ProgramFailureHandler
{
public:
    virtual ~ProgramFailureHandler() = default;
    virtual const ShaderInstance* GetErrorShaderInstance() { return nullptr; }
    // `excluded`: variants that failed were excluded from the pass, which a
    // recheck may find unusable; otherwise the shader is demoted at once.
    virtual void QueueShaderCheck(const ::Shader* /*shader*/, bool /*excluded*/) {}
};
// Null puts the default back.
void SetProgramFailureHandler(ProgramFailureHandler* handler);

class PassState
{
public:
    struct StateBlock
    {
        uint32_t hash;
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceRasterState* raster;
        const DeviceStencilState* stencil;
    };
    struct StencilFace
    {
        FloatVal comparison{8}, pass, fail, zFail;
        bool IsDefault() const;
    };

    PassState() = default;
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;
    ~PassState();

    void SetFromParserState(const ParserShaderState& parsed, GpuProgramUsedNames& record);
    const StateBlock& GetOrCreateStateBlock(uint32_t hash, const PropertySheet* local);
    // Notes the float properties the state reads, here and in the shader's
    // list; a property the defaults lack makes every apply rehash.
    void CollectStateProperties(const PropertySheet& defaults, std::vector<int32_t>& shaderStateProperties);
    bool IsStateSupported() const;

    // Takes one more reference to a program that has variants; a program
    // without any makes the pass unusable.
    void SetProgram(int stage, Program* program);
    // Removes the excluded keyword sets from every program.
    void FinishPrograms();
    // The variant of every slot for the keywords; false when the choice
    // failed for good. `restarted` tells whether failing variants were
    // excluded on the way.
    bool SelectSubPrograms(const ShaderKeywordSet& keywords, SubProgram* result[kShaderTypeCount], bool& restarted);
    // Binds programs and state; answers the vertex variant's channel
    // bindings. A choice that fails draws with the error shader's programs
    // and queues the shader (which may be null) for a check.
    const VertexChannelBindings* ApplyPass(uint32_t hash, const PropertySheet* local, const ShaderKeywordSet& keywords,
                                           const ::Shader* shader);

    Program* GetProgram(int stage) const { return m_Programs[stage]; }
    bool HasUnusableProgram() const { return m_UnusableProgram; }
    const std::vector<StateBlock>& GetStateBlocks() const { return m_StateBlocks; }
    const std::vector<int32_t>& GetStateProperties() const { return m_StateProperties; }
    bool UsesUndeclaredProperties() const { return m_UsesUndeclaredProperties; }

private:
    // Every value in the order the state hash and property collection visit.
    template<class Visit>
    void ForEachStateValue(Visit visit) const;
    void BuildStencil(const PropertySheet* local, int cull, GfxStencilState& stencil) const;

    std::vector<StateBlock> m_StateBlocks;
    FloatVal m_StencilRef;
    Program* m_Programs[kShaderTypeCount] = {};
    std::vector<ShaderKeywordSet> m_ExcludedVariants;
    bool m_UnusableProgram = false;
    std::vector<int32_t> m_StateProperties;
    bool m_UsesUndeclaredProperties = false;
    // Literal 0 until the parsed state arrives, but for the stencil masks
    // and comparisons.
    FloatVal m_SrcBlend, m_DstBlend, m_SrcBlendAlpha, m_DstBlendAlpha, m_BlendOp, m_BlendOpAlpha, m_ColorMask,
        m_AlphaToMask;
    FloatVal m_ZWrite, m_ZTest;
    FloatVal m_Cull, m_DepthBias, m_SlopeDepthBias;
    FloatVal m_ReadMask{255}, m_WriteMask{255};
    StencilFace m_Faces[3];
};

// MurmurHash2A of the current float values of the names; 0 for none.
uint32_t HashFloatProperties(const std::vector<int32_t>& names, const PropertySheet* local);
} // namespace Lumacode
