// A skinned mesh skinned by the frame's skinning entry on the CPU (a device
// geometry job) and by transform feedback, each drawn by its renderer on the
// software rasterizer: both must give the same pixels.
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kScreen = 16;

const char* const kVertexShader = "#version 300 es\n"
                                  "in vec3 vertex;\n"
                                  "void main() { gl_Position = vec4(vertex, 1.0); }\n";
const char* const kFragmentShader = "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "out vec4 color;\n"
                                    "void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }\n";

// A triangle in clip space, its first vertex on bone 0, its last on bone 1
// and the middle one half on each; the bones sit at (0.5, 0, 0) and (0, 0.5, 0).
class SkinningFrameTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_Device = static_cast<GfxDeviceGLES*>(GLESTestDevice::Get(kScreen, kScreen));
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "no OpenGL ES 3 context here";
        ASSERT_TRUE(GetGraphicsCaps().hasTransformFeedback);
        SetGfxDevice(m_Device);
        GLDispatchGLES& dispatch = m_Device->GetDispatch();
        GLuint vertex = dispatch.CompileShader(0, kVertexShader);
        GLuint fragment = dispatch.CompileShader(4, kFragmentShader);
        m_Program = dispatch.CreateProgram(vertex, 0, 0, 0, fragment);
        dispatch.gl.glBindAttribLocation(m_Program, 0, "vertex");
        dispatch.LinkProgram(m_Program);
        dispatch.DeleteShader(&vertex);
        dispatch.DeleteShader(&fragment);
        ASSERT_TRUE(dispatch.CheckProgram(&m_Program));
        m_PoseBuffer = m_Device->CreateGPUSkinningPoseBuffer();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        if (m_Mesh != nullptr)
            DeleteObject(m_Mesh);
        GetSkinningSettings() = SkinningSettings();
        if (m_Device == nullptr)
            return;
        m_Device->EndAllGeometryJobs();
        m_Device->DeleteGPUSkinningPoseBuffer(m_PoseBuffer);
        m_Device->GetDispatch().DeleteProgram(&m_Program);
        m_Device->ForgetBoundProgram();
        SetGfxDevice(nullptr);
    }

    SkinnedMeshRenderer& MakeSkinnedTriangle()
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0, 0.5f, 0)};
        m_Mesh->SetVertices(positions, 3);
        const uint32_t indices[3] = {0, 1, 2};
        m_Mesh->SetTriangles(indices, 3, 0);
        const BoneInfluence skin[3] = {
            {{1, 0, 0, 0}, {0, 1, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
        m_Mesh->SetSkin(skin, 3);
        Matrix4x4f identity;
        identity.SetIdentity();
        const Matrix4x4f poses[2] = {identity, identity};
        m_Mesh->SetBindPoses(poses, 2);

        GameObject& gameObject = MakeObject("skinned");
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMesh(m_Mesh->GetInstanceID());
        renderer.SetQuality(2);
        renderer.SetGPUPoseBuffer(m_PoseBuffer);
        InstanceID bones[2];
        const Vector3f bonePositions[2] = {Vector3f(0.5f, 0, 0), Vector3f(0, 0.5f, 0)};
        for (int i = 0; i < 2; ++i)
        {
            GameObject& bone = MakeObject("bone");
            TransformOf(bone).SetPosition(bonePositions[i]);
            bones[i] = TransformOf(bone).GetInstanceID();
        }
        renderer.SetBones(bones, 2);
        Renderer::UpdatePendingRenderers(true);
        return renderer;
    }

    // Skins for the frame, has the renderer draw over a black screen and
    // reads the screen back. The CPU skinning job is still running when the
    // renderer draws.
    std::vector<uint8_t> SkinAndDraw(SkinnedMeshRenderer& renderer)
    {
        UpdateAllSkinnedMeshes(kSkinForRender);
        GLDispatchGLES& dispatch = m_Device->GetDispatch();
        m_Device->SetViewport(RectInt(0, 0, kScreen, kScreen));
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = kFuncDisabled;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->ForgetBoundProgram();
        dispatch.UseProgram(m_Program);
        VertexChannelBindings channels;
        channels.Bind(kShaderChannelVertex, 0);
        renderer.Render(0, channels);
        std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        return pixels;
    }

    // Zeroes the skinned vertices, so that a pass that writes none draws nothing.
    void WipeSkinnedVertices(SkinnedMeshRenderer& renderer)
    {
        GLDispatchGLES& dispatch = m_Device->GetDispatch();
        const std::vector<float> zeros(9, 0.0f);
        dispatch.BindArrayBuffer(static_cast<VertexBufferGLES*>(renderer.GetDestinationBuffer())->GetGLName());
        dispatch.gl.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(zeros.size() * sizeof(float)), zeros.data());
    }

    static bool Covered(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels[size_t(y * kScreen + x) * 4] == 255;
    }

    GfxDeviceGLES* m_Device = nullptr;
    GLuint m_Program = 0;
    GPUSkinningPoseBuffer* m_PoseBuffer = nullptr;
    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(SkinningFrameTest, CPUAndTransformFeedbackSkinningDrawTheSamePixels)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedTriangle();

    GetSkinningSettings().gpuSkinning = false;
    ASSERT_FALSE(renderer.UseGPUSkinning());
    m_Device->GetFrameStats().ResetCounters();
    const std::vector<uint8_t> cpu = SkinAndDraw(renderer);
    // Only skinning on the GPU counts in the frame statistics.
    EXPECT_EQ(m_Device->GetFrameStats().counters.skinnedMeshes, 0);
    ASSERT_EQ(cpu.size(), size_t(kScreen) * kScreen * 4);

    WipeSkinnedVertices(renderer);
    GetSkinningSettings().gpuSkinning = true;
    ASSERT_TRUE(renderer.UseGPUSkinning());
    m_Device->GetFrameStats().ResetCounters();
    const std::vector<uint8_t> gpu = SkinAndDraw(renderer);
    EXPECT_EQ(m_Device->GetFrameStats().counters.skinnedMeshes, 1);
    EXPECT_EQ(m_Device->GetFrameStats().counters.skinnedVertices, 3);
    ASSERT_EQ(gpu.size(), cpu.size());

    // The skinned triangle (0, -0.5), (0.75, -0.25), (0, 1) covers the pixel
    // at clip (0.56, -0.19), which the unskinned one leaves, and leaves the
    // one at clip (-0.31, -0.31), which the unskinned one covers.
    EXPECT_TRUE(Covered(cpu, 12, 6));
    EXPECT_FALSE(Covered(cpu, 5, 5));
    const auto covered = std::count_if(cpu.begin(), cpu.end(), [](uint8_t value) { return value == 255; });
    EXPECT_GT(covered, 10);
    EXPECT_EQ(cpu, gpu);
}

// Fewer bones than bind poses: the renderer is not skinned this frame and
// draws nothing, neither the unskinned mesh nor last frame's vertices.
TEST_F(SkinningFrameTest, ARendererNotSkinnedThisFrameDrawsNothing)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedTriangle();
    GetSkinningSettings().gpuSkinning = false;
    const std::vector<uint8_t> skinned = SkinAndDraw(renderer);
    ASSERT_TRUE(Covered(skinned, 12, 6));

    const InstanceID oneBone = TransformOf(*renderer.GetGameObjectPtr()).GetInstanceID();
    renderer.SetBones(&oneBone, 1);
    const std::vector<uint8_t> pixels = SkinAndDraw(renderer);
    ASSERT_EQ(pixels.size(), skinned.size());
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            ASSERT_FALSE(Covered(pixels, x, y)) << x << ", " << y;
}
