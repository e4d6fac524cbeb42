#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Turning a shader text into its run-time shader: parse, convert the parse
// tree, attach the fallback, drop what the device cannot run.
namespace Lumacode
{
class Pass;
class ShaderErrors;
class ShaderInstance;
class SubShader;
struct ParserGrabPass;
struct ParserPass;
struct ParserShader;
struct ParserSubShader;

// Finds other shaders by name for fallbacks, "UsePass" and dependencies,
// building them first when needed. A shader whose build is under way is
// found with the instance it has so far (none), which ends fallback cycles.
class ShaderLookup
{
public:
    struct Result
    {
        bool found = false;
        const ShaderInstance* instance = nullptr;
    };

    virtual ~ShaderLookup() = default;
    virtual Result FindShader(const std::string& name) = 0;
};

// Builds nested inside one another (a fallback's fallback's ...) stop at
// this depth with an error instead of recursing further.
constexpr int kMaxNestedShaderBuilds = 16;

std::unique_ptr<ShaderInstance> BuildShaderFromParseTree(const ParserShader& parsed, ShaderLookup& lookup,
                                                         ShaderErrors& errors);
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors);
// A normal pass, or null for a pass of a render path the device lacks.
Pass* BuildPass(const ParserPass& parsed);
Pass* BuildGrabPass(const ParserGrabPass& parsed);

struct ShaderBuildOptions
{
    int renderer = 4;
    std::vector<std::string> acceptedProgramNames;
    // Loaded from a file rather than created from text at run time; chooses
    // the wording of the "not supported" warning.
    bool persistent = true;
};

// The whole build. `parseTree` receives the tree when the text parsed (the
// caller keeps it); the result is null after a parse error or when no
// subshader is left.
std::unique_ptr<ShaderInstance> ParseAndBuildShader(const char* text, size_t length, ShaderLookup& lookup,
                                                    std::unique_ptr<ParserShader>& parseTree, ShaderErrors& errors,
                                                    const ShaderBuildOptions& options);
} // namespace Lumacode
