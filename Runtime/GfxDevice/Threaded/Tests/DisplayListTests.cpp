/*
 * Checks display lists at two levels. The PatchRecord tests work below the client: they resolve
 * single patches, the values a list looks up when it plays, and carry them through a command
 * stream into a list's bytes. The DisplayLists tests record, end, call and release lists on this
 * thread and count what reached the recording real device. The worker plays commands later, so
 * CatchUp comes before such a count.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Lumacode::PropertySheet;

namespace
{
struct PatchValue
{
    float values[16] = {};
};

// Calls the resolver for the kind directly, without a list or a stream. The table is indexed by
// the PatchKind value, so its order has to follow that enum.
PatchValue Resolve(PatchKind kind, const PatchEntry& patch, const BuiltinShaderParamValues& builtins,
                   const PropertySheet* sheet)
{
    using Resolver = void (*)(const PatchEntry&, void*, const BuiltinShaderParamValues&, const PropertySheet*);
    const Resolver resolvers[kPatchKindCount] = {ResolvePatchScalar, ResolvePatchVector, ResolvePatchMatrix,
                                                 ResolvePatchTexture, ResolvePatchBuffer};
    PatchValue value;
    resolvers[kind](patch, value.values, builtins, sheet);
    return value;
}

std::vector<float> First(const PatchValue& value, size_t count)
{
    return {value.values, value.values + count};
}

using DisplayLists = ThreadedClientTest;
} // namespace

TEST(PatchRecord, APatchPlaysTheSheetsValueTheBuiltInOrTheDefaultOfItsKind)
{
    BuiltinShaderParamValues builtins;
    // Four different components show which one a scalar patch takes: it gives 0.25, the x.
    builtins.SetVectorParam(kShaderVecLODFade, {0.25f, 2, 3, 4});
    PropertySheet sheet(kMemShader);
    const FastPropertyName tint = PropertyName("_DisplayListTint");
    sheet.SetVector(tint, {1, 2, 3, 4});
    const int32_t missing = PropertyName("_DisplayListMissing").index;
    // With the built-in flag set, the index leads to the built-in vectors instead of the sheet;
    // the other bits are the vector's slot.
    const int32_t lodFade = int32_t(FastPropertyName::kBuiltinVectorFlag | kShaderVecLODFade);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    struct Case
    {
        const char* what;
        PatchKind kind;
        // In order: the value's offset in the sheet, the name index, and the byte offset in the
        // list's data. A sheet offset of -1 means the value is looked up by name.
        PatchEntry patch;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"a vector missing from the sheet", kPatchVector, {-1, missing, 0}, {0, 0, 0, 0}},
        {"a vector found by name", kPatchVector, {-1, tint.index, 0}, {1, 2, 3, 4}},
        {"a vector at its offset", kPatchVector, {sheet.FindVector(tint), tint.index, 0}, {1, 2, 3, 4}},
        {"a matrix missing from the sheet", kPatchMatrix, {-1, missing, 0}, identity},
        {"a float missing from the sheet", kPatchScalar, {-1, missing, 0}, {0}},
        {"a float naming built-in vector 60", kPatchScalar, {-1, lodFade, 0}, {0.25f}},
        {"a vector naming built-in vector 60", kPatchVector, {-1, lodFade, 0}, {0.25f, 2, 3, 4}},
        {"an integer missing from the sheet", kPatchBuffer, {-1, missing, 0}, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(First(Resolve(c.kind, c.patch, builtins, &sheet), c.expected.size()), c.expected) << c.what;
}

TEST(PatchRecord, ValuesTravelKindByKindPackedAndLandAtTheirOffsets)
{
    PropertySheet sheet(kMemShader);
    const FastPropertyName tint = PropertyName("_DisplayListTint");
    sheet.SetVector(tint, {1, 2, 3, 4});
    const int32_t missing = PropertyName("_DisplayListMissing").index;

    ThreadedRecordingContext context;
    // Listed out of kind order: integers, then vectors, then a matrix.
    context.patches.lists[kPatchBuffer].push_back({-1, missing, 96});
    // The destinations fill the 100 bytes without a gap: vectors at 0 and 16, the matrix at 32 to
    // 95, the integer at 96 to 99.
    context.patches.lists[kPatchVector].push_back({-1, tint.index, 0});
    context.patches.lists[kPatchVector].push_back({-1, missing, 16});
    context.patches.lists[kPatchMatrix].push_back({-1, missing, 32});
    const std::vector<uint8_t> recorded(100, 0xEE);
    ThreadedDisplayList* list = ThreadedDisplayList::Create(recorded.data(), recorded.size(), context);

    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    list->GetData().WritePatchValues(stream, &sheet);
    // Exactly the values and no tags or offsets between them. As 25 floats, the vectors are 0 to
    // 7, the matrix 8 to 23 and the integer 24.
    ASSERT_EQ(stream.GetCurrentSize(), 2 * 16 + 64 + 4u);
    float written[25];
    std::memcpy(written, stream.GetBuffer(), sizeof(written));
    EXPECT_EQ(std::vector<float>(written, written + 8), (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(written[8], 1.0f) << "then the matrix";
    EXPECT_EQ(written[24], 0.0f) << "then the integer";

    stream.WriteSubmitData();
    // With nothing in the stream to tell the values apart, reading has to walk the kinds in the
    // order in which they were written.
    list->GetData().ReadPatchValues(stream);
    EXPECT_EQ(std::memcmp(list->GetData().bytes.data(), stream.GetBuffer(), 100), 0);
    list->Release();
}

TEST_F(DisplayLists, AListOfStateChangesPlaysOnceWhenRecordedAndAgainAtEachCall)
{
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport({0, 0, 2, 2});
    // Without this wait, a count of zero could just mean that the worker had not got there yet.
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 0) << "nothing runs while it is recorded";
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 1);
    list->Call(nullptr);
    list->Call(nullptr);
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 3);
    list->Release();
}

TEST_F(DisplayLists, ARecordingWithATextureUploadRunsOnceAndGivesNoList)
{
    const uint8_t texel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(client->BeginRecording());
    // The upload keeps this recording from becoming a list. EndRecording then answers false and
    // leaves the pointer null, yet the commands still run.
    client->UploadTexture2D(client->CreateTextureID(), 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(client->EndRecording(&list, nullptr));
    EXPECT_EQ(list, nullptr);
    CatchUp();
    EXPECT_EQ(Real().Count("UploadTexture2D"), 1);
}

TEST_F(DisplayLists, ASecondRecordingIsRefusedWhileOneIsOpen)
{
    ASSERT_TRUE(client->BeginRecording());
    LogCapture log;
    // The refusal leaves the open recording alone, so EndRecording below still gives its list.
    EXPECT_FALSE(client->BeginRecording());
    EXPECT_TRUE(log.Contains("a display list is already being recorded"));
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client->EndRecording(&list, nullptr));
    list->Release();
    EXPECT_FALSE(client->EndRecording(&list, nullptr)) << "nothing is being recorded any more";
}

TEST_F(DisplayLists, ACallOfAListWithoutPatchesWritesTheCommandAndTheListOnly)
{
    GfxDisplayList* inner = nullptr;
    client->BeginRecording();
    client->SetViewport({0, 0, 1, 1});
    client->EndRecording(&inner, nullptr);

    client->BeginRecording();
    inner->Call(nullptr);
    // The id at 0, the list pointer at the next multiple of 8.
    EXPECT_EQ(client->GetCurrentStream().GetCurrentSize(), 16u);
    GfxDisplayList* outer = nullptr;
    // Ending a recording plays it, so the inner list ran once at its own end and runs again here.
    client->EndRecording(&outer, nullptr);
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 2) << "the inner list played when each ended";
    outer->Release();
    inner->Release();
}

TEST_F(DisplayLists, ListsNestFourDeepOnTheWorkerAndADeeperCallIsRefused)
{
    std::vector<GfxDisplayList*> lists;
    LogCapture log;
    // Each list calls the one before it and plays once when its recording ends. Lists one to four
    // reach the viewport, one count each. The fifth would need five levels and is cut off, so the
    // total stays at 4.
    for (int depth = 1; depth <= 5; ++depth)
    {
        client->BeginRecording();
        if (!lists.empty())
            lists.back()->Call(nullptr);
        else
            client->SetViewport({0, 0, 1, 1});
        GfxDisplayList* list = nullptr;
        client->EndRecording(&list, nullptr);
        lists.push_back(list);
    }
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 4) << "the five-deep play stops before the innermost list";
    EXPECT_EQ(log.Count("the graphics worker takes at most 4 nested display lists"), 1);
    for (GfxDisplayList* list : lists)
        list->Release();
}

TEST_F(DisplayLists, AfterACallTheShaderStagesAreTheListsAndOtherwiseThoseWhenRecordingBegan)
{
    // The program type is what differs from the plain program: with this one set the vertex stage
    // counts as active, with the plain one it does not.
    struct LinkedProgram final : GpuProgram
    {
        LinkedProgram() { m_ProgramType = kGpuProgramLinkedGLSL; }
        void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
    };
    static const GpuProgramParameters noParameters;
    LinkedProgram linked;
    RecordingRealDevice::Program plain;
    const auto setProgram = [this](GpuProgram* program) {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &noParameters};
        client->SetShadersMainThread(programs, parameters, nullptr);
    };
    setProgram(&linked);
    client->BeginRecording();
    EXPECT_TRUE(client->IsShaderActive(kShaderVertex));
    setProgram(&plain);
    EXPECT_FALSE(client->IsShaderActive(kShaderVertex));
    client->SetStencilRefBits(3);
    GfxDisplayList* list = nullptr;
    client->EndRecording(&list, nullptr);
    EXPECT_FALSE(client->IsShaderActive(kShaderVertex));
    EXPECT_EQ(client->GetStencilRefBits(), 3);

    // Both values are moved away from the list's, so the checks after the call show what the call
    // itself changed.
    setProgram(&linked);
    client->SetStencilRefBits(0);
    list->Call(nullptr);
    EXPECT_FALSE(client->IsShaderActive(kShaderVertex));
    EXPECT_EQ(client->GetStencilRefBits(), 3);
    // Lets the worker finish before the two programs, which are locals, go out of scope.
    CatchUp();
    list->Release();
}

TEST_F(DisplayLists, AListCalledFromAnotherLivesAsLongAsTheOtherPlaysIt)
{
    GfxDisplayList* inner = nullptr;
    client->BeginRecording();
    client->SetViewport({0, 0, 1, 1});
    client->EndRecording(&inner, nullptr);
    GfxDisplayList* outer = nullptr;
    client->BeginRecording();
    // The recorded call makes the outer list keep the inner one alive, so the test can give up its
    // own reference before the plays.
    inner->Call(nullptr);
    client->EndRecording(&outer, nullptr);
    // Only the outer list is kept; every play of it plays the inner one.
    inner->Release();
    for (int play = 0; play < 3; ++play)
        outer->Call(nullptr);
    CatchUp();
    EXPECT_EQ(Real().Count("SetViewport"), 2 + 3);
    outer->Release();
}
