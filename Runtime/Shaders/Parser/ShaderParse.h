#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lumacode
{
class ShaderErrors;
struct ParserShader;

// Parses one shader text (a leading UTF-8 byte-order mark is skipped) into
// its parse tree. Problems go to the errors; a text that is not one complete
// shader gives no tree. Named sub-programs the renderer cannot run are left
// out; the OpenGL ES and core renderers keep those whose name contains one of
// the accepted program names.
std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int renderer, ShaderErrors& errors,
                                              const std::vector<std::string>& acceptedProgramNames = {});

// The name of the shader parsed last, as soon as its name has been read; the
// later build steps print it in their messages.
const std::string& GetShaderNameBeingLoaded();
// Lets a build restore its own name after a nested build of another shader.
void SetShaderNameBeingLoaded(const std::string& name);
// Empties the name and gives back its storage, when the engine's graphics shut down.
void ReleaseShaderNameBeingLoaded();

bool IsSubProgramForRenderer(int renderer, std::string_view name, const std::vector<std::string>& acceptedProgramNames);
} // namespace Lumacode
