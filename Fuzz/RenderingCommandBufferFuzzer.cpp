// Replays arbitrary bytes as a rendering command buffer's stream on the null
// device in recording mode, with render textures available and a temporary
// pool: every command's fields, draws' property blocks, target identifiers
// and temporaries come from the input. Each run has a property sheet of its
// own, and what it took goes back to the pool and is destroyed.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
NullGfxDevice* gDevice = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    gDevice = new NullGfxDevice();
    gDevice->SetRecording(true);
    SetGfxDevice(gDevice);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.npotRT = 2;
    caps.maxTextureSize = 256;
    caps.maxRenderTextureSize = 256;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    CreateRenderBufferManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* storage = AllocateWithLabel(sizeof(Lumacode::PropertySheet), alignof(Lumacode::PropertySheet), kMemShader);
    Lumacode::GlobalShaderState state{ShaderKeywordSet(), new (storage) Lumacode::PropertySheet(kMemShader)};

    auto* buffer = new RenderingCommandBuffer();
    buffer->m_Name = "Fuzzed";
    buffer->m_Commands.resize(size);
    if (size != 0)
        std::memcpy(buffer->m_Commands.data(), data, size);
    buffer->Execute(state);
    buffer->ReleaseTemporaryRenderTextures();
    buffer->Release();

    ClearActiveRenderTextures();
    GetRenderBufferManager()->Cleanup();
    gDevice->ClearRecordedCalls();
    state.sheet->Release(kMemShader);
    return 0;
}
