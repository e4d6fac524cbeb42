// One draw per sprite on the Metal device: 100 sprite renderers of the
// default sprite shader's material, each drawn on its own (pass set once a
// frame, world matrix, property block, draw), into a frame on the GPU kit
// that is committed after each iteration. The baseline draws the same frame
// on the null device, whose dynamic buffer really hands out chunks: the ratio
// is what the Metal device adds to a sprite draw.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/FakeMetalHost.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Times a frame of separate sprite draws on two devices and reports the cost per sprite. Both
// benchmarks install their device first, then build the Sprites fixture, whose Draw sets the
// material's pass and then renders the sprites one by one. A frame lambda wraps that in the
// device's begin, clear and end calls; it runs untimed to set up buffers, then once per timed
// iteration. The last frame's draw-call counter is checked against the sprite count. Teardown runs
// in reverse, so the fixture goes while its device is still installed.
constexpr int kSprites = 100;
constexpr int kScreen = 64;

// The cast is unchecked, so T has to be the class that T::kClassID stands for. Objects made here
// are released with DeleteObject, as ~Sprites does.
template<class T>
T* NewObject()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

std::string ReadSpriteShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The sprites' renderers and what they use, made on the installed device.
class Sprites
{
public:
    Sprites()
    {
        m_Texture = NewObject<Texture2D>();
        m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1);
        // Sixteen texels cover the 4 by 4 texture exactly.
        std::array<ColorRGBA32, 16> texels;
        texels.fill(ColorRGBA32(200, 100, 50, 255));
        m_Texture->SetPixels32(0, texels.data(), int(texels.size()));
        m_Texture->UpdateImageData();
        m_Shader = NewObject<Shader>();
        m_Shader->Reset();
        m_Shader->SetScript(ReadSpriteShaderText());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_Sprite = NewObject<Sprite>();
        m_Sprite->SetRect(Rectf(0, 0, 4, 4));
        SpriteRenderData& rd = m_Sprite->GetWritableRenderData();
        rd.texture = m_Texture;
        rd.textureRect = Rectf(0, 0, 4, 4);
        for (const Vector2f corner :
             {Vector2f(-0.5f, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(-0.5f, 0.5f), Vector2f(0.5f, 0.5f)})
            rd.vertices.push_back(SpriteVertex{Vector3f(corner.x, corner.y, 0), Vector2f(corner.x + 0.5f, corner.y)});
        // Corners 0 to 3 are bottom left, bottom right, top left and top right. Triangles 0-2-1
        // and 1-2-3 share the diagonal from 1 to 2 and both wind clockwise with y up; reversing
        // just one would make them face opposite ways.
        for (uint16_t index : {0, 2, 1, 1, 2, 3})
            rd.indices.push_back(index);
        rd.textureChanged = false;
        for (int i = 0; i < kSprites; ++i)
        {
            SpriteRenderer* renderer = NewObject<SpriteRenderer>();
            renderer->Reset();
            renderer->SetSprite(m_Sprite);
            // The slot has to exist before a material is put at index 0.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(m_Material->GetInstanceID(), 0);
            // Green climbs from 0 to 0.99, so no two sprites share a colour.
            renderer->SetColor(ColorRGBAf(1, float(i) / kSprites, 0.5f, 1));
            m_Renderers.push_back(renderer);
            Matrix4x4f world;
            // Ten columns by ten rows, 0.2 apart and centred on the origin. The integer division
            // picks the row: sprite 37 is in column 7, row 3 and lands at (0.5, -0.3).
            world.SetTranslate(Vector3f(float(i % 10) * 0.2f - 0.9f, float(i / 10) * 0.2f - 0.9f, 0));
            m_Worlds.push_back(world);
        }
    }

    // Users go before what they use: the renderers first, then the sprite, the material, its
    // shader and the texture.
    ~Sprites()
    {
        for (SpriteRenderer* renderer : m_Renderers)
            DeleteObject(renderer);
        for (Object* object : std::initializer_list<Object*>{m_Sprite, m_Material, m_Shader, m_Texture})
            DeleteObject(object);
    }

    // False when the pass gives no channels.
    bool Draw(GfxDevice& device)
    {
        // A null result ends the frame before any sprite is drawn, and the timed loops turn it
        // into an error.
        const VertexChannelBindings* channels = m_Material->SetPass(0, *Lumacode::GetGlobalShaderState(), 0);
        if (channels == nullptr)
            return false;
        for (int i = 0; i < kSprites; ++i)
        {
            // Render is given no transform, so the matrix must be on the device before the call.
            device.SetWorldMatrix(m_Worlds[size_t(i)]);
            m_Renderers[size_t(i)]->Render(0, *channels);
        }
        return true;
    }

private:
    Texture2D* m_Texture = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Sprite* m_Sprite = nullptr;
    std::vector<SpriteRenderer*> m_Renderers;
    std::vector<Matrix4x4f> m_Worlds;
};

void SetSpriteCounters(benchmark::State& state)
{
    // The rate flag divides the sprite count by the measured time and the invert flag flips that
    // into seconds per sprite: 1,000 iterations are 100,000 sprites, so 0.05 s in total gives 500
    // ns each.
    state.counters["time/sprite"] = benchmark::Counter(double(state.iterations()) * kSprites,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class ChunkingNullDevice final : public NullGfxDevice
{
public:
    // The buffer is bound to this same device, so what it does with its chunks stays on the null
    // device. The sizes passed are 1,048,576 and 65,536.
    DynamicVBO* CreateDynamicVBO() override
    {
        return new GenericDynamicVBO(*this, GenericDynamicVBO::kUsageSubAllocate, 1u << 20, 1u << 16);
    }
};

const float kBackground[4] = {0, 0, 0, 1};

void SpriteDrawsOnNullDevice(benchmark::State& state)
{
    ChunkingNullDevice device;
    // The fixture's objects are made on the installed device, so this comes before Sprites. The
    // inner scope destroys them before the device is uninstalled.
    SetGfxDevice(&device);
    {
        Sprites sprites;
        const auto frame = [&] {
            // Resetting at the start leaves the counters holding one frame's draws, which the
            // check after the loop relies on.
            device.ResetFrameStats();
            device.BeginFrame();
            device.Clear(kGfxClearAll, kBackground, 1, 0);
            const bool drawn = sprites.Draw(device);
            device.EndFrame();
            device.GetDynamicVBO().EndFrame();
            return drawn;
        };
        // The first frame makes the dynamic buffers.
        frame();
        for (auto _ : state)
        {
            if (!frame())
            {
                state.SkipWithError("the sprite shader gives no pass");
                // SkipWithError does not leave the loop by itself.
                break;
            }
        }
        if (device.GetFrameStats().counters.drawCalls != kSprites)
            state.SkipWithError("a frame did not draw every sprite");
    }
    // The device lives on this function's stack, so the global pointer must not outlast it.
    SetGfxDevice(nullptr);
    SetSpriteCounters(state);
}

void SpriteDrawsOnMetalDevice(benchmark::State& state)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // FillCapsMetal overwrites the global caps. This copy is put back at the end, so a benchmark
    // that runs later finds the caps as they were.
    const GraphicsCaps saved = caps;
    FakeMetalHost host;
    FillCapsMetal(caps, *host.device, 1024);
    RenderSurfaceMetal* color = InitRenderSurfaceMetal(nullptr, true, 2, 0, {kScreen, kScreen, 1, 1, 1}, 0);
    RenderSurfaceMetal* depth = InitRenderSurfaceMetal(nullptr, false, 2, 0, {kScreen, kScreen, 1, 1, 1}, 0);
    GpuKitTextureDescriptor descriptor;
    descriptor.width = descriptor.height = kScreen;
    descriptor.pixelFormat = kGpuKitPixelBGRA8Unorm;
    color->texture = host.device->NewTexture(descriptor);
    // Only the format changes; the depth texture keeps the colour texture's 64 by 64 size.
    descriptor.pixelFormat = kGpuKitPixelDepth32Float;
    depth->texture = host.device->NewTexture(descriptor);
    host.displayColor = color;
    host.displayDepth = depth;
    {
        // The device is built on the host's device and draws into the two surfaces, so its scope
        // ends before the surfaces are freed and the host is destroyed.
        GfxDeviceMetal device(*host.device);
        SetGfxDevice(&device);
        {
            Sprites sprites;
            const auto frame = [&] {
                // The frame's colour and depth targets are handed over before the device begins
                // its frame.
                StartFrameMetal(color, depth);
                device.ResetFrameStats();
                device.BeginFrame();
                device.Clear(kGfxClearAll, kBackground, 1, 0);
                const bool drawn = sprites.Draw(device);
                device.EndFrame();
                device.PresentFrame();
                device.GetDynamicVBO().EndFrame();
                // The command buffer is taken after the present and the dynamic buffer's end of
                // frame. The commit is inside the timed iteration, so its cost counts.
                TakeFrameCommandBufferMetal()->Commit();
                return drawn;
            };
            // The first frames make the dynamic buffers and the constant
            // buffers of the ring.
            for (int i = 0; i < ConstBufferRingMetal::kBufferCount; ++i)
                frame();
            for (auto _ : state)
            {
                if (!frame())
                {
                    state.SkipWithError("the sprite shader gives no pass");
                    break;
                }
            }
            // The counters still hold the last frame, which must show 100 draws.
            if (device.GetFrameStats().counters.drawCalls != kSprites)
                state.SkipWithError("a frame did not draw every sprite");
        }
        SetGfxDevice(nullptr);
    }
    FreeRenderSurfaceMetal(color);
    FreeRenderSurfaceMetal(depth);
    caps = saved;
    SetSpriteCounters(state);
}

void RegisterSpriteDrawBenchmarkProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterSpriteDrawBenchmarkProgram});
    benchmark::RegisterBenchmark("SpriteDrawsOnNullDevice", SpriteDrawsOnNullDevice)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SpriteDrawsOnMetalDevice", SpriteDrawsOnMetalDevice)->Unit(benchmark::kMicrosecond);
    // The pair gives the measured benchmark first and its baseline second, by the names registered
    // above, so a rename has to be made in both places.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"SpriteDrawsOnMetalDevice", "SpriteDrawsOnNullDevice"}});
}
