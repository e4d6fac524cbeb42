/*
 * Supplies the default render state, with fog bound to global properties by index, and the small
 * operations that merge tags and file parameters under the right owner while a tree is built.
 */
#include "Runtime/Shaders/Parser/ShaderParseTree.h"

#include "Runtime/Shaders/FastPropertyName.h"

namespace Lumacode
{
namespace
{
FloatVal PropertyReference(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return {0, property.index};
}
} // namespace

VectorVal MakeVectorVal(float x, float y, float z, float w)
{
    VectorVal vector;
    vector.x.val = x;
    vector.y.val = y;
    vector.z.val = z;
    vector.w.val = w;
    return vector;
}

ParserShaderState ParserShaderState::Default()
{
    ParserShaderState state;
    state.fogStart = PropertyReference("orvex_FogStart");
    state.fogEnd = PropertyReference("orvex_FogEnd");
    state.fogDensity = PropertyReference("orvex_FogDensity");
    // Only the whole-vector name is set; the four components stay literal zeros.
    state.fogColor.name = PropertyReference("orvex_FogColor").name;
    return state;
}

void MergeTags(ParserTags& into, const ParserTags& from)
{
    // std::map::insert skips keys already present, so the first value given for a tag wins.
    into.insert(from.begin(), from.end());
}

void ParserSubProgram::AddVectorParam(ParserVectorParam param)
{
    auto& params = constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams;
    params.push_back(std::move(param));
}

void ParserSubProgram::AddMatrixParam(ParserMatrixParam param)
{
    auto& params = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    params.push_back(std::move(param));
}
} // namespace Lumacode
