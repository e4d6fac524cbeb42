/*
 * Provides the fixture for tests of the threaded graphics client and the real device that stands
 * behind it. ThreadedClientTest registers the factories, creates a client through normal device
 * creation and installs it, so calls travel from the test through the client and the worker to
 * RecordingRealDevice. That device notes each overridden call under a mutex, and many of the
 * overrides then hand the call on to NullGfxDevice. A test calls the client, then CatchUp, then
 * reads the results through Real().
 */
#pragma once

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceThreadedRegistration.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The real device behind the tests' clients: the null device, whose dynamic
// buffer hands out real chunks, listing what reaches it and on which thread.
// Calls arrive on the worker's thread; tests read the list after a
// synchronous call has made the worker catch up.
class RecordingRealDevice : public NullGfxDevice
{
public:
    // The object is kept for comparing addresses and must not be dereferenced: after
    // DestroyGpuProgram it points to a deleted program.
    struct Event
    {
        std::string operation;
        const void* object;
        bool onMainThread;
    };

    // The smallest program that can be created. It has to come from new if it is going to be
    // destroyed through the device.
    class Program final : public GpuProgram
    {
    public:
        void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
    };

    // Returns a copy made under the lock, so callers can walk the list while the worker goes on
    // adding to it.
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    // Compares the whole text. An operation logged with arguments isn't found by its bare name:
    // after "GetNativeResourceHandle 42", counting "GetNativeResourceHandle" gives 0.
    int Count(const std::string& operation) const
    {
        const std::vector<Event> events = Events();
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const Event& event) { return event.operation == operation; }));
    }
    // The position of the first event of the operation, or -1.
    int IndexOf(const std::string& operation) const
    {
        // Searches one snapshot. Events are only ever appended, so the index also fits a later
        // call of Events().
        const std::vector<Event> events = Events();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].operation == operation)
                return int(i);
        return -1;
    }

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Log("CreateBlendState", nullptr);
        return NullGfxDevice::CreateBlendState(state);
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        Log("CreateDepthState", nullptr);
        return NullGfxDevice::CreateDepthState(state);
    }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const[kShaderTypeCount],
                              const Lumacode::PropertySheet*) override
    {
        // Keeps just the vertex stage's program and ends here, without reaching NullGfxDevice.
        Log("SetShaders", programs[kShaderVertex]);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // Logged before the deletion, which makes this device the last owner of the program.
        Log("DestroyGpuProgram", program);
        delete program;
    }
    // This and ReleaseContext are listed and nothing more.
    void MakeContextCurrent() override { Log("MakeContextCurrent", nullptr); }
    void ReleaseContext() override { Log("ReleaseContext", nullptr); }
    // The index count (or without indices, the vertex count) of the last draw.
    uint32_t LastDrawCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_LastDrawCount;
    }
    // The ranges of the last draw, as the real device got them.
    std::vector<DrawBuffersRange> LastDrawRanges() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_LastDrawRanges;
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // Log takes the mutex itself and the mutex isn't recursive, so this call has to stay
        // outside the locked block below.
        Log("DrawBuffers", indexBuffer);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Looks at the first range alone, so a draw of several ranges is judged by
            // LastDrawRanges instead.
            m_LastDrawCount = rangeCount > 0 ? (indexBuffer ? ranges[0].indexCount : ranges[0].vertexCount) : 0;
            // The maximum keeps a negative count from forming a backward range; the list then
            // becomes empty.
            m_LastDrawRanges.assign(ranges, ranges + std::max(rangeCount, 0));
        }
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        Log("SetRenderTargets", setup.color[0]);
        NullGfxDevice::SetRenderTargets(setup);
    }
    void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        Log("UploadTexture2D", nullptr);
        NullGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                       colorSpace);
    }
    // The real dynamic buffer maps vertex space for every chunk it is sent.
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        Log("BeginVertexBufferWrite", buffer);
        return NullGfxDevice::BeginVertexBufferWrite(buffer, offset, size);
    }
    void EndFrame() override
    {
        Log("EndFrame", nullptr);
        NullGfxDevice::EndFrame();
    }
    void PresentFrame() override
    {
        Log("PresentFrame", nullptr);
        NullGfxDevice::PresentFrame();
    }
    void SetInvertProjectionMatrix(bool enable) override
    {
        Log("SetInvertProjectionMatrix", nullptr);
        NullGfxDevice::SetInvertProjectionMatrix(enable);
    }
    void SetViewport(const RectInt& rect) override
    {
        Log("SetViewport", nullptr);
        NullGfxDevice::SetViewport(rect);
    }
    // The operations below log their arguments in the operation's text.
    void SetTextureUploadData(int a, int b, int c, int d, const void* data, size_t dataSize, int last) override
    {
        std::string text = "SetTextureUploadData " + Join({a, b, c, d, int(dataSize), last});
        // Takes dataSize bytes, since the data carries no terminating zero.
        if (data != nullptr)
            text += " data " + std::string(static_cast<const char*>(data), dataSize);
        Log(text, data);
    }
    void PresentToScreen(const GfxPresentRecord* record) override
    {
        // Lists the first and the ninth value, enough to notice a record that arrives shifted or
        // cut off.
        Log(record != nullptr ? "PresentToScreen " + Join({record->values[0], record->values[8]}) : "PresentToScreen",
            record);
    }
    void* GetNativeResourceHandle(int resource) override
    {
        Log("GetNativeResourceHandle " + std::to_string(resource), nullptr);
        return nullptr;
    }
    bool HandleInvalidState() override
    {
        Log("HandleInvalidState", nullptr);
        // A fixed answer: a test that starts its variable as true can see that the answer was
        // delivered.
        return false;
    }
    void SetComputeResources(const ComputeShaderResources& resources) override
    {
        // Lists textures, then read buffers, then random writes, whatever order they travelled in.
        std::string text = "SetComputeResources";
        for (const ComputeTextureBinding& t : resources.textures)
            text += " texture " + Join({int(t.texture), t.unit, t.dimension, t.samplerKind});
        for (const ComputeBufferBinding& b : resources.readBuffers)
            text += " read " + Join({int(b.buffer), b.binding, b.counter.slot, b.counter.offset, b.counter.reset});
        // Here the binding comes before the ID, the other way round from the read buffers: "write
        // 4 13" is binding 4 and ID 13.
        for (const ComputeRandomWrite& w : resources.randomWrites)
            text += " write " + Join({w.binding, int(w.id), w.counter.slot, w.counter.offset, w.counter.reset});
        Log(text, nullptr);
    }
    DynamicVBO* CreateDynamicVBO() override
    {
        // Built on this device, so the buffer's own calls come back through the overrides above
        // and are listed, BeginVertexBufferWrite among them.
        return new GenericDynamicVBO(*this, GenericDynamicVBO::kUsageSubAllocate, 1u << 12, 1u << 10);
    }

private:
    static std::string Join(std::initializer_list<int> values)
    {
        // Puts a space before each value but the first, so {11, 19} becomes "11 19".
        std::string text;
        for (int value : values)
            text += (text.empty() ? "" : " ") + std::to_string(value);
        return text;
    }
    void Log(const std::string& operation, const void* object)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The thread is determined here, inside the call, and so tells who performed the
        // operation, the worker or the test.
        m_Events.push_back({operation, object, IsMainThread()});
    }

    // Guards the three fields below, which the worker's thread writes and the test reads. Mutable,
    // so that the const readers can lock it.
    mutable std::mutex m_Mutex;
    std::vector<Event> m_Events;
    uint32_t m_LastDrawCount = 0;
    std::vector<DrawBuffersRange> m_LastDrawRanges;
};

// A client made by device creation with the flags, in front of a
// RecordingRealDevice, installed as the device for the test.
class ThreadedClientTest : public testing::Test
{
protected:
    void SetUp() override { MakeClient(kGfxCreateThreaded); }
    void TearDown() override
    {
        // The client is uninstalled before it is destroyed, so the global device never points to a
        // deleted one. The factories and the threading mode are global too and are reset for the
        // next test.
        SetGfxDevice(nullptr);
        client.reset();
        SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxDeviceClientFactory(nullptr);
        SetGfxThreadingMode(0);
    }

    static GfxDevice* MakeRecordingRealDevice(GfxRendererType) { return new RecordingRealDevice; }

    // May be called again within a test to replace the client, for instance with one whose real
    // device behaves differently. That device must still be a RecordingRealDevice, because Real()
    // casts to it.
    void MakeClient(int flags, GfxDeviceBackEndFactory makeRealDevice = &MakeRecordingRealDevice)
    {
        SetGfxDevice(nullptr);
        client.reset();
        // Both factories have to be in place before the creation below, which uses them to make
        // the real device and the client.
        SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, makeRealDevice);
        RegisterGfxDeviceThreaded();
        // The cast relies on flags that ask for a client; creation can also do without one, and
        // the result would then be of another type.
        client.reset(static_cast<GfxDeviceClient*>(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, flags)));
        ASSERT_NE(client, nullptr);
        SetGfxDevice(client.get());
    }
    RecordingRealDevice& Real() { return static_cast<RecordingRealDevice&>(client->GetRealDevice()); }
    // Returns once the worker has performed everything sent before.
    void CatchUp() { client->FinishAndWaitForGPU(); }

    // Owns the client, while SetGfxDevice is given a plain pointer to it.
    std::unique_ptr<GfxDeviceClient> client;
};
