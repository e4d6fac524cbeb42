#pragma once

#include <string>
#include <vector>

namespace Lumacode
{
class ShaderErrors;
class ShaderLexer;
struct ParserShader;

enum ShaderParseResult
{
    kShaderParseOK = 0,
    kShaderParseSyntaxError = 1,
    kShaderParseMemoryExhausted = 2,
};

// What one parse reads from and writes to.
struct ShaderParseContext
{
    ShaderLexer& lexer;
    ParserShader& shader;
    ShaderErrors& errors;
    // Filters the named sub-programs.
    int renderer;
    const std::vector<std::string>& acceptedProgramNames;
    // Set to the shader's name as soon as it has been read.
    std::string& shaderName;
};

// Reads one whole shader from the lexer's current text into the context's
// tree. Stops at the first token that fits nowhere ("Parse error: syntax
// error" at the current line).
ShaderParseResult ShaderParse(ShaderParseContext& context);
} // namespace Lumacode
