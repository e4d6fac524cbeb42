// Setting up a pass for a draw (program variant choice, parameter hand-over
// and render state binding) on the null device, with 4 to 16 program
// parameters, against copying the same parameter values once.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderBuild.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "TestSupport/TestEnvironment.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times ApplyPass on a small generated shader whose parameter count varies, next to a memcpy of
// the same number of four-float values. For each count, main registers one SetPass and one
// CopyValues run and pairs them by name. PassFixture parses and builds the shader and makes its
// property sheet before the timed loop, so the loop holds nothing but the pass set-up.
constexpr int kParameterCounts[] = {4, 8, 16};

// Answers every lookup with an empty result, which is enough because the generated text names no
// other shader.
class NoShaders : public Lumacode::ShaderLookup
{
public:
    Result FindShader(const std::string&) override { return {}; }
};

// Writes one property and one Vector binding per parameter. With 2 parameters the properties are
// _Param0 and _Param1, bound as "Vector 0 [_Param0]" and "Vector 1 [_Param1]".
std::string MakeShaderText(int parameters)
{
    std::string properties;
    std::string vectors;
    for (int i = 0; i < parameters; ++i)
    {
        const std::string name = "_Param" + std::to_string(i);
        properties += name + " (\"p\", Vector) = (1, 2, 3, 4)\n";
        vectors += "Vector " + std::to_string(i) + " [" + name + "]\n";
    }
    // The vertex program has two variants, and the parameters belong to the one with the
    // FOG_LINEAR keyword. SetPass must therefore ask for that keyword, or the pass would have no
    // parameters to hand over.
    return "Shader \"Benchmark/Params\" { Properties { " + properties +
           " } SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha\n"
           "Program \"vp\" { SubProgram \"gles \" { Keywords { \"FOG_LINEAR\" } " +
           vectors +
           " \"!!GLES vp\" } SubProgram \"gles \" { \"!!GLES vp\" } }\n"
           "Program \"fp\" { SubProgram \"gles \" { \"!!GLES fp\" } } } } }";
}

struct PassFixture
{
    explicit PassFixture(int parameters)
    {
        const std::string text = MakeShaderText(parameters);
        Lumacode::ShaderErrors errors;
        std::unique_ptr<Lumacode::ParserShader> tree;
        NoShaders lookup;
        shader = Lumacode::ParseAndBuildShader(text.data(), text.size(), lookup, tree, errors, {});
        // A failed build leaves both pointers null, which SetPass checks before it uses the
        // fixture.
        if (shader != nullptr)
        {
            shader->PostLoad();
            sheet = shader->CreatePropertySheet(kMemShader);
        }
    }
    // The body runs before the members are destroyed, so the sheet is released while the shader
    // that created it still lives. The memory label is the one it was created with.
    ~PassFixture()
    {
        if (sheet != nullptr)
            sheet->Release(kMemShader);
    }

    std::unique_ptr<Lumacode::ShaderInstance> shader;
    Lumacode::PropertySheet* sheet = nullptr;
};

void SetPass(benchmark::State& state, int parameters)
{
    PassFixture fixture(parameters);
    if (fixture.shader == nullptr)
    {
        state.SkipWithError("the benchmark shader does not build");
        return;
    }
    Lumacode::Pass& pass = fixture.shader->GetSubShader(0).GetPass(0);
    const ShaderKeywordSet keywords = ShaderKeywordSet::FromString("FOG_LINEAR");
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.ApplyPass(0, fixture.sheet, keywords));
}

// The least a pass set-up moves: its parameter values, once.
void CopyValues(benchmark::State& state, int parameters)
{
    // Four floats a parameter: 16 parameters make 64 floats, or 256 bytes, per copy.
    std::vector<float> source(size_t(parameters) * 4, 1.0f);
    std::vector<float> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
        // Together with DoNotOptimize this makes the written bytes count as used, so the copy is
        // not removed.
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    std::vector<BenchmarkRatio> ratios;
    for (int count : kParameterCounts)
    {
        // The count becomes part of the name, as in SetPass8 and CopyValues8, which keeps the
        // pairs distinct.
        const std::string setPass = "SetPass" + std::to_string(count);
        const std::string copy = "CopyValues" + std::to_string(count);
        benchmark::RegisterBenchmark(setPass.c_str(), SetPass, count);
        benchmark::RegisterBenchmark(copy.c_str(), CopyValues, count);
        ratios.push_back({setPass, copy});
    }
    return RunBenchmarksWithRatios(argc, argv, "SetPass time relative to copying its parameter values", ratios);
}
