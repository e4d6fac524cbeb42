/*
 * Plays recorded command lists again with fresh shader values. A recording context gathers bytes,
 * patches and references to called lists; Create turns these into a ThreadedDisplayList. PlayOn
 * then takes one of two ways: it writes the list's pointer and packed patch values into the
 * client's stream, from which ReadPatchValues stores them into the recorded bytes, or it patches
 * those bytes directly and has the worker play them at once. Both ways resolve values through the
 * same table of functions, one per patch kind. The stream carries no patch counts, so writer and
 * reader must walk the same patch lists in the same order.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

using Lumacode::PropertySheet;

namespace
{
using PatchResolver = void (*)(const PatchEntry&, void*, const BuiltinShaderParamValues&, const PropertySheet*);
// Indexed by patch kind, like kDisplayListPatchValueSize. The two tables must agree: a resolver
// copies its own type's size, while the write position advances by the size in the other table.
constexpr PatchResolver kPatchResolvers[kPatchKindCount] = {ResolvePatchScalar, ResolvePatchVector, ResolvePatchMatrix,
                                                            ResolvePatchTexture, ResolvePatchBuffer};

// The built-in slot a patch names, or -1 for a property of the sheets.
int BuiltinSlot(const PatchEntry& patch)
{
    const uint32_t name = uint32_t(patch.nameID);
    // The uninitialised name is tested first, so it counts as a sheet property whatever bits it
    // has.
    if (patch.nameID == FastPropertyName::kNotInitialized || (name & FastPropertyName::kBuiltinFlagMask) == 0)
        return -1;
    // The slot is not checked against a range here; each resolver compares it with the count for
    // its own kind.
    return int(name & ~FastPropertyName::kBuiltinFlagMask);
}

// The value offset of the patch's property in the sheet: the recorded one
// while it still lies in the sheet's values, else the property found by name;
// -1 when there is none.
template<class Find>
int SheetOffset(const PatchEntry& patch, const PropertySheet* params, size_t valueSize, Find find)
{
    if (params == nullptr)
        return -1;
    // The whole value must fit: in a 64-byte value buffer a 16-byte vector at offset 48 is
    // accepted (48 + 16 = 64), while one at 52 gives -1. The search by name is reached only when
    // the recorded index is negative.
    if (patch.sourceIndex >= 0)
        return size_t(patch.sourceIndex) + valueSize <= params->GetValueBufferSize() ? patch.sourceIndex : -1;
    return find(*params, FastPropertyName{patch.nameID});
}

// Looked up anew for each play, so the built-ins are those of the device installed at that moment.
BuiltinShaderParamValues& CurrentBuiltins()
{
    return GetGfxDevice().GetBuiltinParamValues();
}
} // namespace

// Falls back to 0 when the slot is out of range, there is no sheet, or the property is not found.
// A scalar built-in is the x component of a built-in vector.
void ResolvePatchScalar(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const PropertySheet* params)
{
    float value = 0.0f;
    const int slot = BuiltinSlot(patch);
    if (slot >= 0)
        value = slot < kBuiltinVectorCount ? builtins.GetVectorParam(slot).x : 0.0f;
    else
    {
        const auto find = [](const PropertySheet& sheet, FastPropertyName name) { return sheet.FindFloat(name); };
        const int offset = SheetOffset(patch, params, sizeof(float), find);
        if (offset >= 0)
            value = params->GetFloat(offset);
    }
    // Copied as bytes because the destination is a raw position in a stream or recording, which
    // memcpy may write at any alignment.
    std::memcpy(destination, &value, sizeof(value));
}

// Same choice of source as for scalars, with all four components; an unresolved patch writes
// zeros, so no stale value from an earlier play remains.
void ResolvePatchVector(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const PropertySheet* params)
{
    Vector4f value(0, 0, 0, 0);
    const int slot = BuiltinSlot(patch);
    if (slot >= 0)
    {
        if (slot < kBuiltinVectorCount)
        {
            const BuiltinVector& builtin = builtins.GetVectorParam(slot);
            value = Vector4f(builtin.x, builtin.y, builtin.z, builtin.w);
        }
    }
    else
    {
        const auto find = [](const PropertySheet& sheet, FastPropertyName name) { return sheet.FindVector(name); };
        const int offset = SheetOffset(patch, params, sizeof(Vector4f), find);
        if (offset >= 0)
            value = params->GetVector(offset);
    }
    std::memcpy(destination, &value, sizeof(value));
}

void ResolvePatchMatrix(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const PropertySheet* params)
{
    Matrix4x4f value;
    // An unresolved matrix becomes the identity, not zeros as with the other kinds.
    value.SetIdentity();
    const int slot = BuiltinSlot(patch);
    if (slot >= 0)
    {
        if (slot < kBuiltinMatrixCount)
            value = builtins.GetMatrixParam(slot);
    }
    else
    {
        const auto find = [](const PropertySheet& sheet, FastPropertyName name) { return sheet.FindMatrix(name); };
        const int offset = SheetOffset(patch, params, sizeof(value.m_Data), find);
        if (offset >= 0)
            params->GetMatrix(offset, value.m_Data);
    }
    std::memcpy(destination, value.m_Data, sizeof(value.m_Data));
}

void ResolvePatchTexture(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues& builtins,
                         const PropertySheet* params)
{
    // A texture that was missing when recorded is never looked up by name.
    uint32_t texture = 0;
    const int slot = BuiltinSlot(patch);
    // Without a sheet or a recorded offset the texture stays 0, and that 0 is still written.
    if (slot >= 0)
        texture = slot < kBuiltinTextureCount ? uint32_t(builtins.GetTextureParam(slot).textureID) : 0;
    else if (params != nullptr && patch.sourceIndex >= 0)
    {
        // A texture's value holds its entry: read it only at an offset the
        // sheet gives a texture.
        for (int position = params->GetKindBegin(PropertySheet::kTexture);
             position < params->GetKindBegin(PropertySheet::kBuffer); ++position)
        {
            // Compares against the offsets of the sheet's texture range only. If the sheet has
            // changed and the offset now belongs to another kind of value, nothing matches and the
            // texture stays 0.
            if (params->GetOffset(position) != patch.sourceIndex)
                continue;
            texture = params->GetTextureEntry(patch.sourceIndex).boundTexture;
            break;
        }
    }
    std::memcpy(destination, &texture, sizeof(texture));
}

void ResolvePatchBuffer(const PatchEntry& patch, void* destination, const BuiltinShaderParamValues&,
                        const PropertySheet* params)
{
    // Buffers have no built-ins.
    uint32_t value = 0;
    const auto find = [](const PropertySheet& sheet, FastPropertyName name) { return sheet.FindBuffer(name); };
    // A built-in name is turned into -1 here, so it writes 0 and is never searched for in the
    // sheet.
    const int offset = BuiltinSlot(patch) >= 0 ? -1 : SheetOffset(patch, params, sizeof(value), find);
    if (offset >= 0)
        value = params->GetBuffer(offset);
    std::memcpy(destination, &value, sizeof(value));
}

ThreadedRecordingContext::ThreadedRecordingContext() : stream(std::make_unique<CommandStreamBuffer>()) {}

// Drops the references of a recording that did not become a list. Once a list has been created
// from the context, calledLists is empty and there is nothing to release.
ThreadedRecordingContext::~ThreadedRecordingContext()
{
    for (GfxDisplayList* list : calledLists)
        list->Release();
}

void ThreadedRecordingContext::Reset()
{
    invalid = false;
    hasShaderState = false;
    std::fill(std::begin(shaderStageActive), std::end(shaderStageActive), false);
    stencilRefBits = 0;
    stream->Rewind();
    for (auto& list : patches.lists)
        list.clear();
}

// Resolves on the calling thread, so later changes to the sheet or the built-ins do not affect a
// play already written.
void DisplayListData::WritePatchValues(CommandStreamBuffer& stream, const PropertySheet* params) const
{
    const BuiltinShaderParamValues& builtins = CurrentBuiltins();
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const dynamic_array<PatchEntry>& list = patches.lists[kind];
        if (list.empty())
            continue;
        const size_t valueSize = kDisplayListPatchValueSize[kind];
        // One block per kind that has patches: three floats and two vectors take 12 bytes, then
        // 32. Empty kinds reserve nothing, and the reader skips them in the same way.
        auto* values = static_cast<uint8_t*>(stream.GetWriteDataPointer(list.size() * valueSize, 4));
        if (values == nullptr)
            return;
        for (const PatchEntry& patch : list)
        {
            kPatchResolvers[kind](patch, values, builtins, params);
            values += valueSize;
        }
    }
}

void DisplayListData::ReadPatchValues(CommandStreamBuffer& stream)
{
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const dynamic_array<PatchEntry>& list = patches.lists[kind];
        if (list.empty())
            continue;
        const size_t valueSize = kDisplayListPatchValueSize[kind];
        // Size and alignment must equal those of the write, or every later read from the stream
        // would be shifted.
        const auto* values = static_cast<const uint8_t*>(stream.GetReadDataPointer(list.size() * valueSize, 4));
        if (values == nullptr)
            return;
        for (const PatchEntry& patch : list)
        {
            // The offset is used unchecked: offset plus value size must lie within the recorded
            // bytes.
            std::memcpy(bytes.data() + patch.offset, values, valueSize);
            values += valueSize;
        }
    }
}

// Overwrites the recorded bytes on the calling thread, so no other thread may be playing this list
// meanwhile. PlayOn comes here only when the client is not sending commands.
void DisplayListData::PatchInPlace(const PropertySheet* params)
{
    const BuiltinShaderParamValues& builtins = CurrentBuiltins();
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        for (const PatchEntry& patch : patches.lists[kind])
            kPatchResolvers[kind](patch, bytes.data() + patch.offset, builtins, params);
}

ThreadedDisplayList* ThreadedDisplayList::Create(const void* bytes, size_t size, ThreadedRecordingContext& context)
{
    // The memory label must be the one GfxDisplayList::Release passes on, since the last release
    // frees this block.
    void* memory = AllocateRequired(sizeof(ThreadedDisplayList), alignof(ThreadedDisplayList), kMemGfxThread);
    return new (memory) ThreadedDisplayList(bytes, size, context);
}

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, size_t size, ThreadedRecordingContext& context)
    : m_CalledLists(std::move(context.calledLists)), m_HasShaderState(context.hasShaderState),
      m_StencilRefBits(context.stencilRefBits)
{
    // A moved-from vector has no guaranteed contents. Clearing it keeps the context from releasing
    // references that the new list now owns.
    context.calledLists.clear();
    const auto* first = static_cast<const uint8_t*>(bytes);
    // The list needs its own copy because the context's stream is rewound and written again by the
    // next recording.
    m_Data.bytes.assign(first, first + size);
    for (int kind = 0; kind < kPatchKindCount; ++kind)
        m_Data.patches.lists[kind] = context.patches.lists[kind];
    std::copy(std::begin(context.shaderStageActive), std::end(context.shaderStageActive), m_ShaderStageActive);
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // May in turn destroy called lists, and the lists those called, when these were the last
    // references.
    for (GfxDisplayList* list : m_CalledLists)
        list->Release();
}

void ThreadedDisplayList::Call(const PropertySheet* params)
{
    auto* client = dynamic_cast<GfxDeviceClient*>(&GetGfxDevice());
    if (client == nullptr)
    {
        ErrorString("GfxDevice: a display list plays only on the threaded device client");
        return;
    }
    PlayOn(*client, params);
}

// The caller keeps its own reference; a sent play adds another. The sheet is read before this
// returns, so it need not outlive the call.
void ThreadedDisplayList::PlayOn(GfxDeviceClient& client, const PropertySheet* params)
{
    if (client.IsSendingCommands())
    {
        // A play sent to the worker holds a reference until it ends; a call
        // recorded into another list is held by that list for all its plays.
        Retain();
        // Hands the reference just taken to the context, once per call: a list called twice while
        // recording appears twice and holds two references, both dropped when the recorded list is
        // destroyed.
        if (client.IsRecordingDisplayList())
            client.GetCurrentContext().calledLists.push_back(this);
        CommandStreamBuffer& stream = client.GetCurrentStream();
        // Command, list pointer, patch values: the reader needs the pointer first, as the list's
        // own patches tell it how many value bytes follow.
        WriteCommand(stream, kGfxCmd_CallDisplayList);
        WriteCommandValue(stream, this);
        m_Data.WritePatchValues(stream, params);
    }
    else if (GfxDeviceWorker* worker = client.GetWorker())
    {
        // The values must be in the bytes before the worker plays them, which happens inside the
        // next call.
        m_Data.PatchInPlace(params);
        worker->CallImmediate(this);
    }
    // Done after either way of playing, so the client's state follows what the list set. Null
    // stands for a list recorded without shader state.
    client.RestoreDisplayListState(m_HasShaderState ? m_ShaderStageActive : nullptr, m_StencilRefBits);
}
