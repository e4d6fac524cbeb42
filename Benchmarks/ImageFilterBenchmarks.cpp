// A camera's filter chain on the software rasterizer at 1024 x 768: two
// filters, each a blit through the built-in copy shader, from the scene
// target through a spare temporary into the back buffer, with the targets
// taken from and returned to the temporary pool every frame. Two baselines
// made directly in GLES between textures the benchmark owns: the same two
// full-size copies as framebuffer blits, and the same two shaded quads (a
// program of its own sampling each texture into the next target, as the
// copy shader does).
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/GLESBenchmarkSupport.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Shared by all three benchmarks and made on first use. main releases it explicitly, before static
// objects are destroyed.
std::unique_ptr<GfxDeviceGLES> gDevice;
// CopyFilter is a plain function with no parameter for a material, so it finds the material here.
// It is valid only while FilterChainOnLlvmpipe runs.
Material* gCopyMaterial = nullptr;

// Returns null when no device could be made, and then tries again on the next call. Callers must
// check and skip their benchmark.
GfxDeviceGLES* Device()
{
    if (gDevice == nullptr)
        gDevice = CreateLlvmpipeDevice(kWidth, kHeight);
    return gDevice.get();
}

// Reads the file unchanged in binary mode. A file that cannot be opened yields an empty string,
// not an error.
std::string ReadCopyShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Internal-BlitCopy.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The casts are unchecked: the stack has to pass a Texture as source and a RenderTexture, or null,
// as destination. The behaviour itself is not used.
void CopyFilter(MoxtarBehaviour&, Object* source, Object* destination)
{
    PostEffectStack::DrawWithMaterial(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination),
                                      *gCopyMaterial, -1, true, -1);
}

void FilterChainOnLlvmpipe(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // Makes this device the current one before the pool, shader and material are created. It is
    // unset again at the end, while gDevice goes on owning the device for later benchmarks.
    SetGfxDevice(device);
    CreateRenderBufferManager();
    Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(shader);
    // The shader needs its text before a material is made from it.
    shader->SetScript(ReadCopyShaderText());
    gCopyMaterial = Material::CreateMaterial(*shader, 0);
    MoxtarBehaviour* filters[2];
    PostEffectStack stack;
    // The loop variable is a reference to the array slot, so the pointers remain available for
    // deletion after the run. Both filters share one callback, which gives the two copies per
    // frame.
    for (MoxtarBehaviour*& filter : filters)
    {
        filter = new (AllocateObjectStorage(sizeof(MoxtarBehaviour), kMemBaseObject)) MoxtarBehaviour(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(filter);
        stack.Insert({filter, &CopyFilter, false, false});
    }
    for (auto _ : state)
    {
        device->BeginFrame();
        // The targets must be acquired before SceneTarget is asked for. Nothing is drawn into the
        // scene target, so the frame's drawing is that of the filters.
        stack.AcquireTargets(false, false, 1);
        SetActiveRenderTarget(stack.SceneTarget(), 0, -1, 0);
        stack.RunStage(nullptr, false, false, false, false);
        device->EndFrame();
        // Waits for the rasterizer inside the timed loop, as glFinish does in the baselines;
        // otherwise only the submission of commands would be timed.
        device->FinishAndWaitForGPU();
    }
    // Counts two copies per frame, as the baselines do, so the item rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    // The active targets are let go before the pool is emptied, so that none of them still refers
    // to a pooled texture. The material is then deleted before the shader it was made from.
    ClearActiveRenderTextures();
    GetRenderBufferManager()->Cleanup();
    DestroyRenderBufferManager();
    for (MoxtarBehaviour* filter : filters)
        DeleteObject(filter);
    DeleteObject(gCopyMaterial);
    DeleteObject(shader);
    SetGfxDevice(nullptr);
}

// A texture of the screen's size with a framebuffer around it.
struct RawTarget
{
    GLuint texture = 0;
    GLuint framebuffer = 0;
};

// Leaves the new texture and framebuffer bound, so a caller cannot rely on the bindings it had
// before.
RawTarget MakeRawTarget(GLEntryPointsGLES& gl)
{
    RawTarget target;
    gl.glGenTextures(1, &target.texture);
    gl.glBindTexture(GL_TEXTURE_2D, target.texture);
    // Fixed storage with a single level: 1024 x 768 x 4 = 3,145,728 bytes.
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
    gl.glGenFramebuffers(1, &target.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    return target;
}

void Blit(GLEntryPointsGLES& gl, GLuint from, GLuint to)
{
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // Both rectangles are the full target, so pixels map one to one and the nearest filter never
    // has to choose between texels.
    gl.glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The baselines' three targets; the device forgets its cached bindings,
// which no longer match GL, when they go.
struct RawTargets
{
    // The GL calls made through gl bypass the device's own state tracking, which is why the
    // destructor ends by invalidating that state. The device must outlive this object.
    explicit RawTargets(GfxDeviceGLES& device) : device(device), gl(device.GetDispatch().gl)
    {
        for (RawTarget& target : targets)
            target = MakeRawTarget(gl);
    }
    ~RawTargets()
    {
        for (RawTarget& target : targets)
        {
            gl.glDeleteFramebuffers(1, &target.framebuffer);
            gl.glDeleteTextures(1, &target.texture);
        }
        device.InvalidateState();
    }
    // A copy would hold the same GL names, and both destructors would delete them.
    RawTargets(const RawTargets&) = delete;
    RawTargets& operator=(const RawTargets&) = delete;

    GfxDeviceGLES& device;
    GLEntryPointsGLES& gl;
    RawTarget targets[3];
};

void RawTwoBlitsOnLlvmpipe(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    RawTargets raw(*device);
    for (auto _ : state)
    {
        // Copies target 0 to 1, then 1 to 2, so the second blit depends on the result of the
        // first, as in the filter chain.
        Blit(raw.gl, raw.targets[0].framebuffer, raw.targets[1].framebuffer);
        Blit(raw.gl, raw.targets[1].framebuffer, raw.targets[2].framebuffer);
        raw.gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

GLuint CompileShader(GLEntryPointsGLES& gl, GLenum kind, const char* text)
{
    const GLuint shader = gl.glCreateShader(kind);
    // The null length array tells GL that the text ends at its zero terminator.
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// The copy shader's program, written directly: the quad's corners in clip
// space, the texture sampled at the matching coordinates.
GLuint MakeRawCopyProgram(GLEntryPointsGLES& gl)
{
    // The version directive must be the very first line, so the string opens with it. The shader
    // maps clip space to texture space: corner (-1, -1) samples (0, 0) and (1, 1) samples (1, 1).
    const char* vertex = "#version 300 es\n"
                         "in highp vec2 position;\n"
                         "out highp vec2 texCoord;\n"
                         "void main()\n"
                         "{\n"
                         "    texCoord = position * 0.5 + 0.5;\n"
                         "    gl_Position = vec4(position, 0.0, 1.0);\n"
                         "}\n";
    const char* fragment = "#version 300 es\n"
                           "uniform lowp sampler2D source;\n"
                           "in highp vec2 texCoord;\n"
                           "layout(location = 0) out mediump vec4 color;\n"
                           "void main()\n"
                           "{\n"
                           "    color = texture(source, texCoord);\n"
                           "}\n";
    const GLuint program = gl.glCreateProgram();
    const GLuint shaders[] = {CompileShader(gl, GL_VERTEX_SHADER, vertex),
                              CompileShader(gl, GL_FRAGMENT_SHADER, fragment)};
    for (GLuint shader : shaders)
        gl.glAttachShader(program, shader);
    // An attribute binding takes effect only at the next link, so it comes first. Location 0 is
    // the one the quad's vertex array enables.
    gl.glBindAttribLocation(program, 0, "position");
    gl.glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program is gone.
    for (GLuint shader : shaders)
        gl.glDeleteShader(shader);
    return program;
}

void RawTwoShadedQuadsOnLlvmpipe(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    RawTargets raw(*device);
    GLEntryPointsGLES& gl = raw.gl;
    for (RawTarget& target : raw.targets)
    {
        // Sampled as the pool's temporaries are: bilinear, clamped.
        gl.glBindTexture(GL_TEXTURE_2D, target.texture);
        // The default minifying filter expects mipmaps, so a plain one is set. Source and target
        // sizes match, so samples fall on texel centres and bilinear filtering returns the texels
        // unchanged.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const GLuint program = MakeRawCopyProgram(gl);
    // Four corners in strip order: the first three form one triangle and the last three the other,
    // together covering all of clip space.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // With a buffer bound, the null pointer means offset 0 into it. Stride 0 means packed vertices
    // of two floats, 8 bytes each.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glUseProgram(program);
    // A uniform is set on the program in use, so glUseProgram comes first. The value 0 is the
    // texture unit made active below.
    gl.glUniform1i(gl.glGetUniformLocation(program, "source"), 0);
    // Earlier work on the shared context may have left any of these states on. Blending, a scissor
    // or a colour mask would change what the quads write and cost, so each is set explicitly.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glActiveTexture(GL_TEXTURE0);
    for (auto _ : state)
    {
        for (int i = 0; i < 2; ++i)
        {
            // Pass 0 samples texture 0 into target 1 and pass 1 samples texture 1 into target 2,
            // so no pass reads the texture it is drawing into.
            gl.glBindFramebuffer(GL_FRAMEBUFFER, raw.targets[i + 1].framebuffer);
            gl.glBindTexture(GL_TEXTURE_2D, raw.targets[i].texture);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The program is still in use here, so GL keeps it until another replaces it. The destructor
    // of raw then deletes the targets and makes the device forget its cached state.
    gl.glDeleteProgram(program);
}

void RegisterImageFilterBenchmarkProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterImageFilterBenchmarkProgram});
    benchmark::RegisterBenchmark("RawTwoBlitsOnLlvmpipe", RawTwoBlitsOnLlvmpipe)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawTwoShadedQuadsOnLlvmpipe", RawTwoShadedQuadsOnLlvmpipe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FilterChainOnLlvmpipe", FilterChainOnLlvmpipe)->Unit(benchmark::kMillisecond);
    const int result = RunBenchmarksWithRatios(
        argc, argv, "Time relative to the baselines",
        {{"FilterChainOnLlvmpipe", "RawTwoBlitsOnLlvmpipe"}, {"FilterChainOnLlvmpipe", "RawTwoShadedQuadsOnLlvmpipe"}});
    // The result is held in a variable so that the device can be destroyed after the last
    // benchmark and before main returns.
    gDevice.reset();
    return result;
}
