/*
 * Tests clearing by a drawn quad, from the choice of pass to the state left on the device. The
 * fixture installs a finder that hands out gClearShader, which MakeClearShader builds from
 * generated text with a chosen number of passes. QuadRecordingDevice keeps the immediate-mode
 * calls and copies the matrices when the quad ends, so a test can compare the state during the
 * draw with the state after it.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Shaders/Assets/ClearWithQuad.h"
#include "Runtime/Shaders/Assets/Tests/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Lumacode::ProgramPass;
using Lumacode::ShaderText;

// Shared by the finder and the fixture; while it is null, the finder reports no clear shader.
Shader* gClearShader = nullptr;

Object* FindTestClearShader(int classID, const char* name)
{
    return classID == Shader::kClassID && std::string(name) == "Internal-Clear.shader" ? gClearShader : nullptr;
}

// Pass n writes colour for bit 0, depth for bit 1 and stencil for bit 2.
std::string ClearShaderText(int passes)
{
    std::string body = "SubShader { Cull Off ZTest Always ";
    // For n = 5, binary 101, the pass gets ColorMask RGBA, ZWrite Off and the stencil block; for n
    // = 2 it gets ColorMask 0, ZWrite On and no stencil block.
    for (int n = 0; n < passes; ++n)
        body += ProgramPass(std::string("ColorMask ") + ((n & 1) != 0 ? "RGBA" : "0") + " ZWrite " +
                            ((n & 2) != 0 ? "On" : "Off") +
                            ((n & 4) != 0 ? " Stencil { Ref 0 Comp Always Pass Replace }" : ""));
    return ShaderText("Hidden/Internal-Clear", body + " }");
}

// Keeps what immediate mode was given, and the matrices when it ended.
class QuadRecordingDevice final : public ShaderTestDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings*) override
    {
        this->topology = topology;
        // The vertices are those of the latest quad, while quads counts all of them.
        vertices.clear();
    }
    void ImmediateColor(float r, float g, float b, float a) override { color = {r, g, b, a}; }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z}); }
    void ImmediateEnd() override
    {
        ++quads;
        projectionAtEnd = GetProjectionMatrix();
        viewAtEnd = GetViewMatrix();
        wireframeAtEnd = GetWireframe();
    }

    GfxPrimitiveType topology = kPrimitiveTriangles;
    std::vector<float> color;
    std::vector<std::vector<float>> vertices;
    int quads = 0;
    Matrix4x4f projectionAtEnd;
    Matrix4x4f viewAtEnd;
    // Starts as true, so the test's check for false passes only if ImmediateEnd really recorded
    // the state.
    bool wireframeAtEnd = true;
};

class ClearWithQuadTest : public testing::Test
{
protected:
    ClearWithQuadTest() { SetBuiltinObjectFinder(&FindTestClearShader); }
    ~ClearWithQuadTest() override
    {
        // The destructor body runs before the device member is destroyed, so the shader is deleted
        // while its device still exists.
        if (gClearShader != nullptr)
            DeleteObject(gClearShader);
        gClearShader = nullptr;
        SetBuiltinObjectFinder(nullptr);
    }

    void MakeClearShader(int passes)
    {
        gClearShader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(gClearShader);
        gClearShader->SetScript(ClearShaderText(passes));
    }

    QuadRecordingDevice device;
};

TEST_F(ClearWithQuadTest, TheFlagsPickThePassAndAQuadCoversTheViewportAtTheFarPlane)
{
    // Eight passes cover every combination of the three bits for colour, depth and stencil.
    MakeClearShader(8);
    // This projection and the view below differ from the quad's own, so a missing restore would
    // show at the end.
    Matrix4x4f projection;
    projection.SetOrtho(-3, 3, -3, 3, 1, 50);
    device.SetProjectionMatrix(projection);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    device.SetWireframe(true);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    // Installed by the shader layer's registration as the device's way.
    ClearWithQuad(kGfxClearColor | kGfxClearStencil, color);

    ASSERT_EQ(device.quads, 1);
    EXPECT_EQ(device.topology, kPrimitiveQuads);
    EXPECT_EQ(device.color, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    // The quad's projection has its near plane at -1 and its far plane at 100, so z = -100 lies on
    // the far plane, and x and y from 0 to 1 fill the viewport.
    EXPECT_EQ(device.vertices,
              (std::vector<std::vector<float>>{{0, 0, -100}, {0, 1, -100}, {1, 1, -100}, {1, 0, -100}}));
    // Colour is bit 0 of the pass number and stencil is bit 2, so the state must be that of pass 1
    // + 4 = 5.
    ASSERT_NE(device.blend, nullptr);
    EXPECT_EQ(device.blend->sourceState.renderTargetWriteMask, 15) << "pass 5 writes colour";
    EXPECT_EQ(device.depth->sourceState.depthWrite, 0) << "and no depth";
    EXPECT_EQ(device.stencil->sourceState.stencilPassOpFront, kStencilOpReplace) << "and stencil";
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_EQ(0, std::memcmp(device.projectionAtEnd.m_Data, ortho.m_Data, sizeof(ortho.m_Data)));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, std::memcmp(device.viewAtEnd.m_Data, identity.m_Data, sizeof(identity.m_Data)));
    EXPECT_FALSE(device.wireframeAtEnd);

    EXPECT_EQ(0, std::memcmp(device.GetProjectionMatrix().m_Data, projection.m_Data, sizeof(projection.m_Data)));
    EXPECT_EQ(0, std::memcmp(device.GetViewMatrix().m_Data, view.m_Data, sizeof(view.m_Data)));
    EXPECT_TRUE(device.GetWireframe()) << "restored";
}

// The render loops clear a camera's partial viewport through GraphicsClear:
// with the clear shader that is one quad, not a device clear.
TEST_F(ClearWithQuadTest, APartialViewportIsClearedByTheQuad)
{
    MakeClearShader(8);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps outlive this test, so the old value is kept and put back after the last clear.
    const bool clearUsesViewport = caps.clearUsesViewport;
    caps.clearUsesViewport = false;
    device.SetRecording(true);
    device.SetViewport(RectInt{2, 2, 4, 4});
    // Counts over the whole recording, so the expected numbers add up: 0 after the first clear, 1
    // after the second.
    const auto deviceClears = [this] {
        const auto& calls = device.GetRecordedCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const auto& call) { return std::string(call.operation) == "Clear"; });
    };
    const float color[4] = {1, 0, 0, 1};
    GraphicsClear(kGfxClearColor, color, 1.0f, 0);
    EXPECT_EQ(device.quads, 1);
    EXPECT_EQ(device.color, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(deviceClears(), 0);
    // A device whose own clears keep to the viewport clears directly.
    caps.clearUsesViewport = true;
    GraphicsClear(kGfxClearColor, color, 1.0f, 0);
    caps.clearUsesViewport = clearUsesViewport;
    EXPECT_EQ(device.quads, 1);
    EXPECT_EQ(deviceClears(), 1);
}

TEST_F(ClearWithQuadTest, NothingIsDrawnWithoutAClearShaderOfEightPasses)
{
    const float color[4] = {0, 0, 0, 1};
    // No shader has been made yet, so the finder returns null.
    EXPECT_FALSE(ClearWithQuadUsingClearShader(kGfxClearAll, color));
    // With seven passes the highest number is 6, so pass 7, the one with all three bits, is
    // absent.
    MakeClearShader(7);
    EXPECT_FALSE(ClearWithQuadUsingClearShader(kGfxClearAll, color));
    EXPECT_EQ(device.quads, 0);
}
} // namespace
