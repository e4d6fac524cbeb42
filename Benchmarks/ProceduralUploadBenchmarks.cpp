// One update of the procedural-texture system uploading the results of 40
// materials, each a generated 256x256 RGBA output, to the null device, against
// the 40 raw device uploads of the same bytes. The posting of the results is
// not timed. A last table prints the update's time relative to the raw uploads.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Measures what the procedural-texture system adds on top of the device uploads it has to make.
// RawUploads sends one shared buffer to 40 device textures, while SystemUpdate posts 40 finished
// results and times the single Update that handles them. Both use the same side, byte count and
// fill, so their ratio compares equal amounts of data. main must start the environment first,
// because both benchmarks rely on the registered classes and the graphics device.
constexpr int kOutputs = 40;
constexpr int kSide = 256;
// 256 x 256 x 4 is 262,144 bytes per output, so 40 outputs make 10,485,760 bytes per iteration.
constexpr size_t kOutputBytes = size_t(kSide) * kSide * 4;

void RegisterProceduralBenchmarks()
{
    RegisterGraphics();
    RegisterShaders();
    SetObjectClassRegistrars<ProceduralMaterial, ProceduralTexture>();
}

void RawUploads(benchmark::State& state)
{
    std::vector<uint8_t> pixels(kOutputBytes, 0x5A);
    GfxDevice& device = GetGfxDevice();
    std::vector<GfxTextureID> textures;
    // The IDs are made once and reused, so later iterations upload again to the same textures.
    for (int i = 0; i < kOutputs; ++i)
        textures.push_back(device.CreateTextureID());
    for (auto _ : state)
    {
        for (GfxTextureID texture : textures)
            device.UploadTexture2D(texture, 2, pixels.data(), pixels.size(), kSide, kSide, kTexFormatRGBA32, 1, 0, 0);
        benchmark::ClobberMemory();
    }
    for (GfxTextureID texture : textures)
        device.DeleteTexture(texture);
}

void SystemUpdate(benchmark::State& state)
{
    CreateSubstanceSystem();
    SubstanceSystem& system = *GetSubstanceSystem();
    // Lets any work begun by creating the system finish before the first iteration.
    system.WaitForPendingWork();
    std::vector<ProceduralMaterial*> materials;
    std::vector<ProceduralTexture*> textures;
    for (int i = 0; i < kOutputs; ++i)
    {
        materials.push_back(NewTextureFromCode<ProceduralMaterial>(0, kMemBaseObject));
        textures.push_back(ProceduralTexture::Create(0, kMemBaseObject));
        textures.back()->GetOutput().format = 1;
        // Takes no argument, so the output's format has to be set before this call.
        textures.back()->UpdateTextureFormat();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kOutputs; ++i)
        {
            SubstanceCommand result;
            result.kind = kSubstanceCommandResult;
            // The result names its targets by instance ID, not by pointer. Material i is always
            // paired with texture i.
            result.materialID = materials[i]->GetInstanceID();
            result.textureID = textures[i]->GetInstanceID();
            result.generated.width = kSide;
            result.generated.height = kSide;
            result.generated.mipCount = 1;
            result.generated.byteCount = kOutputBytes;
            // A new buffer is needed for every result, since nothing here frees or reuses it after
            // posting. It comes from the system's own allocation function.
            result.generated.pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(kOutputBytes, 16));
            std::memset(result.generated.pixels, 0x5A, kOutputBytes);
            system.PostToMainThread(result, true);
        }
        state.ResumeTiming();
        system.Update(0);
        benchmark::ClobberMemory();
        // The wait keeps leftover work out of the next iteration but is not part of the measured
        // time. Timing is resumed before the loop goes round because PauseTiming expects a running
        // timer.
        state.PauseTiming();
        system.WaitForPendingWork();
        state.ResumeTiming();
    }
    // The system goes first, while the materials and textures that its commands name still exist.
    DestroySubstanceSystem();
    for (ProceduralMaterial* material : materials)
        DeleteObject(material);
    for (ProceduralTexture* texture : textures)
        DeleteObject(texture);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({.registerProgram = &RegisterProceduralBenchmarks});
    benchmark::RegisterBenchmark("RawUploads", RawUploads)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SystemUpdate", SystemUpdate)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"SystemUpdate", "RawUploads"}});
}
