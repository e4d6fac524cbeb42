/*
 * Turns shader text into a ShaderInstance: the text is parsed into a tree, its subshaders and
 * passes are converted, and then the fallback and the dependencies are resolved by name. A lookup
 * made on the way may start another build, so the nesting depth is counted and the name of the
 * shader being loaded is put back after a "UsePass" lookup. Passes are reference counted, and a
 * subshader holds one reference for each entry in its list. Problems are collected in the
 * ShaderErrors passed along.
 */
#include "Runtime/Shaders/Runtime/ShaderBuild.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Lumacode
{
namespace
{
// How many builds are under way inside one another. It is raised only around the tree conversion,
// where lookups can lead back into ParseAndBuildShader.
int gNestedBuildDepth = 0;

// The passes a "UsePass" names: every pass of that name in the first
// subshader of the named shader. Empty when nothing matches.
std::vector<Pass*> ResolveUsePass(const std::string& text, ShaderLookup& lookup, ShaderErrors& errors)
{
    std::vector<Pass*> passes;
    // The last slash splits the text, so shader names may contain slashes: "A/B/MAIN" is pass
    // "MAIN" of shader "A/B". A slash only at the start would leave an empty shader name and is
    // refused.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.AddShaderError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
        return passes;
    }
    // The lookup may build the named shader and change this global name; later messages of the
    // current build need the old one back.
    const std::string loading = GetShaderNameBeingLoaded();
    const ShaderLookup::Result found = lookup.FindShader(text.substr(0, slash));
    SetShaderNameBeingLoaded(loading);
    // FindPassesByName retains each match, so the references in the list belong to the caller.
    if (found.instance != nullptr && found.instance->GetSubShaderCount() > 0)
        found.instance->GetSubShader(0).FindPassesByName(text.substr(slash + 1), passes);
    return passes;
}
} // namespace

Pass* BuildPass(const ParserPass& parsed)
{
    // Deferred passes exist only on devices with the deferred render path.
    const int deferredTag = GetTagID("Deferred");
    const ParserShaderState& state = parsed.state;
    // Decided before the pass is allocated, so the early return has nothing to release.
    if (const auto mode = state.tags.find(kTagLightMode);
        mode != state.tags.end() && mode->second == deferredTag && !GetGraphicsCaps().hasRenderPathDeferredShading)
        return nullptr;

    Pass* pass = new Pass(Pass::kNormal);
    pass->GetState().SetFromParserState(state, pass->GetCreationRecord());
    pass->GetTags() = state.tags;
    // Lighting state without a light mode tag means a vertex-lit pass; an explicit tag wins.
    if (state.lighting && pass->GetTags().count(kTagLightMode) == 0)
        pass->GetTags()[kTagLightMode] = kTagVertex;
    pass->SetName(state.name);
    for (int stage = 0; stage < kParserProgramSlots; ++stage)
    {
        if (parsed.programs[stage] == nullptr)
            continue;
        Program* program = CreateProgram(*parsed.programs[stage], state.gpuProgramID, pass->GetCreationRecord());
        pass->GetState().SetProgram(stage, program);
        // SetProgram took its own reference, so the one from creation is dropped here.
        program->Release();
    }
    // Must follow the loop: excluded keyword sets are removed from every program, so all slots
    // have to be filled first.
    pass->GetState().FinishPrograms();
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kGrab);
    pass->SetName(parsed.name);
    pass->GetTags() = parsed.tags;
    // Without a texture name the pass keeps the grab texture setting it was constructed with.
    if (!parsed.textureName.empty())
    {
        FastPropertyName name;
        name.Init(parsed.textureName.c_str());
        pass->SetGrabTextureName(name.index);
    }
    return pass;
}

std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors)
{
    auto subShader = std::make_unique<SubShader>();
    for (const auto& parsedPass : parsed.passes)
    {
        switch (parsedPass->kind)
        {
        case ParserBasePass::kNormal:
            // A null pass is merely left out; the subshader keeps its other passes.
            if (Pass* pass = BuildPass(static_cast<const ParserPass&>(*parsedPass)))
                subShader->AddPass(pass);
            break;
        case ParserBasePass::kUse:
        {
            const std::vector<Pass*> passes =
                ResolveUsePass(static_cast<const ParserUsePass&>(*parsedPass).name, lookup, errors);
            // One unresolved "UsePass" drops the whole subshader. Its destructor releases the
            // passes added so far.
            if (passes.empty())
                return nullptr;
            for (Pass* pass : passes)
                subShader->AddPass(pass);
            break;
        }
        case ParserBasePass::kGrab:
            subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*parsedPass)));
            break;
        default: break;
        }
    }
    subShader->GetTags() = parsed.tags;
    subShader->SetLOD(parsed.lod);
    return subShader;
}

std::unique_ptr<ShaderInstance> BuildShaderFromParseTree(const ParserShader& parsed, ShaderLookup& lookup,
                                                         ShaderErrors& errors)
{
    auto instance = std::make_unique<ShaderInstance>();
    // A shader naming itself as fallback gets no fallback name, so ResolveFallback later returns
    // at once.
    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
        errors.AddShaderError("can't fallback to the same shader name '" + parsed.fallback + "'", 0, true);
    else
        instance->SetFallbackName(parsed.fallback);
    instance->SetCustomEditor(parsed.customEditor);
    instance->SetDependencies(parsed.dependencies);

    PropertySheet* defaults = NewWithLabel<PropertySheet>(kMemShader, kMemShader);
    BuildDefaultPropertySheet(parsed, *defaults);
    // The instance takes over this reference and releases it in its destructor.
    instance->SetDefaultProperties(defaults);

    for (const auto& parsedSubShader : parsed.subShaders)
        if (auto subShader = BuildSubShader(*parsedSubShader, lookup, errors))
            instance->AddSubShader(std::move(subShader));
    // The fallback's subshaders must be in the list before ResolveDependencies, which drops
    // unsupported ones and collects state properties over the whole list. That collection also
    // reads the default properties set above.
    instance->ResolveFallback(lookup);
    instance->ResolveDependencies(lookup);
    return instance;
}

std::unique_ptr<ShaderInstance> ParseAndBuildShader(const char* text, size_t length, ShaderLookup& lookup,
                                                    std::unique_ptr<ParserShader>& parseTree, ShaderErrors& errors,
                                                    const ShaderBuildOptions& options)
{
    errors.Clear();
    parseTree.reset();
    // The outermost build sees 0, so with a limit of 16 the builds at depths 0 to 15 run and the
    // next one inside them is refused.
    if (gNestedBuildDepth >= kMaxNestedShaderBuilds)
    {
        errors.AddShaderError("Shader references nest too deeply (fallback, UsePass or dependency chain)", -1, false);
        return nullptr;
    }
    parseTree = ParseShaderText(text, length, options.renderer, errors, options.acceptedProgramNames);
    // When errors were recorded but a tree came back, the caller still receives the tree, only no
    // instance.
    if (parseTree == nullptr || errors.HasErrors())
        return nullptr;

    ++gNestedBuildDepth;
    std::unique_ptr<ShaderInstance> instance = BuildShaderFromParseTree(*parseTree, lookup, errors);
    --gNestedBuildDepth;
    // The count includes subshaders cloned from the fallback, so a shader whose own subshaders
    // were all dropped can still succeed.
    if (instance->GetSubShaderCount() > 0)
        return instance;
    if (!parseTree->fallbackOff)
        errors.AddShaderError(options.persistent ? "Shader is not supported on this GPU (none of subshaders/fallbacks "
                                                   "are suitable)"
                                                 : "Shader is not supported. Are you creating a fixed function shader "
                                                   "using Material(string) constructor?",
                              -1, true);
    return nullptr;
}
} // namespace Lumacode
