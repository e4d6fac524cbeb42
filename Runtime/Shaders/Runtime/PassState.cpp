/*
 * Turns the parsed render state of a shader pass into device state objects, picks a program
 * variant for each stage and sends both to the graphics device. SetFromParserState must come
 * first, because it creates the state block that IsStateSupported and ApplyPass take from the
 * front of m_StateBlocks. Programs are then set stage by stage, and FinishPrograms removes
 * variants excluded by one stage from the others too. At draw time ApplyPass selects variants,
 * falls back to the error shader if that fails, and looks up the state block by a hash of property
 * values.
 */
#include "Runtime/Shaders/Runtime/PassState.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>

namespace Lumacode
{
namespace
{
// A selection that keeps meeting unusable variants gives up after this many
// restarts.
constexpr int kMaxSelectionRestarts = 9;

// When off, ApplyPass leaves the device's stencil state alone and sets only the reference value.
bool gShaderStencilEnabled = true;

ProgramFailureHandler gNoProgramFailureHandler;
// Points at the do-nothing default rather than null, so the code below calls it without a test.
ProgramFailureHandler* gProgramFailureHandler = &gNoProgramFailureHandler;

// The first variant of each program of the error shader's first pass, in
// place of a choice that cannot draw; a slot without one gets none.
void ChooseErrorShaderPrograms(SubProgram* chosen[kShaderTypeCount])
{
    // Clears whatever a failed selection left behind, so each early return below yields no
    // programs at all.
    std::fill(chosen, chosen + kShaderTypeCount, nullptr);
    const ShaderInstance* error = gProgramFailureHandler->GetErrorShaderInstance();
    if (error == nullptr || error->GetSubShaderCount() == 0)
        return;
    const SubShader& subShader = error->GetSubShader(error->GetActiveSubShader());
    if (subShader.GetPassCount() == 0 || subShader.GetPass(0).GetKind() != Pass::kNormal)
        return;
    const PassState& state = subShader.GetPass(0).GetState();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        Program* program = state.GetProgram(stage);
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        chosen[stage] = program->GetSubProgram(0);
        // ApplyPass reads GetGpuProgram from the chosen variants right afterwards, so the program
        // is ensured here.
        chosen[stage]->EnsureGpuProgram();
    }
}

// A linked GLSL program holds both stages, so it cannot draw without the
// vertex variant.
bool IsLinkedProgramWithoutVertex(SubProgram* const chosen[kShaderTypeCount])
{
    if (chosen[kShaderVertex] != nullptr || chosen[kShaderFragment] == nullptr)
        return false;
    const GpuProgram* fragment = chosen[kShaderFragment]->GetGpuProgram();
    return fragment != nullptr && fragment->GetProgramType() == kGpuProgramLinkedGLSL;
}

// A name of -1 marks a literal; other values are looked up by property name at the time of the
// call.
float Evaluate(const FloatVal& value, const PropertySheet* local)
{
    return value.name == -1 ? value.val : GetFloatValue(local, FastPropertyName{value.name});
}

// Drops the fraction before clamping: with a high of 10, 7.9 gives 7, 12.5 gives 10 and -3 gives
// 0.
uint8_t Clamped(float value, int high)
{
    return uint8_t(std::clamp(int(value), 0, high));
}

// A value that names a property loses its parsed number, as Evaluate would not read it anyway.
FloatVal Copied(const FloatVal& parsed)
{
    return parsed.name == -1 ? parsed : FloatVal{0, parsed.name};
}
} // namespace

void SetProgramFailureHandler(ProgramFailureHandler* handler)
{
    gProgramFailureHandler = handler != nullptr ? handler : &gNoProgramFailureHandler;
}

void SetAllowPassStencilState(bool allow)
{
    gShaderStencilEnabled = allow;
}

bool GetAllowPassStencilState()
{
    return gShaderStencilEnabled;
}

// The order of the names matters, since the values are hashed as one array. An empty list gives 0,
// the same hash SetFromParserState uses for the first state block.
uint32_t HashFloatProperties(const std::vector<int32_t>& names, const PropertySheet* local)
{
    if (names.empty())
        return 0;
    ScopedTempArray<float> values(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        values[i] = GetFloatValue(local, FastPropertyName{names[i]});
    return MurmurHash2A(values.data(), values.size() * sizeof(float), kShaderHashSeed);
}

// A face that names a property is never default, even if the property currently holds the default
// number, because only literals can match.
bool PassState::StencilFace::IsDefault() const
{
    const auto literal = [](const FloatVal& v, float expected) { return v.name == -1 && v.val == expected; };
    return literal(comparison, 8) && literal(pass, 0) && literal(fail, 0) && literal(zFail, 0);
}

PassState::~PassState()
{
    // Balances the Retain in SetProgram.
    for (Program* program : m_Programs)
        if (program != nullptr)
            program->Release();
}

// Visits the values that shape a state block. The stencil reference is left out because ApplyPass
// evaluates it on each call and passes it to the device separately.
template<class Visit>
void PassState::ForEachStateValue(Visit visit) const
{
    for (const FloatVal* value :
         {&m_SrcBlend, &m_DstBlend, &m_SrcBlendAlpha, &m_DstBlendAlpha, &m_ColorMask, &m_AlphaToMask, &m_BlendOp,
          &m_BlendOpAlpha, &m_ZWrite, &m_ZTest, &m_Cull, &m_DepthBias, &m_SlopeDepthBias, &m_ReadMask, &m_WriteMask})
        visit(*value);
    for (const StencilFace& face : m_Faces)
        for (const FloatVal* value : {&face.comparison, &face.pass, &face.fail, &face.zFail})
            visit(*value);
}

void PassState::SetFromParserState(const ParserShaderState& parsed, GpuProgramUsedNames& record)
{
    m_ZTest = Copied(parsed.zTest);
    m_ZWrite = Copied(parsed.zWrite);
    m_Cull = Copied(parsed.cull);
    m_AlphaToMask = Copied(parsed.alphaToMask);
    m_SrcBlend = Copied(parsed.srcBlend);
    m_DstBlend = Copied(parsed.dstBlend);
    m_SrcBlendAlpha = Copied(parsed.srcBlendAlpha);
    m_DstBlendAlpha = Copied(parsed.dstBlendAlpha);
    m_BlendOp = Copied(parsed.blendOp);
    m_BlendOpAlpha = Copied(parsed.blendOpAlpha);
    m_ColorMask = Copied(parsed.colorMask);
    m_SlopeDepthBias = Copied(parsed.offsetFactor);
    m_DepthBias = Copied(parsed.offsetUnits);
    m_StencilRef = Copied(parsed.stencilRef);
    m_ReadMask = Copied(parsed.stencilReadMask);
    m_WriteMask = Copied(parsed.stencilWriteMask);
    m_Faces[0] = {Copied(parsed.stencilComp), Copied(parsed.stencilPass), Copied(parsed.stencilFail),
                  Copied(parsed.stencilZFail)};
    m_Faces[1] = {Copied(parsed.stencilCompFront), Copied(parsed.stencilPassFront), Copied(parsed.stencilFailFront),
                  Copied(parsed.stencilZFailFront)};
    m_Faces[2] = {Copied(parsed.stencilCompBack), Copied(parsed.stencilPassBack), Copied(parsed.stencilFailBack),
                  Copied(parsed.stencilZFailBack)};

    // Shadow casters get their bias from the light, so the customary
    // "Offset 1, 1" of a caster pass is dropped.
    const auto isLiteralOne = [](const FloatVal& v) { return v.name == -1 && v.val == 1; };
    const auto lightMode = parsed.tags.find(kTagLightMode);
    // Both values must be literal ones. An offset of 1, 2 or one driven by a property is kept, as
    // is a 1, 1 offset in a pass with another light mode.
    if (isLiteralOne(m_SlopeDepthBias) && isLiteralOne(m_DepthBias) && lightMode != parsed.tags.end() &&
        lightMode->second == kTagShadowCaster)
    {
        m_SlopeDepthBias = FloatVal{};
        m_DepthBias = FloatVal{};
    }
    // A literal reference names no property.
    if (m_StencilRef.name != -1)
        record.Add(m_StencilRef.name, 4);
    // Comes last because it evaluates the fields set above, including the dropped bias. It makes
    // hash 0 the front block, which serves as the fallback in ApplyPass; with no local sheet,
    // named values are looked up without one.
    GetOrCreateStateBlock(0, nullptr);
}

void PassState::BuildStencil(const PropertySheet* local, int cull, GfxStencilState& stencil) const
{
    // The masks keep the low eight bits instead of being clamped like the other values: 255 stays
    // 255, while 256 becomes 0.
    stencil.readMask = uint8_t(int(Evaluate(m_ReadMask, local)));
    stencil.writeMask = uint8_t(int(Evaluate(m_WriteMask, local)));
    const StencilFace* front = &m_Faces[1];
    const StencilFace* back = &m_Faces[2];
    // A non-default general face replaces the front or back face that the cull mode leaves
    // visible: both when culling is off, the back one when front faces are culled, otherwise the
    // front one. The replaced face's own settings are then ignored.
    if (!m_Faces[0].IsDefault())
    {
        if (cull == kCullOff)
            front = back = &m_Faces[0];
        else if (cull == kCullFront)
            back = &m_Faces[0];
        else
            front = &m_Faces[0];
    }
    // A default face is skipped, which leaves its fields as GfxStencilState initialized them. One
    // non-default face is enough to enable the stencil for the whole state.
    const auto fill = [&](const StencilFace& face, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zFail) {
        if (face.IsDefault())
            return;
        func = Clamped(Evaluate(face.comparison, local), 8);
        pass = Clamped(Evaluate(face.pass, local), 7);
        fail = Clamped(Evaluate(face.fail, local), 7);
        zFail = Clamped(Evaluate(face.zFail, local), 7);
        stencil.stencilEnable = 1;
    };
    fill(*front, stencil.stencilFuncFront, stencil.stencilPassOpFront, stencil.stencilFailOpFront,
         stencil.stencilZFailOpFront);
    fill(*back, stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack,
         stencil.stencilZFailOpBack);
}

// The hash alone identifies a block, and the sheet is read only when a new one is built. The
// caller must therefore pass a hash that stands for the values in that sheet, or it gets a block
// made from other values.
const PassState::StateBlock& PassState::GetOrCreateStateBlock(uint32_t hash, const PropertySheet* local)
{
    for (const StateBlock& block : m_StateBlocks)
        if (block.hash == hash)
            return block;

    GfxBlendState blend;
    blend.srcBlend = Clamped(Evaluate(m_SrcBlend, local), 10);
    blend.dstBlend = Clamped(Evaluate(m_DstBlend, local), 10);
    blend.srcBlendAlpha = Clamped(Evaluate(m_SrcBlendAlpha, local), 10);
    blend.dstBlendAlpha = Clamped(Evaluate(m_DstBlendAlpha, local), 10);
    blend.blendOp = Clamped(Evaluate(m_BlendOp, local), 35);
    blend.blendOpAlpha = Clamped(Evaluate(m_BlendOpAlpha, local), 35);
    blend.renderTargetWriteMask = Clamped(Evaluate(m_ColorMask, local), 15);
    // Compared before any rounding, so 0.5 turns this on, whereas Clamped would make it 0. Depth
    // write below works the same way.
    blend.alphaToMask = Evaluate(m_AlphaToMask, local) != 0;

    GfxDepthState depth;
    depth.depthWrite = Evaluate(m_ZWrite, local) != 0;
    depth.depthFunc = Clamped(Evaluate(m_ZTest, local), 8);

    GfxRasterState raster;
    raster.cullMode = Clamped(Evaluate(m_Cull, local), 2);
    // The constant bias loses its fraction, so 1.5 becomes 1, while the slope bias on the next
    // line stays a float.
    raster.depthBias = int32_t(Evaluate(m_DepthBias, local));
    raster.slopeScaledDepthBias = Evaluate(m_SlopeDepthBias, local);

    GfxStencilState stencil;
    // Needs the clamped cull mode, so the raster state has to be filled first.
    BuildStencil(local, raster.cullMode, stencil);

    GfxDevice& device = GetGfxDevice();
    const DeviceBlendState* blendState = device.CreateBlendState(blend);
    const DeviceDepthState* depthState = device.CreateDepthState(depth);
    const DeviceRasterState* rasterState = device.CreateRasterState(raster);
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);
    m_StateBlocks.push_back({hash, blendState, depthState, rasterState, stencilState});
    return m_StateBlocks.back();
}

// Adds each property to the pass's own list and to the shader's list, once per list however many
// state values share it. The pass list keeps the order of first use, which HashFloatProperties
// depends on.
void PassState::CollectStateProperties(const PropertySheet& defaults, std::vector<int32_t>& shaderStateProperties)
{
    ForEachStateValue([&](const FloatVal& value) {
        if (!IsRegisteredPropertyName(value.name))
            return;
        if (std::find(m_StateProperties.begin(), m_StateProperties.end(), value.name) == m_StateProperties.end())
            m_StateProperties.push_back(value.name);
        if (std::find(shaderStateProperties.begin(), shaderStateProperties.end(), value.name) ==
            shaderStateProperties.end())
            shaderStateProperties.push_back(value.name);
        // One property without a float in the defaults is enough for ApplyPass to ignore the
        // caller's hash and compute its own from m_StateProperties.
        if (defaults.FindFloat(FastPropertyName{value.name}) < 0)
            m_UsesUndeclaredProperties = true;
    });
}

bool PassState::IsStateSupported() const
{
    if (m_UnusableProgram)
        return false;
    // Checks the blend state of the front block only, so SetFromParserState must have run before.
    return IsBlendStateSupported(m_StateBlocks.front().blend->sourceState, GetGraphicsCaps());
}

void PassState::SetProgram(int stage, Program* program)
{
    // A program that answers false here is not retained or stored, and its stage stays as it was;
    // the pass as a whole becomes unusable.
    if (!program->NeedsCheck())
    {
        m_UnusableProgram = true;
        return;
    }
    program->Retain();
    m_Programs[stage] = program;
    // Gathered from the stages as they are set, but applied only in FinishPrograms, when the other
    // stages are known.
    for (const ShaderKeywordSet& keys : program->GetExcludedKeys())
        m_ExcludedVariants.push_back(keys);
    program->UpdateShadowFlag();
}

void PassState::FinishPrograms()
{
    if (m_ExcludedVariants.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        // Each stage loses the variants that any stage excluded, so a later selection cannot pair
        // a removed variant with one from another stage. A program that no longer passes
        // NeedsCheck makes the pass unusable.
        program->RemoveSubPrograms(m_ExcludedVariants);
        if (!program->NeedsCheck())
            m_UnusableProgram = true;
    }
}

// Picks a variant per stage for the keywords. When a stage fails, the requested and the actual key
// sets are excluded from the programs of the pass and selection starts over, so that the stages
// agree. Returns false if it gave up or the pass became unusable; restarted tells the caller
// whether exclusions were made.
bool PassState::SelectSubPrograms(const ShaderKeywordSet& keywords, SubProgram* result[kShaderTypeCount],
                                  bool& restarted)
{
    int restarts = 0;
    bool failed = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        result[stage] = nullptr;
        if (m_Programs[stage] == nullptr)
            continue;
        ShaderKeywordSet actual;
        int status;
        result[stage] = m_Programs[stage]->SelectSubProgram(keywords, actual, status);
        if (status != Program::kSelectFailed)
            continue;
        // Nine failures each cause a restart. The tenth marks the selection as failed, and the
        // loop then goes on through the remaining stages without starting over.
        if (restarts == kMaxSelectionRestarts)
        {
            failed = true;
            continue;
        }
        ++restarts;
        for (Program* program : m_Programs)
        {
            if (program == nullptr)
                continue;
            program->AddExcludedKeys(keywords);
            program->AddExcludedKeys(actual);
        }
        std::fill(result, result + kShaderTypeCount, nullptr);
        // The loop's increment turns this into stage 0, so stages that had already succeeded are
        // selected again under the new exclusions.
        stage = -1;
    }
    if (restarts > 0)
    {
        // Makes the exclusions lasting: they join m_ExcludedVariants, and FinishPrograms removes
        // them from the programs, so the next call does not meet them again.
        for (Program* program : m_Programs)
            if (program != nullptr)
                for (const ShaderKeywordSet& keys : program->GetExcludedKeys())
                    m_ExcludedVariants.push_back(keys);
        FinishPrograms();
        failed = failed || m_UnusableProgram;
    }
    restarted = restarts > 0;
    return !failed;
}

// Binds programs, constants and fixed-function state for one draw setup. The hash should match a
// block already made by GetOrCreateStateBlock; the sheet supplies the property values.
const VertexChannelBindings* PassState::ApplyPass(uint32_t hash, const PropertySheet* local,
                                                  const ShaderKeywordSet& keywords, const ::Shader* shader)
{
    SubProgram* chosen[kShaderTypeCount];
    bool restarted = false;
    // The linked-program test looks at the variants only after a successful selection; either
    // failure replaces all stages with those of the error shader.
    if (!SelectSubPrograms(keywords, chosen, restarted) || IsLinkedProgramWithoutVertex(chosen))
    {
        ChooseErrorShaderPrograms(chosen);
        gProgramFailureHandler->QueueShaderCheck(shader, restarted);
    }

    GfxDevice& device = GetGfxDevice();
    // Stages without a chosen variant keep null in these arrays.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (chosen[stage] == nullptr)
            continue;
        programs[stage] = chosen[stage]->GetGpuProgram();
        parameters[stage] = &chosen[stage]->GetParameters();
    }
    if (device.IsThreadable())
    {
        // The arrays own the bytes that data and dataPointers refer to, so they have to live until
        // SetShadersThreadable has returned.
        dynamic_array<uint8_t> blocks[kShaderTypeCount];
        GpuProgramConstantData data[kShaderTypeCount];
        const GpuProgramConstantData* dataPointers[kShaderTypeCount] = {};
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (chosen[stage] == nullptr)
                continue;
            GpuProgramParameters& stageParameters = chosen[stage]->GetParameters();
            // Has to precede GetValuesSize, which sizes the block that PrepareValues fills.
            stageParameters.FinalizeIfChanged();
            const uint32_t size = stageParameters.GetValuesSize();
            blocks[stage] = dynamic_array<uint8_t>(size, kMemTempAlloc);
            stageParameters.PrepareValues(local, GetGlobalPropertySheet(), blocks[stage].data(), blocks[stage].data(),
                                          nullptr, nullptr);
            data[stage] = {blocks[stage].data(), size};
            dataPointers[stage] = &data[stage];
        }
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, parameters, dataPointers);
    }
    else
        device.SetShadersMainThread(programs, parameters, local);

    // The caller's hash is replaced by one over this pass's own properties, and the block is
    // created on first use, so the search below finds it.
    if (m_UsesUndeclaredProperties)
    {
        hash = HashFloatProperties(m_StateProperties, local);
        GetOrCreateStateBlock(hash, local);
    }
    // An unknown hash falls back to the front block, the one built without a local sheet.
    const StateBlock* block = &m_StateBlocks.front();
    for (const StateBlock& candidate : m_StateBlocks)
        if (candidate.hash == hash)
        {
            block = &candidate;
            break;
        }
    device.SetBlendState(block->blend);
    device.SetDepthState(block->depth);
    device.SetRasterState(block->raster);
    // Read on each call because no state block contains it, so a change of the reference alone
    // needs no new block.
    const int stencilRef = int(Evaluate(m_StencilRef, local));
    if (gShaderStencilEnabled)
        device.SetStencilState(block->stencil, stencilRef);
    else
        device.SetStencilRefBits(stencilRef);

    // Taken from the variant actually bound, which may be the error shader's. Null means that no
    // vertex variant was chosen.
    return chosen[kShaderVertex] != nullptr ? &chosen[kShaderVertex]->GetChannels() : nullptr;
}
} // namespace Lumacode
