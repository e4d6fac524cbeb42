#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace Lumacode
{
namespace
{
std::unique_ptr<ParserShader> Parse(const std::string& text, ShaderErrors& errors)
{
    return ParseShaderText(text.data(), text.size(), 4, errors);
}
} // namespace

TEST(ShaderGrammar, Smoke)
{
    ShaderErrors errors;
    auto shader = Parse("Shader \"A\" { SubShader { Pass { ZWrite Off } } }", errors);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name, "A");
}
} // namespace Lumacode
