/*
 * Checks how chunks of the client's dynamic vertex buffer reach the real device. DrawChunk takes,
 * fills, releases and draws one chunk, and the tests then compare the events listed after CatchUp.
 * They cover empty and partly filled chunks, a client that holds the device itself, and a real
 * buffer that gives out no space.
 */
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestSupport.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint32_t kChunkStride = 12;

// A real device whose dynamic buffer refuses every chunk.
class RefusingRealDevice final : public RecordingRealDevice
{
public:
    // Replaces nothing but the dynamic buffer, so draws and viewports are still listed and can be
    // counted.
    DynamicVBO* CreateDynamicVBO() override { return new NullDynamicVBO(); }
};

class ThreadedDynamicVBOTest : public ThreadedClientTest
{
protected:
    // Takes a chunk of 4 vertices (and 6 indices when indexed), fills it,
    // releases it with the counts and draws it with the released counts.
    void DrawChunk(bool indexed, uint32_t vertices, uint32_t indices)
    {
        DynamicVBO& vbo = client->GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        // The handle links the three calls: it receives the memory here and identifies the chunk
        // at release and at the draw.
        vbo.GetChunk(kChunkStride, 4, indexed ? 6 : 0, kPrimitiveTriangles, chunk);
        if (chunk.vertices != nullptr)
            std::memset(chunk.vertices, 0, 4 * kChunkStride);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        if (indexed && chunk.indices != nullptr)
            std::memcpy(chunk.indices, quad, sizeof(quad));
        vbo.ReleaseChunk(chunk, vertices, indices);
        vbo.DrawChunk(chunk, VertexChannelBindings(), client->GetVertexDeclaration(VertexChannelLayout()));
    }
};
} // namespace

TEST_F(ThreadedDynamicVBOTest, AReleasedChunkIsSentAndDrawnOnlyWithTheDataItWasTakenFor)
{
    struct Case
    {
        bool indexed;
        uint32_t vertices;
        uint32_t indices;
        uint32_t drawnCount;
    };
    // An indexed chunk needs both vertices and indices, so {4, 0} and {0, 6} send nothing. Without
    // indices, 3 of the 4 vertices taken are enough and 3 are drawn.
    const Case cases[] = {
        {false, 0, 0, 0}, {false, 3, 0, 3}, {true, 4, 0, 0}, {true, 0, 6, 0}, {true, 4, 6, 6},
    };
    for (const Case& c : cases)
    {
        // The event list keeps growing over the cases, so each is judged by the difference.
        const int drawsBefore = Real().Count("DrawBuffers");
        const int chunksBefore = Real().Count("BeginVertexBufferWrite");
        DrawChunk(c.indexed, c.vertices, c.indices);
        CatchUp();
        const bool drawn = c.drawnCount != 0;
        EXPECT_EQ(Real().Count("BeginVertexBufferWrite") - chunksBefore, drawn ? 1 : 0) << "sent";
        EXPECT_EQ(Real().Count("DrawBuffers") - drawsBefore, drawn ? 1 : 0) << c.indexed << c.vertices << c.indices;
        if (drawn)
        {
            EXPECT_EQ(Real().LastDrawCount(), c.drawnCount) << "a draw of 0 counts draws what was released";
        }
    }
}

TEST_F(ThreadedDynamicVBOTest, WhileTheClientHoldsTheDeviceChunksGoStraightToTheRealBuffer)
{
    client->MakeContextCurrent();
    DrawChunk(true, 4, 6);
    // Gives the device back before CatchUp, which needs the worker to perform commands again.
    client->ReleaseContext();
    CatchUp();
    const int drawn = Real().IndexOf("DrawBuffers");
    ASSERT_GE(drawn, 0);
    EXPECT_TRUE(Real().Events()[size_t(drawn)].onMainThread);
}

TEST_F(ThreadedDynamicVBOTest, AChunkTheRealBufferRefusesIsStillConsumed)
{
    // Replaces the client that SetUp made.
    MakeClient(kGfxCreateThreaded, [](GfxRendererType) -> GfxDevice* { return new RefusingRealDevice; });
    DrawChunk(true, 4, 6);
    // If the worker left the refused chunk's data unread, it would take that data for the next
    // command and this viewport would not arrive.
    client->SetViewport({0, 0, 1, 1});
    CatchUp();
    EXPECT_EQ(Real().Count("DrawBuffers"), 0);
    EXPECT_EQ(Real().Count("SetViewport"), 1) << "the stream stayed in step";
}
