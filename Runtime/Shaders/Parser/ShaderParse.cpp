/*
 * Runs the lexer and the grammar over one shader text and returns the tree only when the grammar
 * reports success. The shader's name lives in one file-level string: a parse clears it, the
 * grammar fills it through the context, and later steps read, replace or release it. A separate
 * check decides by substring whether a renderer can run a named sub-program.
 */
#include "Runtime/Shaders/Parser/ShaderParse.h"

#include "Runtime/Shaders/Parser/ShaderGrammar.h"
#include "Runtime/Shaders/Parser/ShaderLexer.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"

#include <new>

namespace Lumacode
{
namespace
{
std::string gShaderNameBeingLoaded;
} // namespace

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int renderer, ShaderErrors& errors,
                                              const std::vector<std::string>& acceptedProgramNames)
{
    // Three bytes must exist before they are read; a text of just the mark becomes empty. The
    // casts matter where char is signed and 0xEF would be negative.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    gShaderNameBeingLoaded.clear();
    ShaderLexer lexer(errors);
    std::unique_ptr<ParserShader> shader;
    // Starts as a failure, so a false BeginText also yields no tree.
    ShaderParseResult result = kShaderParseMemoryExhausted;
    // Running out of memory anywhere in the parse fails this text only.
    try
    {
        shader = std::make_unique<ParserShader>();
        if (lexer.BeginText(text, length))
        {
            ShaderParseContext context{lexer, *shader, errors, renderer, acceptedProgramNames, gShaderNameBeingLoaded};
            result = ShaderParse(context);
        }
    }
    catch (const std::bad_alloc&)
    {
        lexer.ReportParseError("memory exhausted");
        result = kShaderParseMemoryExhausted;
    }
    lexer.EndText();
    if (result != kShaderParseOK)
        shader.reset();
    return shader;
}

const std::string& GetShaderNameBeingLoaded()
{
    return gShaderNameBeingLoaded;
}

void SetShaderNameBeingLoaded(const std::string& name)
{
    gShaderNameBeingLoaded = name;
}

void ReleaseShaderNameBeingLoaded()
{
    // Swapping with a temporary frees the buffer, which clear() may keep.
    std::string().swap(gShaderNameBeingLoaded);
}

bool IsSubProgramForRenderer(int renderer, std::string_view name, const std::vector<std::string>& acceptedProgramNames)
{
    const auto contains = [name](std::string_view part) { return name.find(part) != std::string_view::npos; };
    switch (renderer)
    {
    case 0: return contains("opengl");
    case 1: return contains("d3d9");
    case 2: return contains("d3d11");
    case 3: return contains("ps3");
    case 6: return contains("xbox360");
    // These renderers share the caller's list; an empty list rejects every named sub-program.
    case 8:
    case 11:
    case 17:
        for (const std::string& accepted : acceptedProgramNames)
        {
            if (contains(accepted))
                return true;
        }
        return false;
    case 12: return contains("psp2");
    case 13: return contains("ps4");
    case 14: return contains("xboxone");
    default: return true;
    }
}
} // namespace Lumacode
