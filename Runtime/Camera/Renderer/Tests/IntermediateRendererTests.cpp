/*
 * Tests canvas batches, the lists that hold intermediate renderers, and procedural draws, by
 * comparing what a logging device receives with the expected calls. The fixture owns that device,
 * which makes itself the current one, so draws made by a test end up in its log. Batches go to the
 * given camera's list, or to the scene's global list without a camera. The fixture empties the
 * global list and restores the graphics capabilities after each test, which lets tests change both
 * freely.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Lists the property blocks and draw ranges the device receives, in order.
class IntermediateDrawLogDevice : public NullGfxDevice
{
public:
    // The device is current exactly as long as it lives. A second one alive at the same time would
    // leave no current device once either was destroyed.
    IntermediateDrawLogDevice() { SetGfxDevice(this); }
    ~IntermediateDrawLogDevice() override { SetGfxDevice(nullptr); }

    void SetShaderProperties(const ShaderPropertyBlock& properties) override
    {
        // Logs the number of values, not of properties: one vector appears as "properties 4".
        log.push_back("properties " + std::to_string(properties.GetValues().size()));
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings&) override
    {
        lastIndexBuffer = indexBuffer;
        // A draw with any other number of streams leaves an empty source, so a check of the buffer
        // or stride then fails.
        lastStream = streamCount == 1 ? streams[0] : VertexStreamSource{};
        lastDeclaration = declaration;
        // One entry for each range, so the log reads the same whether the ranges arrive in one
        // call or in several.
        for (int i = 0; i < rangeCount; ++i)
            log.push_back("draw " + std::to_string(ranges[i].firstIndexByte));
    }
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int instanceCount) override
    {
        log.push_back("procedural " + std::to_string(vertexCount) + "x" + std::to_string(instanceCount));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, uint32_t offset) override
    {
        log.push_back("indirect " + std::to_string(buffer) + "+" + std::to_string(offset));
    }

    std::vector<std::string> log;
    IndexBuffer* lastIndexBuffer = nullptr;
    VertexStreamSource lastStream;
    VertexDeclaration* lastDeclaration = nullptr;
};

// The graphics capabilities the test changes are put back after it.
class IntermediateRendererTest : public testing::Test
{
protected:
    IntermediateRendererTest() : m_SavedCaps(GetGraphicsCaps()) {}
    ~IntermediateRendererTest() override
    {
        // The destructor's body runs before the members go, so the renderers are destroyed while
        // the device is still current.
        GetRendererScene().ClearGlobalIntermediateRenderers();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // The buffers and the declaration are made-up addresses that the log device only stores for
    // comparison. The local box has its centre at (1, 0, 0), away from the origin, so that a scale
    // shows in the centre as well as in the extents.
    static CanvasBatchIntermediateRenderer* MakeCanvasBatch(int layer, const Matrix4x4f& matrix, Camera* camera,
                                                            int subSortOrder = 0)
    {
        return CreateCanvasBatchIntermediateRenderer(
            reinterpret_cast<VertexBuffer*>(0x100), reinterpret_cast<VertexDeclaration*>(0x200), 24,
            reinterpret_cast<IndexBuffer*>(0x300), matrix, subSortOrder, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)),
            -42, layer, 0, false, camera);
    }

    static Matrix4x4f IntermediateTranslation(const Vector3f& position)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        return matrix;
    }

    IntermediateDrawLogDevice device;

private:
    // Declared after the device, so the copy is taken once the device has been constructed.
    GraphicsCaps m_SavedCaps;
};

// Between the two counters one draw call in one batch added the primitives
// and vertices.
void ExpectOneDrawCounted(const GfxFrameCounters& before, const GfxFrameCounters& after, int primitives, int vertices)
{
    EXPECT_EQ(after.drawCalls - before.drawCalls, 1);
    EXPECT_EQ(after.batches - before.batches, 1);
    EXPECT_EQ(after.primitives - before.primitives, primitives);
    EXPECT_EQ(after.primitivesCounted - before.primitivesCounted, primitives);
    EXPECT_EQ(after.vertices - before.vertices, vertices);
}

// An intermediate renderer on the heap that counts its destructions.
class CountedIntermediateRenderer : public IntermediateRenderer
{
public:
    // The count belongs to the test, which can still read it when the renderer is gone; it must
    // outlive the renderer.
    explicit CountedIntermediateRenderer(int& destroyed) : IntermediateRenderer(kRendererSprite), m_Destroyed(destroyed)
    {
    }
    ~CountedIntermediateRenderer() override { ++m_Destroyed; }
    void Render(int, const VertexChannelBindings&) override {}
    void ClearDrawData() override {}

private:
    int& m_Destroyed;
};

TEST_F(IntermediateRendererTest, ACanvasBatchDrawsEachRangeWithOnlyItsOwnBlock)
{
    CanvasBatchIntermediateRenderer* batch = MakeCanvasBatch(5, IntermediateTranslation(Vector3f(0, 0, 0)), nullptr, 7);
    ASSERT_NE(batch, nullptr);
    ShaderPropertyBlock block;
    FastPropertyName tintName;
    tintName.Init("_Tint");
    const float tint[4] = {1, 0, 0, 1};
    block.AddVector(tintName, tint);
    // The same range object is changed and added three times, so the expected offsets 0, 12 and 24
    // also show that the batch keeps its own copy of each.
    DrawBuffersRange range;
    range.firstIndexByte = 0;
    batch->AddDrawRange(range, nullptr);
    range.firstIndexByte = 12;
    batch->AddDrawRange(range, &block);
    range.firstIndexByte = 24;
    batch->AddDrawRange(range, nullptr);

    batch->Render(3, VertexChannelBindings{});

    // The block's four values come right before the range they were added with, and neither
    // neighbour sets any properties.
    EXPECT_EQ(device.log, (std::vector<std::string>{"draw 0", "properties 4", "draw 12", "draw 24"}));
    EXPECT_EQ(device.lastIndexBuffer, reinterpret_cast<IndexBuffer*>(0x300));
    EXPECT_EQ(device.lastStream.buffer, reinterpret_cast<VertexBuffer*>(0x100));
    EXPECT_EQ(device.lastStream.stride, 24u);
    EXPECT_EQ(device.lastDeclaration, reinterpret_cast<VertexDeclaration*>(0x200));
    EXPECT_EQ(batch->GetSubSortOrder(), 7);
    EXPECT_EQ(batch->GetMaterialID(0), -42);

    // The batch itself stays in the global list; it has merely no ranges left to draw.
    batch->ClearDrawData();
    device.log.clear();
    batch->Render(0, VertexChannelBindings{});
    EXPECT_TRUE(device.log.empty());
}

TEST_F(IntermediateRendererTest, InitializePlacesTheRendererAndKeepsLayersInRange)
{
    struct Case
    {
        int layer;
        int expectedLayer;
        uint32_t expectedMask;
    };
    // Layers 0 to 31 each have a bit in the 32-bit mask. 32 and 40 have none, so they are expected
    // to fall back to layer 0 with mask 1.
    const Case cases[] = {{0, 0, 1u}, {5, 5, 1u << 5}, {31, 31, 1u << 31}, {32, 0, 1u}, {40, 0, 1u}};
    for (const Case& c : cases)
    {
        CanvasBatchIntermediateRenderer* batch =
            MakeCanvasBatch(c.layer, IntermediateTranslation(Vector3f(0, 2, 0)), nullptr);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(batch->GetLayerMask(), c.expectedMask) << c.layer;
    }
    const IntermediateRendererList& global = GetRendererScene().GetGlobalIntermediateRenderers();
    ASSERT_EQ(global.GetCount(), std::size(cases));
    // Node 4 belongs to the last case, which asked for layer 40.
    EXPECT_EQ(global.GetNodes()[4].layer, 0) << "the node holds the corrected layer";

    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 2));
    CanvasBatchIntermediateRenderer* batch = MakeCanvasBatch(0, scaled, nullptr);
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->IsVisible());
    EXPECT_EQ(batch->GetTransformInfo().transformType, uint32_t(kUniformScaleTransform));
    // Scaling by 2 doubles both the centre (1, 0, 0) and the extents (1, 1, 1).
    EXPECT_EQ(batch->GetWorldAABB(), AABB(Vector3f(2, 0, 0), Vector3f(2, 2, 2)));
    EXPECT_EQ(global.GetBounds().back(), AABB(Vector3f(2, 0, 0), Vector3f(2, 2, 2)));
    // The first batch was only moved by (0, 2, 0), so its centre shifts and its extents stay.
    // Adding later batches has not disturbed its entry.
    EXPECT_EQ(global.GetBounds()[0], AABB(Vector3f(1, 2, 0), Vector3f(1, 1, 1)));
}

TEST_F(IntermediateRendererTest, ClearingFromAnIndexKeepsTheRenderersBeforeIt)
{
    int destroyed = 0;
    IntermediateRendererList list;
    std::vector<CountedIntermediateRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
    {
        // Allocated with plain new and never deleted here: the list destroys what it clears, as
        // the count shows. Each renderer gets its index as both x position and layer, so that a
        // mixed-up entry would be noticed.
        renderers.push_back(new CountedIntermediateRenderer(destroyed));
        renderers.back()->Initialize(IntermediateTranslation(Vector3f(float(i), 0, 0)),
                                     AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, i, 1, true);
        list.Add(*renderers.back());
    }

    // Destroys renderers 2 and 3. Their pointers in the vector dangle from here on, so the loop
    // below looks at the first two only.
    list.Clear(2);
    EXPECT_EQ(destroyed, 2);
    ASSERT_EQ(list.GetCount(), 2u);
    ASSERT_EQ(list.GetBounds().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(list.GetNodes()[size_t(i)].renderer, renderers[size_t(i)]);
        EXPECT_EQ(list.GetNodes()[size_t(i)].layer, i);
        EXPECT_EQ(list.GetBounds()[size_t(i)], AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)));
    }

    list.Clear(5);
    EXPECT_EQ(destroyed, 2) << "clearing past the end changes nothing";
    list.Clear(0);
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.GetBounds().empty());
}

TEST_F(IntermediateRendererTest, ARendererSubmittedForACameraIsGoneAfterItsListIsCleared)
{
    ScopedObject<Camera> camera;
    CanvasBatchIntermediateRenderer* first =
        MakeCanvasBatch(0, IntermediateTranslation(Vector3f(0, 0, 0)), camera.object);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 1u);
    EXPECT_EQ(GetRendererScene().GetGlobalIntermediateRenderers().GetCount(), 0u);

    // The next frame's renderer takes the block the cleared one gave back.
    camera->GetIntermediateRenderers().Clear(0);
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0u);
    CanvasBatchIntermediateRenderer* next = MakeCanvasBatch(0, IntermediateTranslation(Vector3f(0, 0, 0)), nullptr);
    // The first pointer is dangling and is only compared, not followed. The equal address shows
    // that the block was reused, although the new batch went to a different list.
    EXPECT_EQ(next, first);
    EXPECT_EQ(GetRendererScene().GetGlobalIntermediateRenderers().GetCount(), 1u);
    GetRendererScene().ClearGlobalIntermediateRenderers();
    EXPECT_EQ(GetRendererScene().GetGlobalIntermediateRenderers().GetCount(), 0u);
}

TEST_F(IntermediateRendererTest, ProceduralDrawsCheckInstancingAndCountTheirVertices)
{
    // A single instance must still be drawn without instancing support; two must be refused.
    GetGraphicsCaps().hasInstancing = false;
    // A copy rather than a reference, since the device goes on counting in its own counters while
    // the test compares against these.
    const GfxFrameCounters before = device.GetFrameStats().counters;
    DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(device.log, std::vector<std::string>{"procedural 6x1"});
    ExpectOneDrawCounted(before, device.GetFrameStats().counters, 6, 6);

    {
        LogCapture log;
        DrawProcedural(kPrimitiveTriangles, 6, 2);
        EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
        EXPECT_EQ(device.log.size(), 1u) << "nothing is drawn";
        // The refused draw leaves the count at the one draw made before it.
        EXPECT_EQ(device.GetFrameStats().counters.drawCalls - before.drawCalls, 1);
    }

    GetGraphicsCaps().hasInstancing = true;
    DrawProcedural(kPrimitiveTriangles, 6, 2);
    EXPECT_EQ(device.log.back(), "procedural 6x2");
    // 6 vertices from the first draw and 6 for each of the two instances here make 18.
    EXPECT_EQ(device.GetFrameStats().counters.vertices - before.vertices, 18);
}

TEST_F(IntermediateRendererTest, IndirectProceduralDrawsNeedSupportAndABuffer)
{
    struct Case
    {
        bool instancing;
        bool indirect;
        uint32_t buffer;
        const char* message;
    };
    // Each case breaks exactly one condition: no instancing, no indirect draws, or buffer 0 with
    // both supported.
    const Case refused[] = {
        {false, true, 3, "Can't do indirect Graphics.DrawProcedural"},
        {true, false, 3, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, 0, "Graphics.DrawProcedural with invalid buffer"},
    };
    for (const Case& c : refused)
    {
        GetGraphicsCaps().hasInstancing = c.instancing;
        GetGraphicsCaps().gles.hasDrawIndirect = c.indirect;
        LogCapture log;
        DrawProceduralIndirect(kPrimitiveTriangles, c.buffer, 16);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_TRUE(device.log.empty());
    }

    // The last refused case left both capabilities on, so a valid buffer is all that this draw
    // still needs.
    const GfxFrameCounters before = device.GetFrameStats().counters;
    DrawProceduralIndirect(kPrimitiveTriangles, 3, 16);
    EXPECT_EQ(device.log, std::vector<std::string>{"indirect 3+16"});
    // An indirect draw is expected to count as one primitive and one vertex, whatever the buffer
    // asks for.
    ExpectOneDrawCounted(before, device.GetFrameStats().counters, 1, 1);
}
} // namespace
