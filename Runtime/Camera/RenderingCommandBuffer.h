#pragma once

// A recorded list of rendering commands that a camera replays at fixed
// points of its render, and the per-camera lists of those buffers. Nothing in
// the engine records buffers: a recorder writes the command stream below.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <cstdint>

class Camera;
class RenderTexture;

namespace Lumacode
{
struct GlobalShaderState;
}

// The points of a camera's render at which its command buffers run; each is
// an index into the camera's lists.
enum CameraRenderEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventCount = 23,
};

// Targets a command can name instead of a texture.
enum BuiltinTargetType
{
    kBuiltinTargetNone = 0,
    // The render texture active on the device; null is the back buffer.
    kBuiltinTargetCurrentActive = 1,
    // The current camera's current target texture; null is the back buffer.
    kBuiltinTargetCameraTarget = 2,
    // 3 to 14: the current camera's render-loop temporary texture slots.
    kBuiltinTargetLastSlot = 14,
};

class RenderingCommandBuffer
{
public:
    // Command ids of the stream. Each command starts 4-byte aligned with its
    // id; its fields follow at the byte offsets the recorder uses (see the
    // .cpp for the layout of each).
    enum Command : int32_t
    {
        kDrawRenderer = 0,
        kDrawMesh = 1,
        kDrawProcedural = 2,
        kDrawProceduralIndirect = 3,
        kSetRenderTarget = 4,
        kSetRenderTargetMultiple = 5,
        kBlit = 6,
        kClearTarget = 7,
        kAcquireTemporaryTexture = 8,
        kFreeTemporaryTexture = 9,
        kSetGlobalScalar = 10,
        kSetGlobalFloat4 = 11,
        kSetGlobalFloat4x4 = 12,
        kSetGlobalTexture = 13,
        kPluginCallback = 14,
    };
    // The callback of a PluginCallback command.
    typedef void (*PluginEventCallback)(int eventID);

    struct TemporaryTexture
    {
        FastPropertyName name;
        // Owned by the temporary pool.
        RenderTexture* texture = nullptr;
    };

    RenderingCommandBuffer() = default;
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    // Shared by the lists that hold it; made with one reference.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference and deletes the buffer at zero.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Replays the stream. Untrusted bytes: a command (or a draw's property
    // block) that runs past the end ends the walk like an unknown id.
    void Execute(Lumacode::GlobalShaderState& passContext);

    // Hands every temporary texture back to the pool, in the order they were
    // taken, and empties the list (freeing its storage when it owns it). A
    // buffer that holds none is left untouched.
    void ReleaseTemporaryRenderTextures();

    // PluginCallback commands carry a function pointer, which the stream
    // cannot prove valid: only callbacks registered here are called.
    static void RegisterPluginCallback(PluginEventCallback callback);
    static void UnregisterPluginCallback(PluginEventCallback callback);

    dynamic_array<uint8_t> m_Commands{kMemRenderer};
    dynamic_array<TemporaryTexture> m_TemporaryRenderTextures{kMemRenderer};
    EngineString m_Name;

private:
    ~RenderingCommandBuffer() = default;

    std::atomic<int32_t> m_RefCount{1};
};

// A camera's or light's buffers per event.
class CommandBufferLists
{
public:
    CommandBufferLists() = default;
    ~CommandBufferLists() { ReleaseCommandBuffers(); }
    CommandBufferLists(const CommandBufferLists&) = delete;
    CommandBufferLists& operator=(const CommandBufferLists&) = delete;

    // Takes a reference.
    void Add(CameraRenderEvent event, RenderingCommandBuffer& buffer);
    // Every buffer of the event in list order.
    void Run(CameraRenderEvent event, Lumacode::GlobalShaderState& passContext);
    // Temporaries of every buffer of every list back to the pool (after each render).
    void ReleaseCommandBufferTemporaries();
    // Drops every reference and empties the lists.
    void ReleaseCommandBuffers();
    const dynamic_array<RenderingCommandBuffer*>& Get(CameraRenderEvent event) const { return m_Lists[event]; }

private:
    dynamic_array<RenderingCommandBuffer*> m_Lists[kCameraEventCount];
};
