/*
 * Checks how the Metal device manages the GPU memory behind a vertex or index buffer. The fixture
 * gives each test one vertex buffer, and the tests change it through device calls, then look at
 * the Metal buffers underneath by address, length and contents. A dynamic buffer has three Metal
 * buffers and moves to the next one on the first write of a new frame, while a static one has a
 * single buffer that is replaced on update. Frames are advanced by bumping the counter, or by real
 * frames where completion matters.
 */
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr GfxBufferUsage kDynamic = 1;

class BuffersMetalTest : public MetalDeviceTest
{
protected:
    // A derived destructor runs before the base fixture is torn down, so the device is still there
    // to take the buffer back.
    ~BuffersMetalTest() override { m_Device.DeleteVertexBuffer(m_Buffer); }

    VertexBufferMetal& Buffer() { return *static_cast<VertexBufferMetal*>(m_Buffer); }
    // References to the three Metal buffers, which keep them alive.
    std::vector<GpuKitRef<GpuKitBuffer>> Held()
    {
        std::vector<GpuKitRef<GpuKitBuffer>> held;
        for (int i = 0; i < VertexBufferMetal::kBufferCount; ++i)
            held.emplace_back(Buffer().GetBuffer(i));
        return held;
    }
    // Moves the counter without starting or committing a frame, which is enough to make the next
    // write count as a new frame's.
    void NextFrame() { State().frameCounter.fetch_add(1); }
    // Besides the device's own (its constants and default attributes).
    int LiveBuffers() { return Gpu().GetLiveBufferCount() - m_DeviceBuffers; }

    // Members initialise in declaration order, so this count is taken before m_Buffer is created;
    // declared after it, the baseline could include the test's own memory.
    const int m_DeviceBuffers = Gpu().GetLiveBufferCount();
    VertexBuffer* m_Buffer = m_Device.CreateVertexBuffer();
};

TEST_F(BuffersMetalTest, DynamicUpdatesKeepTheirBuffersUntilTheSizeChanges)
{
    const std::vector<uint8_t> first(64, 1);
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, first.size(), first.data(), 0);
    EXPECT_EQ(LiveBuffers(), 3);
    // The references matter for the comparisons by address below: a released buffer's address
    // could be handed out again and pass for the old buffer.
    const std::vector<GpuKitRef<GpuKitBuffer>> before = Held();

    const std::vector<uint8_t> second(64, 2);
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, second.size(), second.data(), 0);
    EXPECT_EQ(Held(), before) << "same size and usage: copied into the buffers it has";
    // Byte 63 is the last one of the update, so a 2 there in each of the three shows that none was
    // left with old data.
    for (int i = 0; i < VertexBufferMetal::kBufferCount; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(Buffer().GetBuffer(i)->GetContents())[63], 2);

    const std::vector<uint8_t> larger(96, 3);
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, larger.size(), larger.data(), 0);
    for (int i = 0; i < VertexBufferMetal::kBufferCount; ++i)
    {
        EXPECT_NE(Buffer().GetBuffer(i), before[i].Get()) << i;
        EXPECT_EQ(Buffer().GetBuffer(i)->GetLength(), 96u);
    }
    EXPECT_EQ(m_Buffer->GetBufferSize(), 96u);
    EXPECT_EQ(m_Device.GetFrameStats().counters.vertexUploads, 3);
    // The update that reused its buffers counts as an upload too, and data is counted once rather
    // than per copy: 224 bytes, not 672.
    EXPECT_EQ(m_Device.GetFrameStats().counters.vertexUploadBytes, 64 + 64 + 96);
}

TEST_F(BuffersMetalTest, WritesStepToTheNextBufferOncePerFrame)
{
    // Null data gives the buffer its size without supplying contents.
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, 32, nullptr, 0);
    NextFrame();
    void* first = m_Device.BeginVertexBufferWrite(m_Buffer, 0, 32);
    const int index = Buffer().GetCurrentIndex();
    EXPECT_EQ(m_Device.BeginVertexBufferWrite(m_Buffer, 16, 16), static_cast<uint8_t*>(first) + 16);
    EXPECT_EQ(Buffer().GetCurrentIndex(), index) << "two writes in one frame share a buffer";

    NextFrame();
    void* next = m_Device.BeginVertexBufferWrite(m_Buffer, 0, 32);
    // The index wraps, so a step from buffer 2 leads back to buffer 0.
    EXPECT_EQ(Buffer().GetCurrentIndex(), (index + 1) % 3);
    EXPECT_EQ(next, Buffer().GetCurrentBuffer()->GetContents());
    // Offset 16 plus 17 bytes ends at 33, one past the 32 the buffer holds, so no pointer is
    // returned.
    EXPECT_EQ(m_Device.BeginVertexBufferWrite(m_Buffer, 16, 17), nullptr) << "beyond the buffer's end";
}

TEST_F(BuffersMetalTest, TurningStaticReleasesTheOtherTwoBuffers)
{
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, 32, nullptr, 0);
    // A write in a new frame steps the index on, so the index of 0 expected below has to come from
    // the switch to static.
    NextFrame();
    m_Device.BeginVertexBufferWrite(m_Buffer, 0, 32);
    m_Device.UpdateVertexBuffer(m_Buffer, kGfxBufferStatic, 32, nullptr, 0);
    EXPECT_EQ(LiveBuffers(), 1);
    EXPECT_EQ(Buffer().GetCurrentIndex(), 0);
    EXPECT_FALSE(Buffer().IsDynamic());
    EXPECT_EQ(Buffer().GetBuffer(1), nullptr);

    GpuKitRef<GpuKitBuffer> old(Buffer().GetCurrentBuffer());
    m_Device.UpdateVertexBuffer(m_Buffer, kGfxBufferStatic, 32, nullptr, 0);
    EXPECT_NE(Buffer().GetCurrentBuffer(), old.Get()) << "a static buffer gets a new Metal buffer on every update";
}

TEST_F(BuffersMetalTest, ReplacingWithAnEmptyBufferKeepsTheSize)
{
    // Non-zero bytes make the zeroed contents of the replacement visible.
    const std::vector<uint8_t> bytes(48, 9);
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, bytes.size(), bytes.data(), 0);
    GpuKitRef<GpuKitBuffer> old(Buffer().GetCurrentBuffer());
    // Through the buffer interface, as the engine holds buffers.
    static_cast<GfxBuffer*>(m_Buffer)->ReplaceWithEmptyBuffer();
    ASSERT_NE(Buffer().GetCurrentBuffer(), old.Get());
    EXPECT_EQ(Buffer().GetCurrentBuffer()->GetLength(), 48u);
    EXPECT_EQ(static_cast<uint8_t*>(Buffer().GetCurrentBuffer()->GetContents())[0], 0);
}

TEST_F(BuffersMetalTest, ADynamicBufferWaitsForTheFrameThatLastWroteTheBufferItStepsOnto)
{
    // Committed frames now stay unfinished until something waits for them, which stands in for a
    // GPU running behind.
    m_Host.queue->SetHoldsCompletions(true);
    m_Device.UpdateVertexBuffer(m_Buffer, kDynamic, 16, nullptr, 0);
    std::vector<GpuKitRef<GpuKitCommandBuffer>> frames;
    // Three frames with one write each go once round the three buffers, so a fourth write has to
    // return to the one frame 1 used.
    for (int frame = 1; frame <= 3; ++frame)
    {
        StartDisplayFrame(2, 2);
        m_Device.BeginVertexBufferWrite(m_Buffer, 0, 16);
        frames.push_back(CommitFrame());
    }
    for (const GpuKitRef<GpuKitCommandBuffer>& frame : frames)
        EXPECT_EQ(frame->GetStatus(), kGpuKitStatusCommitted) << "the GPU lags three frames behind";

    StartDisplayFrame(2, 2);
    m_Device.BeginVertexBufferWrite(m_Buffer, 0, 16);
    EXPECT_EQ(frames[0]->GetStatus(), kGpuKitStatusCompleted) << "the buffer of frame 1 is written again";
    EXPECT_EQ(frames[1]->GetStatus(), kGpuKitStatusCommitted);
    // The wait goes no further than it must: frame 1 is finished, while frame 2 is still pending.
    EXPECT_EQ(State().lastCompletedFrame->load(), 1);
}

TEST_F(BuffersMetalTest, IndexBuffersAndDeclarationsFollowTheSameRules)
{
    IndexBuffer* indices = m_Device.CreateIndexBuffer();
    const uint16_t values[3] = {0, 1, 2};
    m_Device.UpdateIndexBuffer(indices, kGfxBufferStatic, sizeof(values), values, 0);
    m_Device.SetIndexBufferLabel(indices, "quad indices");
    auto& metal = *static_cast<IndexBufferMetal*>(indices);
    EXPECT_EQ(std::memcmp(metal.GetCurrentBuffer()->GetContents(), values, sizeof(values)), 0);
    EXPECT_EQ(metal.GetCurrentBuffer()->GetLabel(), "quad indices");
    EXPECT_EQ(m_Device.GetFrameStats().counters.indexUploadBytes, int(sizeof(values)));
    m_Device.DeleteIndexBuffer(indices);

    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(layout);
    // An equal layout gives back the same declaration object, so declarations can be compared by
    // pointer.
    EXPECT_EQ(m_Device.GetVertexDeclaration(layout), declaration);
    EXPECT_EQ(static_cast<VertexDeclarationMetal*>(declaration)->GetLayout().channels[0].dimension, 3);
}
} // namespace
