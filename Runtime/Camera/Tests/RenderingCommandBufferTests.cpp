/*
 * Runs command buffers whose byte streams are written by hand. CommandRecorder appends commands to
 * a buffer, Execute plays them against the global shader state, and the tests look at the
 * recording device, the log and the texture pool. Together they cover the release of temporary
 * textures, target binding and its restoration, the handling of malformed streams, and plugin
 * callbacks. The written field order, widths and padding must match what the executor reads, so a
 * change to the format has to be made on both sides.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include "Runtime/Camera/RenderLoops/Tests/TakenTexturesTestSupport.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/PassState.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Writes commands in the buffer's stream format.
class CommandRecorder
{
public:
    // Keeps a reference to the buffer's own byte array, so commands land in the buffer at once and
    // the buffer must outlive the recorder.
    explicit CommandRecorder(RenderingCommandBuffer& buffer) : m_Bytes(buffer.m_Commands) {}

    template<class T>
    CommandRecorder& Put(T value)
    {
        // The old size is the offset of the new value. Copying bytes avoids a store through a
        // pointer that may not be aligned for the type.
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + sizeof(T));
        std::memcpy(m_Bytes.data() + at, &value, sizeof(T));
        return *this;
    }
    // Pads with zero bytes, counted from the start of the stream: at offset 10, an alignment of 4
    // adds two bytes.
    CommandRecorder& AlignTo(size_t alignment)
    {
        while (m_Bytes.size() % alignment != 0)
            Put<uint8_t>(0);
        return *this;
    }
    // Every command starts at a multiple of four, whatever the length of the one before.
    CommandRecorder& Id(RenderingCommandBuffer::Command id) { return AlignTo(4).Put<int32_t>(id); }

    // Takes 12 bytes: the ID, the name index and the value. The test for a cut command depends on
    // this length.
    void SetGlobalScalar(FastPropertyName name, float value)
    {
        Id(RenderingCommandBuffer::kSetGlobalScalar).Put(name.index).Put(value);
    }
    void AcquireTemporary(FastPropertyName name, int width, int height)
    {
        Id(RenderingCommandBuffer::kAcquireTemporaryTexture).Put(name.index).Put(width).Put(height);
        Put<int32_t>(kRTFormatDefault).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(1);
    }
    void FreeTemporary(FastPropertyName name) { Id(RenderingCommandBuffer::kFreeTemporaryTexture).Put(name.index); }
    // A target identifier: texture, built-in type, temporary name.
    CommandRecorder& Target(InstanceID texture, int builtin, int32_t temporary)
    {
        // Always three 32-bit fields. The callers here pass texture 0, and -1 where no temporary
        // is meant.
        return Put<int32_t>(texture).Put<int32_t>(builtin).Put<int32_t>(temporary);
    }
    void SetRenderTarget(int builtin, int32_t temporary)
    {
        Id(RenderingCommandBuffer::kSetRenderTarget).Target(0, builtin, temporary).Put<int32_t>(0).Put<int32_t>(-1);
    }
    // Reads from the active target and writes to a temporary, with material 0 and pass -1. The two
    // 16-bit fields at the end keep the command a multiple of four bytes long.
    void BlitFromActiveTo(int32_t temporary)
    {
        Id(RenderingCommandBuffer::kBlit).Target(0, kBuiltinTargetCurrentActive, -1).Target(0, 0, temporary);
        Put<int32_t>(0).Put<int16_t>(-1).Put<int16_t>(0);
    }
    void DrawRenderer(InstanceID renderer, InstanceID material, int16_t pass)
    {
        // The pass is stored in 16 bits after another 16-bit field, so the two fill one aligned
        // word.
        Id(RenderingCommandBuffer::kDrawRenderer).Put<int32_t>(renderer).Put<int32_t>(material);
        Put<uint16_t>(0).Put<int16_t>(pass);
    }
    void PluginCallback(RenderingCommandBuffer::PluginEventCallback callback, int32_t eventID)
    {
        // The callback pointer must start at a multiple of eight. In an empty stream the ID takes
        // bytes 0 to 3, four zero bytes follow, and the pointer starts at 8.
        Id(RenderingCommandBuffer::kPluginCallback).AlignTo(8).Put(callback).Put(eventID).Put<int32_t>(0);
    }

private:
    dynamic_array<uint8_t>& m_Bytes;
};

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Buffers are deleted by their last Release.
struct BufferHandle
{
    // The name is what the expected log messages quote, so a change here has to be made in those
    // strings too.
    BufferHandle() : buffer(new RenderingCommandBuffer()) { buffer->m_Name = "Test buffer"; }
    ~BufferHandle() { buffer->Release(); }
    // A copy would release the same buffer a second time from its own destructor.
    BufferHandle(const BufferHandle&) = delete;
    BufferHandle& operator=(const BufferHandle&) = delete;
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer* buffer;
};

// Builds an entry straight from a name index, without registering a property name.
RenderingCommandBuffer::TemporaryTexture Entry(int32_t name, RenderTexture* texture)
{
    RenderingCommandBuffer::TemporaryTexture entry;
    entry.name.index = name;
    entry.texture = texture;
    return entry;
}

TEST(RenderingCommandBuffer, ReleasesEveryTemporaryTextureOnceInTakingOrder)
{
    TakenTemporaryTextures taken;
    BufferHandle buffer;
    // The names run 3, 1, 2 and the second texture comes first, so the result shows list order and
    // not an order by name or creation. The entry without a texture adds nothing to the pool.
    buffer->m_TemporaryRenderTextures.push_back(Entry(3, taken.second.object));
    buffer->m_TemporaryRenderTextures.push_back(Entry(1, nullptr));
    buffer->m_TemporaryRenderTextures.push_back(Entry(2, taken.first.object));

    buffer->ReleaseTemporaryRenderTextures();
    const auto& free = GetRenderBufferManager()->m_FreeTextures;
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free.front().texture.GetInstanceID(), taken.second->GetInstanceID());
    EXPECT_EQ(free.back().texture.GetInstanceID(), taken.first->GetInstanceID());
    EXPECT_TRUE(buffer->m_TemporaryRenderTextures.empty());
    // The storage itself is given up, not just the entries.
    EXPECT_EQ(buffer->m_TemporaryRenderTextures.capacity(), 0u);

    LogCapture log;
    // With the list already empty, a second release must not return a texture twice or log
    // anything.
    buffer->ReleaseTemporaryRenderTextures();
    EXPECT_EQ(taken.ReleaseCount(*taken.first), 1);
    EXPECT_EQ(log.Text(), "");
}

TEST(RenderingCommandBuffer, BorrowedStorageIsLeftToItsOwnerAndAnEmptyListUntouched)
{
    TakenTemporaryTextures taken;
    BufferHandle buffer;
    buffer->m_TemporaryRenderTextures.reserve(4);
    buffer->ReleaseTemporaryRenderTextures();
    // An empty list is left as it is, so the reserved capacity survives.
    EXPECT_EQ(buffer->m_TemporaryRenderTextures.capacity(), 4u);

    RenderingCommandBuffer::TemporaryTexture borrowed[] = {Entry(5, taken.first.object)};
    // The list now uses the local array as its storage, which it must neither free nor write to.
    buffer->m_TemporaryRenderTextures.assign_external(borrowed, borrowed + 1);
    buffer->ReleaseTemporaryRenderTextures();
    EXPECT_EQ(taken.ReleaseCount(*taken.first), 1);
    EXPECT_EQ(buffer->m_TemporaryRenderTextures.capacity(), 0u);
    // The texture has gone back to the pool, yet the owner's entry still holds its pointer.
    EXPECT_EQ(borrowed[0].texture, taken.first.object);
}

class CommandBufferTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        // The blit's copy material.
        MakeMaterial("Hidden/BlitCopy", {PlainPass()});
    }

    void Execute(RenderingCommandBuffer& buffer) { buffer.Execute(*Lumacode::GetGlobalShaderState()); }

    // Compares the text of the operation names, since two equal literals need not share an
    // address.
    int CountRecorded(const char* operation) const
    {
        int count = 0;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
            count += std::string(call.operation) == operation ? 1 : 0;
        return count;
    }
};

TEST_F(CommandBufferTest, GlobalValuesAloneRebindNoTarget)
{
    RenderTexture& target = MakeRenderTexture(16, 16);
    ASSERT_TRUE(SetActiveRenderTarget(&target, 0, -1, 0));
    BufferHandle buffer;
    CommandRecorder(*buffer.buffer).SetGlobalScalar(Name("_CommandScalar"), 2.5f);
    // Cleared after the target is bound, so that only calls made by the buffer itself are counted.
    device.ClearRecordedCalls();

    Execute(*buffer.buffer);
    EXPECT_EQ(CountRecorded("SetRenderTargets"), 0);
    const Lumacode::PropertySheet& sheet = *Lumacode::GetGlobalShaderState()->sheet;
    const int offset = sheet.FindFloat(Name("_CommandScalar"));
    // The lookup gives a negative offset for a name that the sheet does not hold.
    ASSERT_GE(offset, 0);
    EXPECT_EQ(sheet.GetFloat(offset), 2.5f);
    EXPECT_EQ(GetActiveRenderTexture(), &target);
}

// A blit into a live temporary draws one quad and the bound target comes
// back; into one freed earlier in the buffer it reports and draws nothing.
TEST_F(CommandBufferTest, BlitNeedsTheTemporaryToBeLive)
{
    // Buffers run inside a camera's render: the active target is its source.
    Manager().SetCurrentCamera(&MakeCamera());
    RenderTexture& target = MakeRenderTexture(16, 16);
    ASSERT_TRUE(SetActiveRenderTarget(&target, 0, -1, 0));
    const FastPropertyName temporary = Name("_BlitTemporary");
    // Both cases record the same blit; only the free command before it differs.
    for (const bool freeFirst : {false, true})
    {
        BufferHandle buffer;
        CommandRecorder recorder(*buffer.buffer);
        recorder.AcquireTemporary(temporary, 8, 8);
        if (freeFirst)
            recorder.FreeTemporary(temporary);
        recorder.BlitFromActiveTo(temporary.index);
        // Drops what the previous round drew, as the device is shared by both.
        device.quads.clear();
        LogCapture log;
        Execute(*buffer.buffer);
        if (freeFirst)
        {
            EXPECT_TRUE(log.Contains("CommandBuffer: temporary render texture _BlitTemporary not found while executing "
                                     "Test buffer (Blit destination)"))
                << log.Text();
            EXPECT_TRUE(device.quads.empty());
        }
        else
        {
            EXPECT_EQ(device.quads.size(), 1u);
            EXPECT_EQ(log.Text(), "");
        }
        // The target must be bound again in both cases, even after the failed blit.
        EXPECT_EQ(GetActiveRenderTexture(), &target);
        // No camera render runs here to return the temporary that the first case leaves taken, so
        // the test does it. The count after the loop depends on this.
        buffer->ReleaseTemporaryRenderTextures();
    }
    EXPECT_EQ(TakenTextureCount(), 0u);
}

TEST_F(CommandBufferTest, DrawRendererWithAPassBeyondTheMaterialsReports)
{
    Material& material = MakeMaterial("Test/TwoPasses", {PlainPass(), PlainPass()});
    Camera& camera = MakeCamera();
    auto* renderer =
        static_cast<SpriteRenderer*>(AddComponentByName(*camera.GetGameObjectPtr(), "SpriteRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    BufferHandle buffer;
    // The material has two passes, so 0 and 1 are the valid indices and 3 lies beyond them.
    CommandRecorder(*buffer.buffer).DrawRenderer(renderer->GetInstanceID(), material.GetInstanceID(), 3);
    LogCapture log;
    Execute(*buffer.buffer);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 3 in DrawRenderer")) << log.Text();
}

// Each stream ends the walk at its bad command: what follows never runs.
TEST_F(CommandBufferTest, UnknownOrOverlongCommandsEndTheWalk)
{
    struct Case
    {
        const char* name;
        void (*write)(CommandRecorder& recorder);
        const char* message;
    };
    // The "previous command: 10" in each message is the scalar command that the loop writes before
    // the bad one.
    const Case cases[] = {
        {"unknown id", [](CommandRecorder& r) { r.Id(RenderingCommandBuffer::Command(99)); },
         "Unknown RenderingCommandBuffer command: 99 (previous command: 10) in Test buffer"},
        {"cut command", [](CommandRecorder& r) { r.Id(RenderingCommandBuffer::kSetGlobalFloat4x4).Put<int32_t>(1); },
         "Unknown RenderingCommandBuffer command: 12 (previous command: 10) in Test buffer"},
        {"property block past the end",
         [](CommandRecorder& r) {
             // After the ID come 19 zero words and then a count of 0x10000000, far more data than
             // the single word left in the stream.
             r.Id(RenderingCommandBuffer::kDrawMesh);
             for (int i = 0; i < 19; ++i)
                 r.Put<int32_t>(0);
             r.Put<uint32_t>(0x10000000u).Put<uint32_t>(0);
         },
         "Unknown RenderingCommandBuffer command: 1 (previous command: 10) in Test buffer"},
    };
    for (const Case& c : cases)
    {
        BufferHandle buffer;
        CommandRecorder recorder(*buffer.buffer);
        // A valid first command, so the message has a previous command to name.
        recorder.SetGlobalScalar(Name("_BeforeBad"), 1.0f);
        c.write(recorder);
        // Messages that are reported once would otherwise stay silent if an earlier run had
        // already logged them.
        ClearReportMessageOnceHistory();
        LogCapture log;
        Execute(*buffer.buffer);
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
    }
    // A known command cut short never runs.
    BufferHandle cut;
    CommandRecorder(*cut.buffer).SetGlobalScalar(Name("_CutScalar"), 4.0f);
    // Leaves the ID and the name index but drops the four bytes of the value, so the scalar must
    // never reach the global sheet.
    cut->m_Commands.resize(8);
    LogCapture log;
    Execute(*cut.buffer);
    EXPECT_LT(Lumacode::GetGlobalShaderState()->sheet->FindFloat(Name("_CutScalar")), 0);
}

TEST_F(CommandBufferTest, UnfreedTemporariesGoBackToThePoolAfterTheRender)
{
    Camera& camera = MakeCamera();
    BufferHandle buffer;
    CommandRecorder recorder(*buffer.buffer);
    recorder.AcquireTemporary(Name("_KeptA"), 4, 4);
    recorder.AcquireTemporary(Name("_Freed"), -1, -1);
    recorder.AcquireTemporary(Name("_KeptB"), 8, 8);
    // One temporary is freed by a command while the other two are left for the camera to return
    // after its render.
    recorder.FreeTemporary(Name("_Freed"));
    camera.GetCommandBuffers().Add(kCameraEventAfterEverything, *buffer.buffer);

    // Culling comes first because rendering works from the record it fills.
    CameraCullRecord results;
    camera.Cull(results);
    camera.Render(results, kRenderSetViewport);
    // All three are in the pool: one freed by the buffer and two returned at the end.
    EXPECT_EQ(GetRenderBufferManager()->m_FreeTextures.size(), 3u);
    EXPECT_EQ(TakenTextureCount(), 0u);
    EXPECT_TRUE(buffer->m_TemporaryRenderTextures.empty());
}

TEST_F(CommandBufferTest, TheCameraTargetOfAScreenCameraIsTheBackBuffer)
{
    Camera& camera = MakeCamera();
    Manager().SetCurrentCamera(&camera);
    RenderTexture& target = MakeRenderTexture(16, 16);
    ASSERT_TRUE(SetActiveRenderTarget(&target, 0, -1, 0));
    BufferHandle buffer;
    CommandRecorder(*buffer.buffer).SetRenderTarget(kBuiltinTargetCameraTarget, -1);
    // Cleared after the test's own binding, so the two entries expected below are the buffer's
    // target and the restored one.
    device.boundColors.clear();

    Execute(*buffer.buffer);
    ASSERT_EQ(device.boundColors.size(), 2u);
    EXPECT_EQ(device.boundColors[0], device.GetBackBufferColorSurface());
    // The target bound before the buffer comes back.
    EXPECT_EQ(device.boundColors[1], target.GetColorSurface());
}

// The active render texture is named through the current camera: with no
// camera current the built-in type names none, which is the back buffer.
TEST_F(CommandBufferTest, TheActiveTargetIsNamedOnlyWhileACameraIsCurrent)
{
    Camera& camera = MakeCamera();
    RenderTexture& target = MakeRenderTexture(16, 16);
    // The cast gives both list elements the type Camera*, which the braced list needs to deduce
    // its type.
    for (Camera* current : {&camera, static_cast<Camera*>(nullptr)})
    {
        Manager().SetCurrentCamera(current);
        // Bound anew in each round, so both cases start from the same active target.
        ASSERT_TRUE(SetActiveRenderTarget(&target, 0, -1, 0));
        BufferHandle buffer;
        CommandRecorder(*buffer.buffer).SetRenderTarget(kBuiltinTargetCurrentActive, -1);
        device.boundColors.clear();

        Execute(*buffer.buffer);
        ASSERT_EQ(device.boundColors.size(), 2u);
        EXPECT_EQ(device.boundColors[0],
                  current != nullptr ? target.GetColorSurface() : device.GetBackBufferColorSurface())
            << (current != nullptr);
        EXPECT_EQ(device.boundColors[1], target.GetColorSurface());
    }
}

// The callback receives only a number, so it finds the test's vector through this pointer. It must
// be set before a registered callback can run, and it is cleared before the vector goes away.
std::vector<int>* gPluginEvents = nullptr;

void RecordPluginEvent(int eventID)
{
    gPluginEvents->push_back(eventID);
}

TEST_F(CommandBufferTest, OnlyRegisteredPluginCallbacksAreCalled)
{
    std::vector<int> events;
    gPluginEvents = &events;
    BufferHandle buffer;
    CommandRecorder(*buffer.buffer).PluginCallback(&RecordPluginEvent, 42);
    Execute(*buffer.buffer);
    // The first run ignores the callback because it is not registered yet, and leaves the vector
    // empty.
    EXPECT_TRUE(events.empty());

    RenderingCommandBuffer::RegisterPluginCallback(&RecordPluginEvent);
    // Running a buffer does not use up its commands, so the same recording can be played again.
    Execute(*buffer.buffer);
    // The registration does not belong to the buffer, so it would outlast this test if it were not
    // undone here.
    RenderingCommandBuffer::UnregisterPluginCallback(&RecordPluginEvent);
    EXPECT_EQ(events, std::vector<int>{42});
    gPluginEvents = nullptr;
}
// What a buffer's plugin event sees of the pass stencil switch.
std::vector<bool>* gAllowedPassStencil = nullptr;
// Runs in the middle of the buffer and samples the switch there, which no check after Execute
// could see.
void NotePassStencilState(int)
{
    gAllowedPassStencil->push_back(Lumacode::GetAllowPassStencilState());
}

// Inside a deferred loop's stencil passes, a buffer's draws still bind their
// passes' stencil state; the loop's setting comes back afterwards.
TEST_F(CommandBufferTest, ExecutionAllowsPassStencilStatesAndRestoresTheSwitch)
{
    std::vector<bool> seen;
    gAllowedPassStencil = &seen;
    RenderingCommandBuffer::RegisterPluginCallback(&NotePassStencilState);
    BufferHandle buffer;
    CommandRecorder(*buffer.buffer).PluginCallback(&NotePassStencilState, 1);
    // Starting from false shows that execution turns the switch on, and the check after each run
    // shows that the starting value returns.
    for (bool before : {false, true})
    {
        Lumacode::SetAllowPassStencilState(before);
        Execute(*buffer.buffer);
        EXPECT_EQ(Lumacode::GetAllowPassStencilState(), before);
    }
    RenderingCommandBuffer::UnregisterPluginCallback(&NotePassStencilState);
    // Both runs saw true, including the one that started with the switch off.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    gAllowedPassStencil = nullptr;
}
} // namespace
