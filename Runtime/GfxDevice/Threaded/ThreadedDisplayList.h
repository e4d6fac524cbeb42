#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <memory>
#include <vector>

class BuiltinShaderParamValues;
class GfxDeviceClient;
class GfxDisplayList;
namespace Lumacode
{
class PropertySheet;
}

// The bytes of one value of each patch kind.
constexpr size_t kDisplayListPatchValueSize[kPatchKindCount] = {4, 16, 64, 4, 4};

// What the client keeps for the stream it writes: the main ring, or the
// growable stream a display list is recorded into.
struct ThreadedRecordingContext
{
    ThreadedRecordingContext();
    ~ThreadedRecordingContext();
    ThreadedRecordingContext(const ThreadedRecordingContext&) = delete;
    ThreadedRecordingContext& operator=(const ThreadedRecordingContext&) = delete;

    // Ready for the next recording: flags cleared, stream rewound, patch
    // lists emptied (their memory kept).
    void Reset();

    std::unique_ptr<CommandStreamBuffer> stream;
    PatchRecord patches;
    // Something was recorded that a replay cannot repeat.
    bool invalid = false;
    // SetShadersMainThread ran in this context.
    bool hasShaderState = false;
    bool shaderStageActive[kShaderTypeCount] = {};
    int32_t stencilRefBits = 0;
    // The lists called while recording: the recorded list keeps a reference
    // to each, since every play of it plays them.
    std::vector<GfxDisplayList*> calledLists;
};

// The recorded bytes of a display list and where each play writes the
// current values into them.
struct DisplayListData
{
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    PatchRecord patches;

    // The current value of every patch, kind by kind (floats, vectors,
    // matrices, textures, integers), packed at the stream's write position.
    void WritePatchValues(CommandStreamBuffer& stream, const Lumacode::PropertySheet* params) const;
    // The values WritePatchValues wrote, stored into the recorded bytes.
    void ReadPatchValues(CommandStreamBuffer& stream);
    // The current values straight into the recorded bytes.
    void PatchInPlace(const Lumacode::PropertySheet* params);
};

// A recorded run of device commands that plays again and again. It is shared
// between the client, which adds a reference for every play it sends, and
// the worker, which drops it when the play ends; the last reference destroys
// it on whichever thread drops it.
class GfxDisplayList : public ThreadSharedObject
{
public:
    // Plays the list with the current values of its patches: properties from
    // params, built-ins from the installed device.
    virtual void Call(const Lumacode::PropertySheet* params) = 0;
    // Drops a reference (a play's, or the caller's).
    void Release() { ThreadSharedObject::Release(kMemGfxThread); }
};

class ThreadedDisplayList final : public GfxDisplayList
{
public:
    // Made with one reference, for the caller of the end of recording; takes
    // over the references the context holds to the lists it called.
    static ThreadedDisplayList* Create(const void* bytes, size_t size, ThreadedRecordingContext& context);

    // On the installed device, which must be the threaded client.
    void Call(const Lumacode::PropertySheet* params) override;
    // Sends the play to the client's stream when it sends commands, else
    // plays the list at once on this thread.
    void PlayOn(GfxDeviceClient& client, const Lumacode::PropertySheet* params);

    DisplayListData& GetData() { return m_Data; }
    const DisplayListData& GetData() const { return m_Data; }

private:
    ThreadedDisplayList(const void* bytes, size_t size, ThreadedRecordingContext& context);
    ~ThreadedDisplayList() override;

    DisplayListData m_Data;
    std::vector<GfxDisplayList*> m_CalledLists;
    bool m_HasShaderState = false;
    bool m_ShaderStageActive[kShaderTypeCount] = {};
    int32_t m_StencilRefBits = 0;
};

// The current value of one patch into the destination (the patch kind's size).
void ResolvePatchScalar(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const Lumacode::PropertySheet* params);
void ResolvePatchVector(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const Lumacode::PropertySheet* params);
void ResolvePatchMatrix(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const Lumacode::PropertySheet* params);
void ResolvePatchTexture(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                         const Lumacode::PropertySheet* params);
void ResolvePatchBuffer(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const Lumacode::PropertySheet* params);
