#pragma once

#include "Platform/Metal/GpuKitCommands.h"
#include "Platform/Metal/GpuKitPipeline.h"
#include "Platform/Metal/GpuKitResources.h"

#include <atomic>
#include <cstddef>
#include <string>

// The GPU every kit object is made from. It checks what it is asked to make
// as the real one would and refuses with null what it could not make.
class GpuKitDevice final : public GpuKitObject
{
public:
    explicit GpuKitDevice(std::string name);

    const std::string& GetName() const { return m_Name; }

    GpuKitRef<GpuKitCommandQueue> NewCommandQueue();
    // Options are accepted as the real call takes them (0: shared memory,
    // the only kind there is). Null for length 0 or lengths beyond
    // kGpuKitMaxBufferLength.
    GpuKitRef<GpuKitBuffer> NewBuffer(size_t length, uint32_t options);
    GpuKitRef<GpuKitBuffer> NewBuffer(const void* bytes, size_t length, uint32_t options);
    // Null, after a report, for an invalid pixel format, sizes out of range,
    // more levels than the size has, a sample count other than 1, 2 or 4 or
    // one that does not match the type, a cube that is not square, or a
    // multisampled format no pass can render into.
    GpuKitRef<GpuKitTexture> NewTexture(const GpuKitTextureDescriptor& descriptor);
    GpuKitRef<GpuKitSamplerState> NewSamplerState(const GpuKitSamplerDescriptor& descriptor);
    // The library of the source. An empty source is an error without a
    // library; otherwise the outcome the test set decides (a library and no
    // error unless one was set). The error, when given a place, is set or
    // reset.
    GpuKitRef<GpuKitLibrary> NewLibraryWithSource(const char* source, GpuKitRef<GpuKitError>* error);
    void SetLibraryCompileOutcome(const GpuKitCompileOutcome& outcome) { m_CompileOutcome = outcome; }
    // Null, with the error, for a descriptor the real device would refuse:
    // no vertex function or functions of the wrong kind, attachment formats
    // that do not fit their place, a sample count other than 1, 2 or 4, an
    // attribute of an invalid format or read from a buffer without a
    // layout, a per-vertex layout of stride 0.
    GpuKitRef<GpuKitRenderPipelineState> NewRenderPipelineState(const GpuKitRenderPipelineDescriptor& descriptor,
                                                                GpuKitRef<GpuKitError>* error);
    GpuKitRef<GpuKitDepthStencilState> NewDepthStencilState(const GpuKitDepthStencilDescriptor& descriptor);

    // Live objects made from this device, for tests that check what is released.
    int GetLiveBufferCount() const { return m_LiveBuffers.load(); }
    int GetLiveTextureCount() const { return m_LiveTextures.load(); }
    int GetLiveSamplerStateCount() const { return m_LiveSamplerStates.load(); }
    int GetLivePipelineStateCount() const { return m_LivePipelineStates.load(); }

    // Kept up to date by the objects themselves.
    void CountBuffer(int delta) { m_LiveBuffers.fetch_add(delta); }
    void CountTexture(int delta) { m_LiveTextures.fetch_add(delta); }
    void CountSamplerState(int delta) { m_LiveSamplerStates.fetch_add(delta); }
    void CountPipelineState(int delta) { m_LivePipelineStates.fetch_add(delta); }

private:
    ~GpuKitDevice() override = default;

    std::string m_Name;
    std::atomic<int> m_LiveBuffers{0};
    std::atomic<int> m_LiveTextures{0};
    std::atomic<int> m_LiveSamplerStates{0};
    std::atomic<int> m_LivePipelineStates{0};
    GpuKitCompileOutcome m_CompileOutcome;
};

constexpr size_t kGpuKitMaxBufferLength = size_t(256) << 20;
constexpr uint32_t kGpuKitMaxTextureSize = 16384;
constexpr uint32_t kGpuKitMax3DTextureSize = 2048;
constexpr uint64_t kGpuKitMaxTextureBytes = uint64_t(1) << 30;

// The system's GPU: a new device each call, all of one name.
GpuKitRef<GpuKitDevice> GpuKitCreateSystemDefaultDevice();

// A class of the framework by which descriptors are made.
class GpuKitClass
{
public:
    using Factory = GpuKitObject* (*)();
    constexpr GpuKitClass(const char* name, Factory factory) : m_Name(name), m_Factory(factory) {}

    const char* GetName() const { return m_Name; }
    GpuKitRef<GpuKitObject> NewObject() const { return GpuKitRef<GpuKitObject>::Adopt(m_Factory()); }

private:
    const char* m_Name;
    Factory m_Factory;
};

// The framework as the host loads it: its classes are found by name.
class GpuKitBundle
{
public:
    // Null for a name the framework has no class of.
    const GpuKitClass* ClassNamed(const char* name) const;
    // Loading makes the framework's functions reachable by name
    // (GpuKitLookUpCreateSystemDefaultDevice); unloading takes them away.
    // Load answers whether the framework is loaded afterwards.
    bool Load() const;
    void Unload() const;
    bool IsLoaded() const;
};

// The framework bundle of the process.
const GpuKitBundle& GpuKitLoadFrameworkBundle();

// Where the system keeps the framework.
inline constexpr const char* kGpuKitFrameworkPath = "/System/Library/Frameworks/Metal.framework";
// The bundle the system has at the path: the framework's at
// kGpuKitFrameworkPath while the system offers it, else null. This machine
// has no such framework, so by default there is none.
const GpuKitBundle* GpuKitBundleWithPath(const char* path);
// The backend's side: whether the system has the framework, and whether the
// framework finds a GPU (its default-device function answers null without).
void GpuKitSetFrameworkOffered(bool offered, bool hasDevice = true);

// The framework's "MTLCreateSystemDefaultDevice" as the process's dynamic
// look-up finds it: only while the framework's bundle is loaded, else null.
using GpuKitCreateSystemDefaultDeviceFunction = GpuKitRef<GpuKitDevice> (*)();
GpuKitCreateSystemDefaultDeviceFunction GpuKitLookUpCreateSystemDefaultDevice();

// A new object of the class when it is one of T; null for a null class or
// another kind.
template<class T>
GpuKitRef<T> GpuKitNew(const GpuKitClass* objectClass)
{
    if (objectClass == nullptr)
        return nullptr;
    GpuKitRef<GpuKitObject> object = objectClass->NewObject();
    return GpuKitRef<T>(dynamic_cast<T*>(object.Get()));
}
