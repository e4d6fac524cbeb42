/*
 * Translates the engine's blend, depth, stencil and raster descriptions into device states and
 * applies them to GL with as few calls as possible. The Create methods keep one heap-allocated
 * state per distinct description, so equal descriptions share a pointer. The Set methods rely on
 * that: the same pointer means nothing to do, and otherwise the new state is recorded and, except
 * for stencil, compared field by field with the previous one. This holds only while GL really has
 * the recorded state, so Invalidate has to be called when it may have changed by other means.
 */
#include "Runtime/GfxDevice/GLES/GLRenderStatesGLES.h"

#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
bool IsAdvancedOperation(int operation)
{
    return operation >= kBlendOpAdvancedFirst && operation <= kBlendOpAdvancedLast;
}

// Source factor one and destination factor zero, for colour and alpha alike, write the source
// unchanged. Only the factors are looked at.
bool IsBlendingOff(const GfxBlendState& s)
{
    return s.srcBlend == kBlendOne && s.dstBlend == kBlendZero && s.srcBlendAlpha == kBlendOne &&
           s.dstBlendAlpha == kBlendZero;
}

// Calls make only when the description is new. The map owns the state through a smart pointer, so
// the returned address stays valid while the map grows.
template<class Map, class Description, class Make>
auto* FindOrInsert(Map& map, const Description& description, Make make)
{
    auto it = map.find(description);
    if (it == map.end())
        it = map.emplace(description, make()).first;
    return it->second.get();
}
} // namespace

DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& d)
{
    DeviceBlendStateGLES state;
    state.sourceState = d;
    state.srcColor = GLBlendFactor(d.srcBlend);
    state.dstColor = GLBlendFactor(d.dstBlend);
    state.srcAlpha = GLBlendFactor(d.srcBlendAlpha);
    state.dstAlpha = GLBlendFactor(d.dstBlendAlpha);
    state.colorEquation = GLBlendEquation(d.blendOp);
    state.alphaEquation = GLBlendEquation(d.blendOpAlpha);
    const auto isMinMax = [](int op) { return op == kBlendOpMin || op == kBlendOpMax; };
    // Bit 0 marks min or max and bit 1 an advanced equation, in either the colour or the alpha
    // operation. SetBlendState uses them to check for support before sending the equation.
    state.flags = (isMinMax(d.blendOp) || isMinMax(d.blendOpAlpha)) ? 1 : 0;
    if (IsAdvancedOperation(d.blendOp) || IsAdvancedOperation(d.blendOpAlpha))
        state.flags |= 2;
    return state;
}

DeviceDepthStateGLES TranslateDepthState(const GfxDepthState& d)
{
    DeviceDepthStateGLES state;
    state.sourceState = d;
    state.function = GLCompareFunction(d.depthFunc);
    return state;
}

DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& d)
{
    DeviceStencilStateGLES state;
    state.sourceState = d;
    // Both faces use the order comparison, stencil fail, depth fail, pass.
    state.front[0] = GLCompareFunction(d.stencilFuncFront);
    state.front[1] = GLStencilOperation(d.stencilFailOpFront);
    state.front[2] = GLStencilOperation(d.stencilZFailOpFront);
    state.front[3] = GLStencilOperation(d.stencilPassOpFront);
    state.back[0] = GLCompareFunction(d.stencilFuncBack);
    state.back[1] = GLStencilOperation(d.stencilFailOpBack);
    state.back[2] = GLStencilOperation(d.stencilZFailOpBack);
    state.back[3] = GLStencilOperation(d.stencilPassOpBack);
    return state;
}

const DeviceBlendStateGLES* GLRenderStatesGLES::CreateBlendState(const GfxBlendState& description)
{
    return FindOrInsert(m_BlendStates, description,
                        [&] { return std::make_unique<DeviceBlendStateGLES>(TranslateBlendState(description)); });
}

const DeviceDepthStateGLES* GLRenderStatesGLES::CreateDepthState(const GfxDepthState& description)
{
    return FindOrInsert(m_DepthStates, description,
                        [&] { return std::make_unique<DeviceDepthStateGLES>(TranslateDepthState(description)); });
}

const DeviceStencilStateGLES* GLRenderStatesGLES::CreateStencilState(const GfxStencilState& description)
{
    return FindOrInsert(m_StencilStates, description,
                        [&] { return std::make_unique<DeviceStencilStateGLES>(TranslateStencilState(description)); });
}

const DeviceRasterState* GLRenderStatesGLES::CreateRasterState(const GfxRasterState& description)
{
    // Raster states need no translation to GL enums here, so the device state just wraps the
    // description.
    return FindOrInsert(m_RasterStates, description,
                        [&] { return std::make_unique<DeviceRasterState>(DeviceRasterState{description}); });
}

void GLRenderStatesGLES::SetBlendState(const DeviceBlendStateGLES* state)
{
    // A null state gets past this point only if another state is recorded, and it is dereferenced
    // below, so callers have to pass a created state.
    if (state == m_Blend)
        return;
    const DeviceBlendStateGLES* previous = m_Blend;
    m_Blend = state;
    const GfxBlendState& b = state->sourceState;
    auto& gl = m_Dispatch.gl;

    // Bits 3, 2, 1 and 0 of the mask are red, green, blue and alpha.
    const uint8_t mask = b.renderTargetWriteMask;
    // The mask is compared on its own and sent even when blending is off, since it applies in both
    // cases. A mask of 14 writes red, green and blue but not alpha.
    if (!previous || previous->sourceState.renderTargetWriteMask != mask)
        gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);

    // No previous state counts as off, so that turning blending on sends everything.
    const bool previousOff = !previous || IsBlendingOff(previous->sourceState);
    if (IsBlendingOff(b))
    {
        // After Invalidate previousOff is true although GL's real setting is unknown, so the
        // missing previous state has to be tested separately to force the disable.
        if (!previous || !previousOff)
            m_Dispatch.Disable(kGLCapBlend);
        // Factors and equation are not sent on this path, so GL may still hold those of an older
        // state.
        return;
    }
    if (previousOff)
        m_Dispatch.Enable(kGLCapBlend);
    // Because of that, coming from an off state sends the factors without comparing them; the
    // equation below follows the same rule.
    if (previousOff || previous->srcColor != state->srcColor || previous->dstColor != state->dstColor ||
        previous->srcAlpha != state->srcAlpha || previous->dstAlpha != state->dstAlpha)
        gl.glBlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);

    if (!previousOff && previous->colorEquation == state->colorEquation &&
        previous->alphaEquation == state->alphaEquation)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An equation the context lacks is not sent, and GL keeps the last one it received. The
    // factors have already been applied by then.
    if (((state->flags & 1) && !caps.hasBlendMinMax) || ((state->flags & 2) && !caps.hasBlendAdvanced))
        return;
    // GL accepts the advanced equations only through the call that sets colour and alpha together.
    if (state->flags & 2)
        gl.glBlendEquation(state->colorEquation);
    else
        gl.glBlendEquationSeparate(state->colorEquation, state->alphaEquation);
}

void GLRenderStatesGLES::SetDepthState(const DeviceDepthStateGLES* state)
{
    if (state == m_Depth)
        return;
    const DeviceDepthStateGLES* previous = m_Depth;
    m_Depth = state;
    const GfxDepthState& d = state->sourceState;
    if (!previous || previous->sourceState.depthFunc != d.depthFunc)
    {
        // A disabled test needs no function. Leaving this state changes depthFunc, so the other
        // branch then sends both the enable and the function.
        if (d.depthFunc == kFuncDisabled)
            m_Dispatch.Disable(kGLCapDepthTest);
        else
        {
            m_Dispatch.Enable(kGLCapDepthTest);
            m_Dispatch.gl.glDepthFunc(state->function);
        }
    }
    // Tracked separately from the function, because two states may differ in only one of them.
    if (!previous || previous->sourceState.depthWrite != d.depthWrite)
        m_Dispatch.gl.glDepthMask(d.depthWrite != 0);
}

void GLRenderStatesGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    // The reference value is not part of the state object, so a new reference with the same state
    // still has to be sent.
    if (state == m_Stencil && reference == m_StencilReference)
        return;
    m_Stencil = state;
    m_StencilReference = reference;
    m_Dispatch.SetStencilState(state, reference);
}

void GLRenderStatesGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_Raster)
        return;
    const DeviceRasterState* previous = m_Raster;
    m_Raster = state;
    const GfxRasterState& r = state->sourceState;
    if (!previous || previous->sourceState.cullMode != r.cullMode)
        m_Dispatch.SetCullMode(r.cullMode);
    // The bias is compared as the float that GL receives, so values that convert to the same
    // float, such as 16777216 and 16777217, cause no call.
    if (!previous || static_cast<float>(previous->sourceState.depthBias) != static_cast<float>(r.depthBias) ||
        previous->sourceState.slopeScaledDepthBias != r.slopeScaledDepthBias)
    {
        // The slope factor comes first and the constant bias second. The offset is enabled if
        // either is non-zero and disabled when both are zero.
        m_Dispatch.gl.glPolygonOffset(r.slopeScaledDepthBias, static_cast<float>(r.depthBias));
        if (r.depthBias != 0 || r.slopeScaledDepthBias != 0)
            m_Dispatch.Enable(kGLCapPolygonOffsetFill);
        else
            m_Dispatch.Disable(kGLCapPolygonOffsetFill);
    }
}

// Forgets what is applied but keeps the created states, so pointers held by callers remain valid.
// The next Set call of each kind finds no previous state and sends its settings in full.
void GLRenderStatesGLES::Invalidate()
{
    m_Blend = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_StencilReference = -1;
    m_Raster = nullptr;
}

// Gives a description whose draws leave the colour buffer unchanged, by the write mask where that
// works and by blending where an all-off mask is ignored.
GfxBlendState ColorWritesOffBlendState(bool ignoresAllOffColorMask)
{
    GfxBlendState description;
    if (!ignoresAllOffColorMask)
    {
        description.renderTargetWriteMask = 0;
        return description;
    }
    // With source factor zero and destination factor one, additive blending yields source * 0 +
    // destination * 1, the existing colour. IsBlendingOff does not match these factors, so
    // SetBlendState keeps blending enabled for them.
    description.renderTargetWriteMask = kColorWriteAll;
    description.srcBlend = description.srcBlendAlpha = kBlendZero;
    description.dstBlend = description.dstBlendAlpha = kBlendOne;
    return description;
}
