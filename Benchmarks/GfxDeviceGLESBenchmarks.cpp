// The OpenGL ES device's draw path. With the GL entry points replaced by
// no-ops that only count, 10,000 draws (each with its own world matrix)
// measure the device's own time per draw and the GL calls it makes per draw,
// against the bare GL call sequence a draw needs. On the software rasterizer
// the same scene of quads is drawn through the device and by a plain GLES
// program. Binding textures by their engine IDs (the texture map's lookup
// on every draw) is measured the same way, with no-op GL, against the bare
// unit and bind calls. A last table prints each path's time relative to its
// baseline.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/GLESBenchmarkSupport.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
constexpr int kNoOpDraws = 10000;
constexpr int kSceneQuads = 1000;
constexpr int kScreen = 256;
// Textures a scene keeps on the device, and the units a draw binds.
constexpr int kBoundTextures = 512;
constexpr int kBindUnits = 8;
constexpr int kTextureBinds = 1000;

int64_t g_NoOpCalls = 0;

template<auto Slot, class Function = std::remove_reference_t<decltype(std::declval<GLEntryPointsGLES&>().*Slot)>>
struct NoOpSlot;

template<auto Slot, class Result, class... Args>
struct NoOpSlot<Slot, Result (*)(Args...)>
{
    static Result Call(Args...)
    {
        ++g_NoOpCalls;
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

void InstallNoOpEntryPoints(GLEntryPointsGLES& gl)
{
#define ORVEX_GLES_NO_OP_SLOT(name) gl.name = &NoOpSlot<&GLEntryPointsGLES::name>::Call;
    ORVEX_GLES_ENTRY_POINTS(ORVEX_GLES_NO_OP_SLOT)
#undef ORVEX_GLES_NO_OP_SLOT
}

const char* const kProgramText = "!!GLES3#version 300 es\n"
                                 "#ifdef VERTEX\n"
                                 "in vec4 _glesVertex;\n"
                                 "in vec4 _glesColor;\n"
                                 "uniform mat4 glstate_matrix_mvp;\n"
                                 "out lowp vec4 tint;\n"
                                 "void main() { tint = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "in lowp vec4 tint;\n"
                                 "out lowp vec4 color;\n"
                                 "void main() { color = tint; }\n"
                                 "#endif\n";

struct Vertex
{
    float position[3];
    uint8_t color[4];
};

// One small quad, drawn many times at different places.
const Vertex kQuad[4] = {
    {{0, 0, 0}, {255, 0, 0, 255}},
    {{0.05f, 0, 0}, {0, 255, 0, 255}},
    {{0.05f, 0.05f, 0}, {0, 0, 255, 255}},
    {{0, 0.05f, 0}, {255, 255, 255, 255}},
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

Matrix4x4f QuadPlacement(int quad)
{
    Matrix4x4f world;
    world.SetTranslate({-1 + (quad % 40) * 0.05f, -1 + (quad / 40 % 40) * 0.05f, 0});
    return world;
}

// The device, its program and the quad's buffers on the software rasterizer.
struct DeviceScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    GpuProgramCreationOutput output;
    GlslGpuProgramGLES* program = nullptr;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    bool Create()
    {
        device = CreateLlvmpipeDevice(kScreen, kScreen);
        if (!device)
            return false;
        program = device->CreateGlslProgram(kProgramText, output);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &output.CreateParams()};
        const GpuProgramConstantData* data[kShaderTypeCount] = {};
        device->SetShadersThreadable(programs, parameters, data);
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device->SetRasterState(device->CreateRasterState(noCull));
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, 0, sizeof(kQuad), kQuad, 0);
        indices = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indices, 0, sizeof(kQuadIndices), kQuadIndices, 0);
        VertexChannelLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
        declaration = device->GetVertexDeclaration(layout);
        SetIdentityViewProjection(*device);
        return true;
    }

    void Draw(int quad)
    {
        static const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4};
        const VertexStreamSource stream{vertices, sizeof(Vertex)};
        device->SetWorldMatrix(QuadPlacement(quad));
        device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, output.CreateChannelBindings());
    }

    ~DeviceScene()
    {
        if (!device)
            return;
        device->DestroyGpuProgram(program);
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);
    }
};

void SetDrawCounters(benchmark::State& state, int64_t draws, int64_t calls)
{
    // Shown as seconds per draw, with the unit's prefix.
    state.counters["time/draw"] =
        benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["GL calls/draw"] = static_cast<double>(calls) / static_cast<double>(draws);
}

void DeviceDrawsNoOpGL(benchmark::State& state)
{
    DeviceScene scene;
    if (!scene.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const GLEntryPointsGLES real = scene.device->GetDispatch().gl;
    InstallNoOpEntryPoints(scene.device->GetDispatch().gl);
    g_NoOpCalls = 0;
    for (auto _ : state)
        for (int draw = 0; draw < kNoOpDraws; ++draw)
            scene.Draw(draw);
    SetDrawCounters(state, static_cast<int64_t>(state.iterations()) * kNoOpDraws, g_NoOpCalls);
    scene.device->GetDispatch().gl = real;
}

// What every draw of that scene needs from GL at the least: the matrix and
// the draw call.
void RawNoOpDraws(benchmark::State& state)
{
    GLEntryPointsGLES gl;
    InstallNoOpEntryPoints(gl);
    g_NoOpCalls = 0;
    float mvp[16] = {};
    for (auto _ : state)
        for (int draw = 0; draw < kNoOpDraws; ++draw)
        {
            mvp[12] = static_cast<float>(draw);
            gl.glUniformMatrix4fv(0, 1, GL_FALSE, mvp);
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            benchmark::DoNotOptimize(mvp);
        }
    SetDrawCounters(state, static_cast<int64_t>(state.iterations()) * kNoOpDraws, g_NoOpCalls);
}

void DeviceSceneOnLlvmpipe(benchmark::State& state)
{
    DeviceScene scene;
    if (!scene.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        scene.device->Clear(kGfxClearColor, black, 1, 0);
        for (int quad = 0; quad < kSceneQuads; ++quad)
            scene.Draw(quad);
        scene.device->EndFrame();
        scene.device->FinishAndWaitForGPU();
    }
}

// The device with kBoundTextures textures of one texel, made with real GL.
struct TextureScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<GfxTextureID> ids;

    bool Create()
    {
        device = CreateLlvmpipeDevice(kScreen, kScreen);
        if (!device)
            return false;
        const uint8_t texel[4] = {255, 255, 255, 255};
        for (int i = 0; i < kBoundTextures; ++i)
        {
            ids.push_back(device->CreateTextureID());
            device->UploadTexture2D(ids.back(), 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
        }
        return true;
    }
    ~TextureScene()
    {
        if (device)
            for (GfxTextureID id : ids)
                device->DeleteTexture(id);
    }
};

// Each draw binds kBindUnits textures by ID, walking the scene's textures
// with a stride so that consecutive draws bind other textures.
void DeviceBindsTexturesNoOpGL(benchmark::State& state)
{
    TextureScene scene;
    if (!scene.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const GLEntryPointsGLES real = scene.device->GetDispatch().gl;
    InstallNoOpEntryPoints(scene.device->GetDispatch().gl);
    GfxTextureBinding bindings[kBindUnits];
    for (int unit = 0; unit < kBindUnits; ++unit)
        bindings[unit].unit = unit;
    g_NoOpCalls = 0;
    int next = 0;
    for (auto _ : state)
        for (int draw = 0; draw < kTextureBinds; ++draw)
        {
            for (GfxTextureBinding& binding : bindings)
            {
                binding.textureID = scene.ids[size_t(next)];
                next = (next + 37) % kBoundTextures;
            }
            scene.device->SetTextures(kShaderFragment, kBindUnits, bindings);
        }
    SetDrawCounters(state, static_cast<int64_t>(state.iterations()) * kTextureBinds, g_NoOpCalls);
    scene.device->GetDispatch().gl = real;
    scene.device->InvalidateState();
}

// The GL calls those binds need at the least: a unit and a texture each,
// with the GL names at hand.
void RawNoOpTextureBinds(benchmark::State& state)
{
    GLEntryPointsGLES gl;
    InstallNoOpEntryPoints(gl);
    std::vector<GLuint> names(kBoundTextures);
    for (int i = 0; i < kBoundTextures; ++i)
        names[size_t(i)] = GLuint(i + 1);
    g_NoOpCalls = 0;
    int next = 0;
    for (auto _ : state)
        for (int draw = 0; draw < kTextureBinds; ++draw)
            for (int unit = 0; unit < kBindUnits; ++unit)
            {
                gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
                gl.glBindTexture(GL_TEXTURE_2D, names[size_t(next)]);
                next = (next + 37) % kBoundTextures;
                benchmark::DoNotOptimize(next);
            }
    SetDrawCounters(state, static_cast<int64_t>(state.iterations()) * kTextureBinds, g_NoOpCalls);
}

// The same frame written directly against GLES: one program, one vertex
// array set up once, a matrix and a draw per quad.
void RawGLESSceneOnLlvmpipe(benchmark::State& state)
{
    DeviceScene scene;
    if (!scene.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLDispatchGLES& dispatch = scene.device->GetDispatch();
    auto& gl = dispatch.gl;
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    GLuint buffers[2];
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    const GLuint program = scene.program->GetGLProgram();
    gl.glUseProgram(program);
    const GLint mvp = gl.glGetUniformLocation(program, "glstate_matrix_mvp");
    for (auto _ : state)
    {
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        for (int quad = 0; quad < kSceneQuads; ++quad)
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, QuadPlacement(quad).m_Data),
                gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        gl.glFinish();
    }
    gl.glDeleteBuffers(2, buffers);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The device's cached bindings no longer match GL.
    scene.device->InvalidateState();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("RawNoOpDraws", RawNoOpDraws)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DeviceDrawsNoOpGL", DeviceDrawsNoOpGL)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RawNoOpTextureBinds", RawNoOpTextureBinds)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DeviceBindsTexturesNoOpGL", DeviceBindsTexturesNoOpGL)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RawGLESSceneOnLlvmpipe", RawGLESSceneOnLlvmpipe)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DeviceSceneOnLlvmpipe", DeviceSceneOnLlvmpipe)->Unit(benchmark::kMillisecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"DeviceDrawsNoOpGL", "RawNoOpDraws"},
                                    {"DeviceBindsTexturesNoOpGL", "RawNoOpTextureBinds"},
                                    {"DeviceSceneOnLlvmpipe", "RawGLESSceneOnLlvmpipe"}});
}
