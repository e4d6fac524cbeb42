/*
 * Tests each feature a blend description uses against its capability flag and refuses at the first
 * one missing; plain Add falls in none of the helper groups and so needs no operation flag.
 */
#include "Runtime/GfxDevice/GfxRenderStates.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
bool IsSubtract(uint8_t op)
{
    return op == kBlendOpSub || op == kBlendOpRevSub;
}

bool IsMinMax(uint8_t op)
{
    return op == kBlendOpMin || op == kBlendOpMax;
}

// Both ends count: 5 and 20 are logical, 4 (Max) and 21 are not.
bool IsLogical(uint8_t op)
{
    return op >= kBlendOpLogicalFirst && op <= kBlendOpLogicalLast;
}

bool IsAdvanced(uint8_t op)
{
    return op >= kBlendOpAdvancedFirst && op <= kBlendOpAdvancedLast;
}
} // namespace

bool IsBlendStateSupported(const GfxBlendState& state, const GraphicsCaps& caps)
{
    // Only a side multiplied by its own colour needs the flag; DstColor as the source factor
    // passes without it.
    const bool colorFactors = state.srcBlend == kBlendSrcColor || state.srcBlend == kBlendOneMinusSrcColor ||
                              state.dstBlend == kBlendDstColor || state.dstBlend == kBlendOneMinusDstColor;
    if (colorFactors && !caps.hasBlendColorFactors)
        return false;
    const bool separateAlpha = state.srcBlendAlpha != state.srcBlend || state.dstBlendAlpha != state.dstBlend ||
                               state.blendOpAlpha != state.blendOp;
    if (separateAlpha && !caps.hasSeparateAlphaBlend)
        return false;
    if ((IsSubtract(state.blendOp) || IsSubtract(state.blendOpAlpha)) && !caps.hasBlendSubtract)
        return false;
    if ((IsMinMax(state.blendOp) || IsMinMax(state.blendOpAlpha)) && !caps.hasBlendMinMax)
        return false;
    if (IsLogical(state.blendOp) && !caps.hasBlendLogicOps)
        return false;
    // Colour 21 with alpha 0 (Add) fails here even when the flag is set.
    if (IsAdvanced(state.blendOp) || IsAdvanced(state.blendOpAlpha))
        return caps.hasBlendAdvanced && state.blendOp == state.blendOpAlpha;
    return true;
}
