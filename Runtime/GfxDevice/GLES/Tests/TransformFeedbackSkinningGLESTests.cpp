/*
 * Runs GPU skinning on an OpenGL ES 3 device and compares the vertices it writes with values
 * worked out by hand. A test fills vertex buffers and a bone pose, submits a GPUSkinningInfo, and
 * maps the destination buffer to read the result. The global caps steer how bones reach the
 * shader, so tests change them before they create or grow a pose. The fixture owns the buffers and
 * poses and restores the caps after each test.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestFixture.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// An ES 3 device whose capabilities a test may change; they are put back.
class SkinningGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (HostGetGLESApi() != 0 && HostGetGLESApi() != kHostGLESApi3)
            HostDestroyGLESContext();
        ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3, 16, 16);
        LogCapture quiet;
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x)));
        ASSERT_NE(device, nullptr);
        // Saved once the device has been created, so these are its real caps, and before the check
        // below, so TearDown has a valid copy even if that check fails.
        savedCaps = GetGraphicsCaps();
        ASSERT_TRUE(savedCaps.hasTransformFeedback);
    }
    void TearDown() override
    {
        // Without a device nothing was saved, and the empty savedCaps must not overwrite the
        // global ones.
        if (!device)
            return;
        // Buffers and poses are deleted through the device, so this comes before the reset.
        for (VertexBuffer* buffer : buffers)
            device->DeleteVertexBuffer(buffer);
        for (GPUSkinningPoseBuffer* pose : poses)
            device->DeleteGPUSkinningPoseBuffer(pose);
        GetGraphicsCaps() = savedCaps;
        device.reset();
    }

    template<class T>
    VertexBuffer* Buffer(const std::vector<T>& contents)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(buffer, 0, contents.size() * sizeof(T), contents.data(), 0);
        buffers.push_back(buffer);
        return buffer;
    }
    GPUSkinningPoseBuffer* Pose(const std::vector<Matrix4x4f>& bones)
    {
        GPUSkinningPoseBuffer* pose = device->CreateGPUSkinningPoseBuffer();
        poses.push_back(pose);
        device->UpdateGPUSkinningPoseBuffer(pose, bones.data(), int(bones.size()));
        return pose;
    }
    // Maps the whole buffer and copies it out as floats, whatever the layout of its vertices. The
    // mapping ends before the return, since GL may not write to a buffer that is still mapped.
    std::vector<float> ReadBack(VertexBuffer* buffer)
    {
        GLDispatchGLES& dispatch = device->GetDispatch();
        const size_t size = buffer->GetBufferSize();
        dispatch.BindArrayBuffer(static_cast<VertexBufferGLES*>(buffer)->GetGLName());
        const void* mapped = dispatch.gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
        std::vector<float> floats(size / sizeof(float));
        if (mapped != nullptr)
            std::memcpy(floats.data(), mapped, size);
        dispatch.gl.glUnmapBuffer(GL_ARRAY_BUFFER);
        return floats;
    }

    std::unique_ptr<GfxDeviceGLES> device;
    GraphicsCaps savedCaps;
    std::vector<VertexBuffer*> buffers;
    std::vector<GPUSkinningPoseBuffer*> poses;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

uint32_t TransportKind(const GPUSkinningPoseBuffer* pose)
{
    return static_cast<const TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind();
}
} // namespace

TEST_F(SkinningGLESTest, BoneCapacityGrowsInStepsOfEightAndPicksTheTransportThatHoldsIt)
{
    std::vector<Matrix4x4f> bones(88, Translation(0, 0, 0));
    // Nine bones round up to 16. Sixteen still fit, and the seventeenth moves the capacity to 24.
    GPUSkinningPoseBuffer* pose = Pose({bones.begin(), bones.begin() + 9});
    EXPECT_EQ(pose->GetBoneCapacity(), 16u);
    device->UpdateGPUSkinningPoseBuffer(pose, bones.data(), 16);
    EXPECT_EQ(pose->GetBoneCapacity(), 16u);
    device->UpdateGPUSkinningPoseBuffer(pose, bones.data(), 17);
    EXPECT_EQ(pose->GetBoneCapacity(), 24u);

    // (1024 / 4 - 10) / 3 = 82 bones fit the uniforms.
    GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    caps.maxVertexUniformComponents = 1024;
    caps.maxUniformBlockSize = 16384;
    caps.useUniformBuffersForBones = true;
    // 80 bones are within the 82 and stay in plain uniforms, kind 0. 88 are over it, so the pose
    // changes to kind 1 while uniform buffers are allowed.
    device->UpdateGPUSkinningPoseBuffer(pose, bones.data(), 80);
    EXPECT_EQ(TransportKind(pose), 0u);
    device->UpdateGPUSkinningPoseBuffer(pose, bones.data(), 88);
    EXPECT_EQ(TransportKind(pose), 1u);
    caps.useUniformBuffersForBones = false;
    // A new pose makes its choice under the changed cap: with neither uniforms nor uniform buffers
    // to hold 88 bones, kind 2 is left.
    GPUSkinningPoseBuffer* other = Pose(bones);
    EXPECT_EQ(TransportKind(other), 2u);
}

TEST_F(SkinningGLESTest, OneBoneSkinningMovesPositionsByTheBoneThroughEveryTransport)
{
    struct Transport
    {
        int maxVertexUniformComponents;
        bool useUniformBuffers;
        uint32_t kind;
    };
    // A limit of 0 uniform components leaves no room for bones, which rules out kind 0. The flag
    // then decides between kinds 1 and 2.
    const Transport transports[] = {{savedCaps.gles.maxVertexUniformComponents, false, 0}, {0, true, 1}, {0, false, 2}};
    for (const Transport& transport : transports)
    {
        SCOPED_TRACE(testing::Message() << "transport " << transport.kind);
        GetGraphicsCaps().gles.maxVertexUniformComponents = transport.maxVertexUniformComponents;
        GetGraphicsCaps().gles.useUniformBuffersForBones = transport.useUniformBuffers;
        // The caps have to be set before this line, because the pose picks its transport when it
        // gets its bones. Every vertex uses bone 1, so an offset of 9 in the result would mean
        // that bone 0 was read.
        GPUSkinningPoseBuffer* pose = Pose({Translation(9, 9, 9), Translation(1, 2, 3)});
        ASSERT_EQ(TransportKind(pose), transport.kind);

        GPUSkinningInfo info;
        // The stride is 12 bytes, three floats of position. The skin data is one bone index per
        // vertex, without weights.
        info.source = {Buffer(std::vector<float>{0, 0, 0, 10, 20, 30, -1, -1, -1}), 12};
        info.skinData = Buffer(std::vector<int32_t>{1, 1, 1});
        info.poseBuffer = pose;
        info.destination = Buffer(std::vector<float>(9, 0.0f));
        info.vertexCount = 3;
        device->SkinOnGPU(info);
        // Each position moves by (1, 2, 3): (10, 20, 30) becomes (11, 22, 33) and (-1, -1, -1)
        // becomes (0, 1, 2).
        EXPECT_EQ(ReadBack(info.destination), (std::vector<float>{1, 2, 3, 11, 22, 33, 0, 1, 2}));
    }
}

TEST_F(SkinningGLESTest, TwoBonesBlendPositionsAndCaptureNormalsAfterThem)
{
    GPUSkinningInfo info;
    // Position and normal per vertex.
    info.source = {Buffer(std::vector<float>{0, 0, 0, 0, 0, 2}), 24};
    struct TwoBones
    {
        float weights[2];
        int32_t indices[2];
    };
    info.skinData = Buffer(std::vector<TwoBones>{{{0.5f, 0.5f}, {0, 1}}});
    info.poseBuffer = Pose({Translation(2, 0, 0), Translation(0, 4, 0)});
    info.destination = Buffer(std::vector<float>(6, 0.0f));
    info.vertexCount = 1;
    info.bonesPerVertex = 2;
    // Two channels of three floats each are captured, so the one vertex fills all six floats of
    // the destination.
    info.channelMask = 1u << kShaderChannelVertex | 1u << kShaderChannelNormal;
    // Queued requests run together at the first flush.
    info.flush = false;
    device->SkinOnGPU(info);
    // Still zero, which shows that the request has only been queued.
    EXPECT_EQ(ReadBack(info.destination), std::vector<float>(6, 0.0f));
    info.flush = true;
    // A request with no vertices adds no work of its own and serves just to flush the queue.
    info.vertexCount = 0;
    device->SkinOnGPU(info);
    // Half of (2, 0, 0) plus half of (0, 4, 0) is (1, 2, 0). The normal ignores translation and
    // comes out at unit length, so (0, 0, 2) becomes (0, 0, 1).
    EXPECT_EQ(ReadBack(info.destination), (std::vector<float>{1, 2, 0, 0, 0, 1}));
}

TEST_F(SkinningGLESTest, ARequestWhoseBuffersCannotHoldItsVerticesIsDropped)
{
    GPUSkinningInfo info;
    info.source = {Buffer(std::vector<float>{0, 0, 0, 10, 20, 30}), 12};
    info.skinData = Buffer(std::vector<int32_t>{0, 0});
    info.poseBuffer = Pose({Translation(1, 2, 3)});
    info.destination = Buffer(std::vector<float>(6, 0.0f));
    // Three vertices need 3 * 12 = 36 bytes of source and of destination, but both hold 24, and
    // there are only two bone indices.
    info.vertexCount = 3;
    device->SkinOnGPU(info);
    EXPECT_EQ(ReadBack(info.destination), std::vector<float>(6, 0.0f));

    // The same buffers work for the two vertices they hold, so the dropped request did not disturb
    // later ones.
    info.vertexCount = 2;
    device->SkinOnGPU(info);
    EXPECT_EQ(ReadBack(info.destination), (std::vector<float>{1, 2, 3, 11, 22, 33}));
}
