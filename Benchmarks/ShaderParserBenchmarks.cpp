// Reading shader text: the scanner alone and the whole parse into a tree, in
// bytes per second, against a plain pass over the same bytes.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Shaders/Parser/ShaderLexer.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "TestSupport/TestEnvironment.h"

#include <string>

namespace
{
// Builds one shader text of at least 256 KiB and times three readers over those same bytes.
// MakeShaderText repeats one sub-shader until the size is reached, and ShaderText keeps the result
// for the whole run, so building it is not part of the steady timing. The byte scan is the
// baseline, the lexer loop adds splitting into tokens, and the parse adds building and freeing the
// tree. SetBytes turns the iteration counts into throughput, and main pairs the two real readers
// with the baseline by their registered names.
constexpr int kNullRenderer = 4;

// The raw literal ends at the first closing parenthesis directly followed by a double quote, so
// text added here must not contain that pair. The braces must balance, because the block is
// repeated whole.
const char kSubShader[] = R"(
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        LOD 200
        // Blending set once for every pass below.
        Blend SrcAlpha OneMinusSrcAlpha
        ZWrite Off
        Pass {
            Name "FORWARD"
            Cull Back ZTest LEqual ColorMask RGB
            Stencil { Ref [_Ref] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
                    Bind "vertex" Vertex
                    Bind "texcoord" TexCoord0
                    Matrix 0 [glstate_matrix_mvp]
                    Vector 4 [_MainTex_ST]
                    "!!GLES
                    attribute vec4 _glesVertex; /* position */
                    uniform mat4 glstate_matrix_mvp;
                    void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }"
                }
            }
            Program "fp" {
                SubProgram "gles " {
                    Vector 0 [_Color]
                    SetTexture 0 [_MainTex] 2D 0
                    "!!GLES
                    uniform sampler2D _MainTex;
                    void main() { gl_FragColor = texture2D(_MainTex, vec2(0.5, 0.5)); }"
                }
            }
        }
        Pass {
            Lighting On
            Material { Diffuse [_Color] Ambient (0.2, 0.2, 0.2, 1) }
            SetTexture [_MainTex] { Combine texture * primary Double, texture alpha }
        }
    }
)";

// Whole sub-shaders are appended, so the text passes 256 KiB by less than one copy and never ends
// inside a block.
std::string MakeShaderText()
{
    std::string text = "Shader \"Benchmark/Transparent\" {\n"
                       "Properties {\n"
                       "    _Color (\"Main Color\", Color) = (1, 1, 1, 1)\n"
                       "    _MainTex (\"Base (RGB)\", 2D) = \"white\" { }\n"
                       "    [HDR] _Cutoff (\"Cutoff\", Range(0, 1)) = 0.5\n"
                       "}\n";
    while (text.size() < 256 * 1024)
        text += kSubShader;
    // The last brace closes the Shader block opened in the first string; without it the text would
    // not be a whole shader.
    return text + "Fallback \"Diffuse\"\n}\n";
}

const std::string& ShaderText()
{
    // Built on the first call and then shared, so the returned reference and the pointers taken
    // from it stay valid until the program exits.
    static const std::string text = MakeShaderText();
    return text;
}

void SetBytes(benchmark::State& state)
{
    // Widened to 64 bits before multiplying, since iterations times a quarter megabyte passes 32
    // bits after about 16,000 iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ShaderText().size()));
}

// A byte-at-a-time pass that counts lines, the least any reader does.
void PlainByteScan(benchmark::State& state)
{
    const std::string& text = ShaderText();
    for (auto _ : state)
    {
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        // Keeps the count observable, so the compiler cannot drop the loop that produced it.
        benchmark::DoNotOptimize(lines);
    }
    SetBytes(state);
}

void ScanTokens(benchmark::State& state)
{
    const std::string& text = ShaderText();
    Lumacode::ShaderErrors errors;
    // One lexer serves every iteration, with BeginText and EndText bracketing each pass; its
    // construction is not timed, unlike the error list in ParseShader.
    Lumacode::ShaderLexer lexer(errors);
    for (auto _ : state)
    {
        lexer.BeginText(text.data(), text.size());
        int tokens = 0;
        // The end token stops the loop and is not counted.
        while (lexer.NextToken() != Lumacode::kTokEnd)
            ++tokens;
        lexer.EndText();
        benchmark::DoNotOptimize(tokens);
    }
    SetBytes(state);
}

void ParseShader(benchmark::State& state)
{
    const std::string& text = ShaderText();
    for (auto _ : state)
    {
        Lumacode::ShaderErrors errors;
        auto shader = Lumacode::ParseShaderText(text.data(), text.size(), kNullRenderer, errors);
        if (!shader)
            state.SkipWithError("the benchmark text does not parse");
        // The tree is freed at the end of the iteration, so its destruction is part of the
        // measured time.
        benchmark::DoNotOptimize(shader.get());
    }
    SetBytes(state);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("PlainByteScan", PlainByteScan)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScanTokens", ScanTokens)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ParseShader", ParseShader)->Unit(benchmark::kMicrosecond);
    // The pairs are looked up by name, so they must match the strings registered above.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to a plain byte scan",
                                   {{"ScanTokens", "PlainByteScan"}, {"ParseShader", "PlainByteScan"}});
}
