// Reads arbitrary bytes as shader text: the scanner over the whole text, then
// the parse, and for a text that parses its default property sheet.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Shaders/Parser/ShaderLexer.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderErrors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Lumacode::ShaderErrors errors;
    Lumacode::ShaderLexer lexer(errors);
    if (lexer.BeginText(text, size))
    {
        while (lexer.NextToken() != Lumacode::kTokEnd)
        {
        }
        lexer.EndText();
    }
    // The renderer decides which sub-programs are kept: the null device keeps
    // all, OpenGL ES those named "gles".
    const int renderer = size % 2 == 0 ? 4 : 8;
    auto shader = Lumacode::ParseShaderText(text, size, renderer, errors, {"gles"});
    if (shader)
    {
        Lumacode::PropertySheet sheet{kMemShader};
        Lumacode::BuildDefaultPropertySheet(*shader, sheet);
    }
    return 0;
}
