/*
 * Tests the device interface and the behaviour behind it, using the null device as the concrete
 * one. Calls go in through the public methods, and results are read from built-in shader values,
 * frame counters, buffer contents or the list of calls the null device keeps while recording is
 * on. Some state belongs to the process and not to a device, such as the ID counters, the native
 * texture map and the resource reloaders. Tests that touch it run in a fresh process, compare with
 * a starting size or undo their registrations. One test pins the order of the virtual methods.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The vtable slot of a virtual member function: in the Itanium C++ ABI the
// first word of the member pointer is 1 plus the slot's byte offset.
template<class Function>
size_t Slot(Function function)
{
    // In this ABI a member pointer is two words, the slot word and an adjustment of the object
    // pointer; any other size stops the build here.
    static_assert(sizeof(Function) == 2 * sizeof(void*));
    uintptr_t words[2];
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(words, &function, sizeof(words));
    // With 8-byte pointers, slot 2 is stored as 1 + 2 * 8 = 17, and (17 - 1) / 8 gives 2 again. A
    // non-virtual function would hold a code address here, so the result means something for
    // virtual ones only.
    return (words[0] - 1) / sizeof(void*);
}

// Keeps the operation names in call order and drops their values, so a whole sequence can be
// compared at once.
std::vector<std::string> RecordedOperations(const NullGfxDevice& device)
{
    std::vector<std::string> operations;
    for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
        operations.push_back(call.operation);
    return operations;
}

// Maps the whole buffer for writing and copies out what it holds, without ending the write. The
// buffer size must be a multiple of 4, because size / 4 words are allocated while size bytes are
// copied into them.
std::vector<uint32_t> BufferWords(GfxDevice& device, VertexBuffer* buffer)
{
    const size_t size = buffer->GetBufferSize();
    const void* bytes = device.BeginVertexBufferWrite(buffer, 0, size);
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, size);
    return words;
}
} // namespace

// Command streams dispatch on the slot order, so every operation keeps its
// place: the two destructor entries first, then the operations in order.
TEST(GfxDeviceTest, VirtualOperationsKeepTheirSlotOrder)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member-pointer layout read for x86-64 only";
#endif
    // A virtual method added, removed or moved ahead of others shifts the slots behind it, so this
    // list and whatever dispatches by slot number have to change together.
    const size_t slots[] = {
        Slot(&GfxDevice::InvalidateState),
        Slot(&GfxDevice::AcquireThreadOwnership),
        Slot(&GfxDevice::ReleaseThreadOwnership),
        Slot(&GfxDevice::GetRendererLevel),
        Slot(&GfxDevice::SetDeviceHint),
        Slot(&GfxDevice::Clear),
        Slot(&GfxDevice::SetInvertProjectionMatrix),
        Slot(&GfxDevice::BlendBarrier),
        Slot(&GfxDevice::CreateBlendState),
        Slot(&GfxDevice::CreateDepthState),
        Slot(&GfxDevice::CreateStencilState),
        Slot(&GfxDevice::CreateRasterState),
        Slot(&GfxDevice::SetBlendState),
        Slot(&GfxDevice::SetRasterState),
        Slot(&GfxDevice::SetDepthState),
        Slot(&GfxDevice::SetStencilState),
        Slot(&GfxDevice::SetStencilRefBits),
        Slot(&GfxDevice::SetSRGBWrite),
        Slot(&GfxDevice::GetSRGBWrite),
        Slot(&GfxDevice::SetUserBackfaceMode),
        Slot(&GfxDevice::SetForceCullMode),
        Slot(&GfxDevice::SetWireframe),
        Slot(&GfxDevice::GetWireframe),
        Slot(&GfxDevice::SetWorldMatrixAndType),
        Slot(&GfxDevice::SetWorldMatrix),
        Slot(&GfxDevice::SetViewMatrix),
        Slot(&GfxDevice::SetProjectionMatrix),
        Slot(&GfxDevice::GetWorldViewMatrix),
        Slot(&GfxDevice::GetWorldMatrix),
        Slot(&GfxDevice::GetViewMatrix),
        Slot(&GfxDevice::GetProjectionMatrix),
        Slot(&GfxDevice::GetDeviceProjectionMatrix),
        Slot(&GfxDevice::CalculateDeviceProjectionMatrix),
        Slot(&GfxDevice::SetLODFade),
        Slot(&GfxDevice::SetNegativeScaleWinding),
        Slot(&GfxDevice::SetViewport),
        Slot(&GfxDevice::GetViewport),
        Slot(&GfxDevice::SetScissorRect),
        Slot(&GfxDevice::DisableScissor),
        Slot(&GfxDevice::IsScissorEnabled),
        Slot(&GfxDevice::GetScissorRect),
        Slot(&GfxDevice::SetTextures),
        Slot(&GfxDevice::SetTextureParams),
        Slot(&GfxDevice::SetShaderProperties),
        Slot(&GfxDevice::CreateGpuProgram),
        Slot(&GfxDevice::SetShadersMainThread),
        Slot(&GfxDevice::IsShaderActive),
        Slot(&GfxDevice::DestroySubProgram),
        Slot(&GfxDevice::DestroyGpuProgram),
        Slot(&GfxDevice::RegisterConstantBuffer),
        Slot(&GfxDevice::CreateIndexBuffer),
        Slot(&GfxDevice::UpdateIndexBuffer),
        Slot(&GfxDevice::BeginIndexBufferWrite),
        Slot(&GfxDevice::EndIndexBufferWrite),
        Slot(&GfxDevice::DeleteIndexBuffer),
        Slot(&GfxDevice::CreateVertexBuffer),
        Slot(&GfxDevice::UpdateVertexBuffer),
        Slot(&GfxDevice::BeginVertexBufferWrite),
        Slot(&GfxDevice::EndVertexBufferWrite),
        Slot(&GfxDevice::DeleteVertexBuffer),
        Slot(&GfxDevice::GetVertexDeclaration),
        Slot(&GfxDevice::DrawBuffers),
        Slot(&GfxDevice::ScheduleGeometryJobs),
        Slot(&GfxDevice::ScheduleGeometryJobsWithDependency),
        Slot(&GfxDevice::EndGeometryJob),
        Slot(&GfxDevice::EndAllGeometryJobs),
        Slot(&GfxDevice::AddStaticBatchStats),
        Slot(&GfxDevice::BeginDynamicBatching),
        Slot(&GfxDevice::DynamicBatchMesh),
        Slot(&GfxDevice::EndDynamicBatching),
        Slot(&GfxDevice::DynamicBatchVertices),
        Slot(&GfxDevice::DynamicBatchIndices),
        Slot(&GfxDevice::AddDynamicBatchStats),
        Slot(&GfxDevice::AddSetPassCall),
        Slot(&GfxDevice::ReleaseSharedMeshData),
        Slot(&GfxDevice::ReleaseSharedTextureData),
        Slot(&GfxDevice::ReleaseSharedData),
        Slot(&GfxDevice::CreateGPUSkinningPoseBuffer),
        Slot(&GfxDevice::DeleteGPUSkinningPoseBuffer),
        Slot(&GfxDevice::UpdateGPUSkinningPoseBuffer),
        Slot(&GfxDevice::SkinOnGPU),
        Slot(&GfxDevice::SetRenderTargets),
        Slot(&GfxDevice::CreateRenderColorSurface),
        Slot(&GfxDevice::CreateRenderDepthSurface),
        Slot(&GfxDevice::DestroyRenderSurface),
        Slot(&GfxDevice::ResolveColorSurface),
        Slot(&GfxDevice::ResolveDepthIntoTexture),
        Slot(&GfxDevice::DiscardContents),
        Slot(&GfxDevice::ForgetActiveTargetContents),
        Slot(&GfxDevice::ForgetSurfaceContents),
        Slot(&GfxDevice::GetActiveRenderColorSurface),
        Slot(&GfxDevice::GetActiveRenderDepthSurface),
        Slot(&GfxDevice::GetActiveRenderTargetCount),
        Slot(&GfxDevice::GetCurrentTargetWidth),
        Slot(&GfxDevice::GetCurrentTargetHeight),
        Slot(&GfxDevice::GetBackBufferColorSurface),
        Slot(&GfxDevice::GetBackBufferDepthSurface),
        Slot(&GfxDevice::SetBackBufferColorSurface),
        Slot(&GfxDevice::SetBackBufferDepthSurface),
        Slot(&GfxDevice::AllocRenderSurface),
        Slot(&GfxDevice::CopyRenderSurfaceDesc),
        Slot(&GfxDevice::DeallocRenderSurface),
        Slot(&GfxDevice::IsRenderTargetSizeSupported),
        Slot(&GfxDevice::SetRenderSurfaceName),
        Slot(&GfxDevice::CreateTextureID),
        Slot(&GfxDevice::FreeTextureID),
        Slot(&GfxDevice::RegisterNativeTexture),
        Slot(&GfxDevice::UnregisterNativeTexture),
        Slot(&GfxDevice::UploadTexture2D),
        Slot(&GfxDevice::UploadTextureSubData2D),
        Slot(&GfxDevice::UploadTextureCube),
        Slot(&GfxDevice::UploadTexture3D),
        Slot(&GfxDevice::DeleteTexture),
        Slot(&GfxDevice::GetTextureUploadSize),
        Slot(&GfxDevice::SetTextureUploadData),
        Slot(&GfxDevice::IsRenderingEnabled),
        Slot(&GfxDevice::BeginFrame),
        Slot(&GfxDevice::EndFrame),
        Slot(&GfxDevice::PresentFrame),
        Slot(&GfxDevice::PresentToScreen),
        Slot(&GfxDevice::FinishRendering),
        Slot(&GfxDevice::IsValidState),
        Slot(&GfxDevice::HandleInvalidState),
        Slot(&GfxDevice::ResetDynamicResources),
        Slot(&GfxDevice::FinishAndWaitForGPU),
        Slot(&GfxDevice::InsertCPUFence),
        Slot(&GfxDevice::GetNextCPUFence),
        Slot(&GfxDevice::WaitOnCPUFence),
        Slot(&GfxDevice::MakeContextCurrent),
        Slot(&GfxDevice::ReleaseContext),
        Slot(&GfxDevice::ImmediateShape),
        Slot(&GfxDevice::ImmediateVertex),
        Slot(&GfxDevice::ImmediateNormal),
        Slot(&GfxDevice::ImmediateColor),
        Slot(&GfxDevice::ImmediateTexCoordAll),
        Slot(&GfxDevice::ImmediateTexCoord),
        Slot(&GfxDevice::ImmediateBegin),
        Slot(&GfxDevice::ImmediateEnd),
        Slot(&GfxDevice::CaptureScreenshot),
        Slot(&GfxDevice::ReadbackImage),
        Slot(&GfxDevice::GrabIntoRenderTexture),
        Slot(&GfxDevice::BeforeDrawCall),
        Slot(&GfxDevice::AfterDrawCall),
        Slot(&GfxDevice::SetActiveContext),
        Slot(&GfxDevice::ResetFrameStats),
        Slot(&GfxDevice::BeginFrameStats),
        Slot(&GfxDevice::EndFrameStats),
        Slot(&GfxDevice::SaveStats),
        Slot(&GfxDevice::RestoreStats),
        Slot(&GfxDevice::AfterEndFrame),
        Slot(&GfxDevice::SetGlobalDepthBias),
        Slot(&GfxDevice::SetTextureLabel),
        Slot(&GfxDevice::SetRenderSurfaceLabel),
        Slot(&GfxDevice::SetIndexBufferLabel),
        Slot(&GfxDevice::SetVertexBufferLabel),
        Slot(&GfxDevice::SetComputeProgramLabel),
        Slot(&GfxDevice::RecreateDeviceResources),
        Slot(&GfxDevice::BeforePluginEvent),
        Slot(&GfxDevice::GetDefaultRenderTextureFormat),
        Slot(&GfxDevice::GetDefaultHDRRenderTextureFormat),
        Slot(&GfxDevice::GetNativeDevice),
        Slot(&GfxDevice::GetNativeTextureName),
        Slot(&GfxDevice::IssuePluginEvent),
        Slot(&GfxDevice::IssuePluginEventWithCallback),
        Slot(&GfxDevice::CreateComputeBufferID),
        Slot(&GfxDevice::FreeComputeBufferID),
        Slot(&GfxDevice::SetComputeBufferData),
        Slot(&GfxDevice::GetComputeBufferData),
        Slot(&GfxDevice::CopyComputeBufferCount),
        Slot(&GfxDevice::SetRandomWriteTargetTexture),
        Slot(&GfxDevice::SetRandomWriteTargetBuffer),
        Slot(&GfxDevice::ClearRandomWriteTargets),
        Slot(&GfxDevice::HasRandomWriteTargets),
        Slot(&GfxDevice::CreateComputeProgram),
        Slot(&GfxDevice::DestroyComputeProgram),
        Slot(&GfxDevice::ResolveComputeProgramResources),
        Slot(&GfxDevice::CreateComputeConstantBuffers),
        Slot(&GfxDevice::DestroyComputeConstantBuffers),
        Slot(&GfxDevice::CreateComputeBuffer),
        Slot(&GfxDevice::DestroyComputeBuffer),
        Slot(&GfxDevice::UpdateComputeConstantBuffers),
        Slot(&GfxDevice::UpdateComputeResources),
        Slot(&GfxDevice::SetComputeResources),
        Slot(&GfxDevice::SetComputeProgramResourceHint),
        Slot(&GfxDevice::DispatchComputeProgram),
        Slot(&GfxDevice::DrawNullGeometry),
        Slot(&GfxDevice::DrawNullGeometryIndirect),
        Slot(&GfxDevice::SetStereoTarget),
        Slot(&GfxDevice::ExternalModuleEventA),
        Slot(&GfxDevice::ExternalModuleEventB),
        Slot(&GfxDevice::ExternalModuleEventC),
        Slot(&GfxDevice::SupportsThreadedRendering),
        Slot(&GfxDevice::IsThreadedClient),
        Slot(&GfxDevice::GetNativeDeviceHandle),
        Slot(&GfxDevice::GetNativeResourceHandle),
        Slot(&GfxDevice::CreateDynamicVBO),
    };
    // Slots 0 and 1 belong to the destructor, so the first operation sits in slot 2. The index in
    // a failure message counts from the start of the list, not of the vtable.
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], i + 2) << "operation " << i;
    // The list holds 196 operations, and with the two destructor entries the base class fills
    // slots 0 to 197. This catches a list that has lost or gained an entry at its end, which the
    // loop above would not notice.
    EXPECT_EQ(std::size(slots) + 2, 198u);
    // The derived class puts its own virtual methods behind those of the base, so a base that
    // grows moves these two as well.
    EXPECT_EQ(Slot(&GfxThreadableDevice::OnDeviceCreated), 198u);
    EXPECT_EQ(Slot(&GfxThreadableDevice::SetShadersThreadable), 199u);
}

// The counters are the process's: the first IDs are seen in a process of the test's own.
TEST(GfxDeviceTest, TextureAndComputeBufferIDsCountFromTheirOwnStarts)
{
    // A true result means the test was run in the other process, so this one stops. IDs handed out
    // here by earlier tests would spoil the fixed numbers below.
    if (RunTestInFreshProcess())
        return;
    NullGfxDevice device;
    // Texture and compute buffer IDs are requested in turn to show that neither counter moves the
    // other: 11 and 12 follow each other with a compute buffer ID of 1 between them.
    EXPECT_EQ(device.CreateTextureID(), 11);
    EXPECT_EQ(device.CreateComputeBufferID(), 1u);
    EXPECT_EQ(device.CreateTextureID(), 12);
    // Freed IDs are never handed out again.
    device.FreeTextureID(12);
    EXPECT_EQ(device.CreateTextureID(), 13);

    std::vector<GfxTextureID> ids[4];
    std::vector<std::thread> threads;
    // Each thread appends to a list of its own, so the results need no lock and what the threads
    // compete for is the device's ID counter. The lists are captured by reference and must stay in
    // place until the joins below.
    for (std::vector<GfxTextureID>& list : ids)
        threads.emplace_back([&device, &list] {
            for (int i = 0; i < 1000; ++i)
                list.push_back(device.CreateTextureID());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<GfxTextureID> unique;
    for (const std::vector<GfxTextureID>& list : ids)
        unique.insert(list.begin(), list.end());
    // The set drops repeats, so 4 * 1000 entries remain only if no ID was handed out twice.
    EXPECT_EQ(unique.size(), 4000u);
}

TEST(GfxDeviceTest, LODFadeQuantizesToSixteenthsBelowOne)
{
    struct Case
    {
        float fade;
        float quantized;
    };
    // The fade is rounded down to a sixteenth and held at 15/16. For 0.99, 0.99 * 16 = 15.84
    // becomes 15, and 15/16 is 0.9375; for 0.03, 0.48 becomes 0. Values of 1 and above also end at
    // 0.9375, so the quantized value stays below 1.
    const Case cases[] = {{0.5f, 0.5f}, {1.0f, 0.9375f}, {0.99f, 0.9375f}, {0.03f, 0.0f}, {2.5f, 0.9375f}};
    NullGfxDevice device;
    for (const Case& c : cases)
    {
        device.SetLODFade(c.fade);
        const BuiltinVector& value = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        // The x component carries the fade as given, even 2.5; the limit applies to y alone.
        EXPECT_FLOAT_EQ(value.x, c.fade);
        EXPECT_FLOAT_EQ(value.y, c.quantized) << c.fade;
        EXPECT_EQ(value.z, 0.0f);
        EXPECT_EQ(value.w, 0.0f);
    }
}

TEST(GfxDeviceTest, InvertProjectionFlipsTheBuiltinProjectionOnce)
{
    NullGfxDevice device;
    Matrix4x4f projection;
    // Element i holds i + 1, so the elements are all different and a wrong index shows up in the
    // checks below.
    for (int i = 0; i < 16; ++i)
        projection[i] = float(i + 1);
    device.SetProjectionMatrix(projection);
    // This is a reference into the device's values, so the later checks see each change without
    // fetching the matrix again.
    const Matrix4x4f& builtin = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj);

    device.SetInvertProjectionMatrix(true);
    // The repeated call must change nothing: a second flip would turn element 5 from -6 back to 6.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(builtin[5], -6.0f);
    EXPECT_EQ(builtin[13], -14.0f);
    // Element 9 is in the same row as 5 and 13, yet it keeps its sign; the flip is not a negation
    // of the full row.
    EXPECT_EQ(builtin[9], 10.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);

    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(builtin[5], 6.0f);
    EXPECT_EQ(builtin[13], 14.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDeviceTest, DeviceProjectionFlipsYAndRemapsDepthUnlessAlreadyInClipSpace)
{
    NullGfxDevice device;
    Matrix4x4f source;
    for (int i = 0; i < 16; ++i)
        source[i] = float(i + 1);

    Matrix4x4f untouched = source;
    // With 1 as the second argument the matrix comes back byte for byte, even though a flip is
    // asked for by the third.
    device.CalculateDeviceProjectionMatrix(untouched, 1, true);
    EXPECT_EQ(std::memcmp(&untouched, &source, sizeof(source)), 0);

    Matrix4x4f flipped = source;
    device.CalculateDeviceProjectionMatrix(flipped, 0, true);
    // Elements are stored by column, so 4 * column + row picks one. The y row is negated and the
    // depth row becomes the mean of the depth and w rows, which takes a clip range of -w to w to 0
    // to w. Column 0 goes from 1, 2, 3, 4 to 1, -2, 3.5, 4.
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(flipped[4 * column + 0], source[4 * column + 0]);
        EXPECT_EQ(flipped[4 * column + 1], -source[4 * column + 1]);
        EXPECT_EQ(flipped[4 * column + 2], 0.5f * source[4 * column + 2] + 0.5f * source[4 * column + 3]);
        EXPECT_EQ(flipped[4 * column + 3], source[4 * column + 3]);
    }

    Matrix4x4f kept = source;
    device.CalculateDeviceProjectionMatrix(kept, 0, false);
    // Without the flip flag the y row keeps its sign; the flag is separate from the second
    // argument.
    EXPECT_EQ(kept[1], source[1]);
}

TEST(GfxDeviceTest, NullChannelBufferGrowsByPowersOfTwoAndUploadsOnlyToGrow)
{
    NullGfxDevice device;
    device.SetRecording(true);

    // A vertex takes 8 bytes here, two words. Three vertices are rounded up to four, which gives
    // 32 bytes, and the whole rounded size is filled with the pattern, not just the three that
    // were asked for.
    VertexBuffer* buffer = device.GetNullChannelBuffer(1, 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferSize(), 32u);
    const std::vector<uint32_t> expected = {0x00FF0000u, 0x000000FFu, 0x00FF0000u, 0x000000FFu,
                                            0x00FF0000u, 0x000000FFu, 0x00FF0000u, 0x000000FFu};
    EXPECT_EQ(BufferWords(device, buffer), expected);
    // The one recorded call is the upload that made the buffer; mapping it in BufferWords adds
    // none.
    ASSERT_EQ(device.GetRecordedCalls().size(), 1u);

    // Four vertices fit the 32 bytes already there, so the same buffer comes back with no new
    // upload.
    EXPECT_EQ(device.GetNullChannelBuffer(1, 4), buffer);
    EXPECT_EQ(device.GetRecordedCalls().size(), 1u);

    // Five vertices round up to eight, or 64 bytes. The buffer object stays the same while it
    // grows, so a pointer held by a caller remains usable, and the recorded value is the new size
    // in bytes.
    EXPECT_EQ(device.GetNullChannelBuffer(1, 5), buffer);
    EXPECT_EQ(buffer->GetBufferSize(), 64u);
    ASSERT_EQ(device.GetRecordedCalls().size(), 2u);
    EXPECT_EQ(device.GetRecordedCalls()[1].value, 64);

    // Kind 0 is a buffer of its own; no vertices still make one.
    VertexBuffer* white = device.GetNullChannelBuffer(0, 0);
    ASSERT_NE(white, buffer);
    // Zero vertices are treated as one, so the buffer has 8 bytes: a word of ones and a word of
    // zeros.
    EXPECT_EQ(BufferWords(device, white), (std::vector<uint32_t>{0xFFFFFFFFu, 0}));
    // Kinds other than 0 and 1 have no buffer, so 2 gives null and a caller has to expect that.
    EXPECT_EQ(device.GetNullChannelBuffer(2, 1), nullptr);
}

TEST(GfxDeviceTest, BufferListsKeepRegistrationOrderAndForgetUnregisteredBuffers)
{
    NullGfxDevice device;
    // Walks the device's list anew on each call, so every check below sees the order at that
    // moment.
    auto listed = [&device] {
        std::vector<VertexBuffer*> buffers;
        device.ForEachVertexBuffer([&buffers](VertexBuffer* buffer) { buffers.push_back(buffer); });
        return buffers;
    };
    VertexBuffer* a = device.CreateVertexBuffer();
    VertexBuffer* b = device.CreateVertexBuffer();
    VertexBuffer* c = device.CreateVertexBuffer();
    EXPECT_EQ(listed(), (std::vector<VertexBuffer*>{a, b, c}));

    // Registering again moves a buffer to the tail.
    device.RegisterVertexBuffer(a);
    EXPECT_EQ(listed(), (std::vector<VertexBuffer*>{b, c, a}));

    device.UnregisterVertexBuffer(c);
    // The link lives in the buffer itself, and unregistering has to leave it marked as unlinked;
    // the second call below relies on this to do nothing.
    EXPECT_FALSE(c->GetDeviceLink().IsLinked());
    device.UnregisterVertexBuffer(c);
    EXPECT_EQ(listed(), (std::vector<VertexBuffer*>{b, a}));

    IndexBuffer* index = device.CreateIndexBuffer();
    int indexBuffers = 0;
    // Adds 1 for a match and 0 for any other buffer, so a result of 1 means the new buffer is
    // listed exactly once.
    device.ForEachIndexBuffer([&](IndexBuffer* buffer) { indexBuffers += buffer == index; });
    EXPECT_EQ(indexBuffers, 1);
    // Index buffers have a list of their own: the vertex list still holds just b and a.
    EXPECT_EQ(listed().size(), 2u);

    // Unregistering took c off the list without freeing it, so it is deleted here with the others.
    // Deleting a buffer that is still listed also removes it from the list, as the last check
    // shows.
    for (VertexBuffer* buffer : {a, b, c})
        device.DeleteVertexBuffer(buffer);
    device.DeleteIndexBuffer(index);
    EXPECT_TRUE(listed().empty());
}

TEST(GfxDeviceTest, InvalidateStateDropsOverridesAndTheImmediateVertex)
{
    NullGfxDevice device;
    // Every value set from here to the invalidation differs from its default, so a field that was
    // missed would show up below.
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(kCullFront);
    device.ImmediateColor(0.5f, 0.25f, 0, 0);
    device.ImmediateTexCoord(3, 1, 2, 3);
    device.ImmediateTexCoord(99, 1, 2, 3);

    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    // -1 means that no cull mode is forced.
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    const ImmediateVertex& immediate = device.GetImmediateState().current;
    // The immediate colour goes back to 1, not to 0 like the texture coordinates, so clearing the
    // whole vertex to zero bytes would be wrong.
    EXPECT_EQ(immediate.color[0], 1.0f);
    EXPECT_EQ(immediate.color[3], 1.0f);
    EXPECT_EQ(immediate.texCoords[3][1], 0.0f);

    // A plugin callback runs between taking and giving up the device.
    device.SetForceCullMode(kCullFront);
    // Starts at 0, which is not the expected -1, so the check fails if the callback is not run.
    // The forced cull mode set just above must already be dropped when the callback looks at it.
    int seenCullMode = 0;
    struct Context
    {
        NullGfxDevice* device;
        int* seen;
    } context{&device, &seenCullMode};
    // The callback captures nothing and gets its data through the pointer. The context is a local,
    // so this depends on the callback running before the call returns, which the check right after
    // it also needs.
    device.IssuePluginEventWithCallback(
        [](void* data) {
            auto* c = static_cast<Context*>(data);
            *c->seen = c->device->GetForcedCullMode();
        },
        &context);
    EXPECT_EQ(seenCullMode, -1);
}

TEST(GfxDeviceTest, RenderTargetSizesUpToTheCapabilityLimitAreSupported)
{
    NullGfxDevice device;
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    EXPECT_EQ(maxSize, 128);
    // The limit itself is allowed, and width and height are tested separately: 129 by 1 fails as
    // well as 1 by 129.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(maxSize, maxSize));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(maxSize + 1, 1));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1, maxSize + 1));
}

TEST(GfxDeviceTest, FlipRectYTurnsBottomOriginIntoTopOriginClampedToTheTarget)
{
    struct Case
    {
        RectInt rect;
        int targetHeight;
        RectInt flipped;
    };
    // The new y is targetHeight - y - height. In the first case that is 100 - 0 - 20 = 80. In the
    // second it is -10, so y becomes 0 and the height loses 10. In the third it is -30, more than
    // the height of 10, so nothing is left and the height stops at 0. In the last, a height of -20
    // gives 110, and turning the height positive moves y back to 90.
    const Case cases[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}},
        {{5, 90, 10, 20}, 100, {5, 0, 10, 10}},
        {{0, 120, 10, 10}, 100, {0, 0, 10, 0}},
        {{0, 10, 10, -20}, 100, {0, 90, 10, 20}},
    };
    for (const Case& c : cases)
    {
        // FlipRectY changes its argument in place, so it works on a copy and the case stays
        // readable for the messages.
        RectInt rect = c.rect;
        FlipRectY(rect, c.targetHeight);
        EXPECT_EQ(rect.x, c.flipped.x);
        EXPECT_EQ(rect.y, c.flipped.y) << c.rect.y;
        EXPECT_EQ(rect.width, c.flipped.width);
        EXPECT_EQ(rect.height, c.flipped.height) << c.rect.y;
    }
}

TEST(GfxDeviceTest, NativeTexturesAreRegisteredReplacedAndErased)
{
    NullGfxDevice device;
    TextureIdMap& map = GetTextureIdMap();
    device.RegisterNativeTexture(500, 7);
    // The same ID with a new native name replaces the old entry, so the lookup below has to give 9
    // and not 7.
    device.RegisterNativeTexture(500, 9);
    ASSERT_NE(map.Find(500), map.end());
    EXPECT_EQ(map.Find(500)->second, 9);
    device.UnregisterNativeTexture(500);
    EXPECT_EQ(map.Find(500), map.end());

    // -1 and -2 mark the map's empty and erased buckets: registering either
    // stores nothing, erased buckets or not.
    const size_t live = map.Size();
    for (int erased : {0, 1})
    {
        // The second round first adds and removes 501, which leaves an erased bucket behind. An
        // insertion may then reuse that bucket instead of taking an empty one, so both ways into
        // the map are tried with the markers.
        if (erased)
        {
            device.RegisterNativeTexture(501, 1);
            device.UnregisterNativeTexture(501);
        }
        for (GfxTextureID marker : {-1, -2})
        {
            // An entry stored under a marker value could not be told from an empty or erased
            // bucket, so the size must stay the same and the lookup must fail.
            device.RegisterNativeTexture(marker, 11);
            EXPECT_EQ(map.Find(marker), map.end()) << marker;
            EXPECT_EQ(map.Size(), live) << marker;
            device.UnregisterNativeTexture(marker);
        }
    }
}

TEST(GfxDeviceTest, NullDeviceCountsAndRecordsItsDrawsAndFrames)
{
    NullGfxDevice device;
    device.SetRecording(true);
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    const float black[4] = {};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);

    // The last number of each range is its element count: 6 give 2 separate triangles and 5 give 3
    // in a strip. Together they account for the 5 primitives and 11 vertices expected below.
    const DrawBuffersRange ranges[] = {
        {kPrimitiveTriangles, 0, 0, 0, 0, 6},
        {kPrimitiveTriangleStrip, 0, 0, 0, 6, 5},
    };
    VertexChannelBindings bindings;
    device.DrawBuffers(nullptr, nullptr, 0, ranges, 2, nullptr, bindings);
    // A draw without ranges is recorded like any other but adds no batch, so the log has two
    // DrawBuffers entries while the batch counter stays at 1.
    device.DrawBuffers(nullptr, nullptr, 0, ranges, 0, nullptr, bindings);
    device.EndFrame();
    device.PresentToScreen();

    EXPECT_FALSE(device.IsInsideFrame());
    const GfxFrameCounters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.batches, 1);
    // Draw calls are counted per range and batches per DrawBuffers call with something to draw.
    EXPECT_EQ(counters.drawCalls, 2);
    EXPECT_EQ(counters.primitives, 2 + 3);
    EXPECT_EQ(counters.vertices, 11);
    // PresentToScreen shows up under the name PresentFrame, as the recording is made by the call
    // it leads to.
    EXPECT_EQ(RecordedOperations(device), (std::vector<std::string>{"BeginFrame", "Clear", "DrawBuffers", "DrawBuffers",
                                                                    "EndFrame", "PresentFrame"}));
    // Entry 1 is the Clear, whose recorded value is the mask of what was cleared.
    EXPECT_EQ(device.GetRecordedCalls()[1].value, kGfxClearColor | kGfxClearDepth);

    device.ClearRecordedCalls();
    device.SetRecording(false);
    device.Clear(kGfxClearAll, black, 1.0f, 0);
    EXPECT_TRUE(device.GetRecordedCalls().empty());
}

TEST(GfxDeviceTest, StateObjectsAreSharedPerDistinctDescription)
{
    NullGfxDevice device;
    GfxBlendState blend;
    DeviceBlendState* first = device.CreateBlendState(blend);
    // A separately built but equal description must give the same object, so callers may compare
    // state pointers instead of descriptions.
    EXPECT_EQ(device.CreateBlendState(GfxBlendState()), first);
    blend.dstBlend = kBlendOneMinusSrcAlpha;
    DeviceBlendState* second = device.CreateBlendState(blend);
    EXPECT_NE(second, first);
    // The state object holds its own description, through which a caller can find out what it was
    // made from.
    EXPECT_EQ(second->sourceState.dstBlend, kBlendOneMinusSrcAlpha);

    // Byte equality decides: -0 and 0 are different descriptions.
    GfxRasterState raster;
    DeviceRasterState* defaultRaster = device.CreateRasterState(raster);
    // The two zeros compare equal as floats, so a comparison with == would wrongly share the
    // object.
    raster.slopeScaledDepthBias = -0.0f;
    EXPECT_NE(device.CreateRasterState(raster), defaultRaster);
    EXPECT_EQ(device.CreateDepthState(GfxDepthState()), device.CreateDepthState(GfxDepthState()));
    EXPECT_EQ(device.CreateStencilState(GfxStencilState()), device.CreateStencilState(GfxStencilState()));
}

TEST(GfxDeviceTest, RenderTargetsAndBackBufferDescriptions)
{
    NullGfxDevice device;
    // The surface is for texture 40 and measures 256 by 128; these are the values looked for
    // below.
    RenderSurfaceBase* color = device.CreateRenderColorSurface(40, 256, 128, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    // The current size is taken from the colour surface in the setup, as no size is passed with
    // it.
    EXPECT_EQ(device.GetCurrentTargetWidth(), 256);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 128);
    EXPECT_EQ(device.GetFrameStats().counters.renderTargetSwitches, 1);

    // The back buffer keeps its own record and takes a copy of the description.
    device.SetBackBufferColorSurface(color);
    EXPECT_NE(device.GetBackBufferColorSurface(), color);
    EXPECT_EQ(device.GetBackBufferColorSurface()->textureID, 40);
    EXPECT_EQ(device.GetBackBufferColorSurface()->width, 256);

    device.DestroyRenderSurface(color);
    // The pointer is taken by reference and set to null, so the caller's variable does not dangle;
    // other copies of the pointer are not changed.
    EXPECT_EQ(color, nullptr);
}

TEST(GfxDeviceTest, FinishRenderingEndsTheFrameOfTheSharedDynamicBuffer)
{
    NullGfxDevice device;
    DynamicVBO& buffer = device.GetDynamicVBO();
    EXPECT_EQ(&device.GetDynamicVBO(), &buffer);
    DynamicVBOChunkHandle handle;
    // The null device gives out no memory: GetChunk returns false and the handle's vertex pointer
    // is null. Code that fills a chunk must check the result before it writes.
    EXPECT_FALSE(buffer.GetChunk(16, 4, 6, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vertices, nullptr);
    // There is no check after this call: the test is that ending the frame works although no chunk
    // was handed out.
    device.FinishRendering();
}

// Texts of a graphics API give no program without a back end of that API,
// silently; "!!error" and texts of no known kind are reported.
TEST(GfxDeviceTest, ProgramTextsOfNoKnownKindAreReported)
{
    NullGfxDevice device;
    // Held in a named string because the table below stores a bare pointer into it. The message
    // quotes just the first 10 of its 40 characters, while the short 'abc' is quoted whole and
    // followed by a further sentence.
    const std::string unknown40(40, 'x');
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"!!GLES3#version 300 es\n", nullptr},
        {"!!GLSL", nullptr},
        {"ps_3_0 tex", nullptr},
        {"metal_fs", nullptr},
        {"!!error", "Shader had programs with errors, disabling subshader"},
        {"", "GpuProgram creation error: empty shader string"},
        {"abc", "Failed to create a shader variant (starts with 'abc'). You probably have precompiled shader asset "
                "from an old Orvex version."},
        {unknown40.c_str(), "Failed to create a shader variant (starts with 'xxxxxxxxxx')."},
    };
    // Each case must give a null program. A null message means that nothing may be logged;
    // otherwise exactly one line is expected, containing the given text.
    for (const auto& c : cases)
    {
        // Made anew for each case, so a line logged by one text cannot satisfy or fail the check
        // of the next.
        LogCapture log;
        GpuProgramCreationOutput output;
        EXPECT_EQ(device.CreateGpuProgram(c.text, output), nullptr) << c.text;
        if (c.message)
        {
            EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        else
            EXPECT_TRUE(log.Lines().empty()) << c.text << ": " << log.Text();
    }
}

namespace
{
// Collects one letter for each reloader that runs, in the order they run. It is global because the
// reloaders capture nothing.
std::string gReloaded;
} // namespace

// The kinds of the mask run in a fixed order; a kind without a reloader is
// skipped.
TEST(GfxDeviceTest, GraphicsResourcesReloadTexturesThenShadersThenRenderTextures)
{
    // Registered in the reverse of the expected order, so T, S, R can come only from the order in
    // which the reload visits the kinds.
    SetGraphicsResourceReloader(kGraphicsResourceRenderTextures, [] { gReloaded += "R"; });
    SetGraphicsResourceReloader(kGraphicsResourceShaders, [] { gReloaded += "S"; });
    SetGraphicsResourceReloader(kGraphicsResourceTextures, [] { gReloaded += "T"; });
    // The second mask names render textures first and still gives "SR": a mask is a set of bits
    // and carries no order. A mask of 0 runs nothing.
    const std::pair<uint32_t, const char*> cases[] = {
        {kGraphicsResourceAll, "TSR"},
        {kGraphicsResourceRenderTextures | kGraphicsResourceShaders, "SR"},
        {kGraphicsResourceTextures, "T"},
        {0, ""},
    };
    for (const auto& [mask, expected] : cases)
    {
        gReloaded.clear();
        ReloadGraphicsResources(mask);
        EXPECT_EQ(gReloaded, expected) << mask;
    }
    // Setting null removes the reloader; the full mask then passes over shaders and still goes on
    // to render textures.
    SetGraphicsResourceReloader(kGraphicsResourceShaders, nullptr);
    gReloaded.clear();
    ReloadGraphicsResources(kGraphicsResourceAll);
    EXPECT_EQ(gReloaded, "TR");
    // The reloaders are shared by the process, so the remaining two are removed to keep later
    // reloads from running them.
    SetGraphicsResourceReloader(kGraphicsResourceRenderTextures, nullptr);
    SetGraphicsResourceReloader(kGraphicsResourceTextures, nullptr);
}
