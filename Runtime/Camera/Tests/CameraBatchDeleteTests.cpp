#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

namespace
{
// Cameras deleted in batches on the "BatchDeleteObjects" thread while the
// main thread goes on rendering. The thread runs only the destructors of
// what the main thread unregistered and cleaned up: under ThreadSanitizer a
// destructor that reaches the temporary pool or the grab textures races
// with the renders below.
class CameraBatchDeleteTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        m_OwnsPool = GetRenderBufferManager() == nullptr;
        CreateRenderBufferManager();
        StartBatchDeleteThread();
    }

    void TearDown() override
    {
        StopBatchDeleteThread();
        CameraRenderTest::TearDown();
        GetRenderBufferManager()->Cleanup();
        if (m_OwnsPool)
            DestroyRenderBufferManager();
    }

private:
    bool m_OwnsPool = false;
};

TEST_F(CameraBatchDeleteTest, ACameraDeletedInABatchGivesItsTexturesBackBeforeTheCommitWhileAnotherRenders)
{
    RenderBufferManager& pool = *GetRenderBufferManager();
    MakeCamera(0);
    for (int round = 0; round < 20; ++round)
    {
        GameObject* doomed = CreateGameObject("Doomed", "Transform", "Camera", nullptr);
        ASSERT_NE(doomed, nullptr);
        Camera& camera = *static_cast<Camera*>(doomed->FindComponentOfClass(Camera::kClassID));
        RenderTexture* texture = pool.GetTempBuffer(64, 32, 0, 7, 0, RenderBufferManager::kReadWriteDefault, 1, 64, 32);
        ASSERT_NE(texture, nullptr);
        camera.GetRenderPathContext().SetTemporaryTexture(4, texture);
        Manager().RenderOnscreenList();

        ImmediateDestroyObject(doomed, 0);
        EXPECT_TRUE(pool.m_TakenTextures.empty()) << "released on the main thread, round " << round;
        // The main thread renders on while the deletion thread frees the camera.
        for (int frame = 0; frame < 3; ++frame)
        {
            Manager().RenderOnscreenList();
            ReleaseGrabTextures();
        }
    }
}

// Records of a batch go to a stream the test reads, so the destructors wait.
class CameraDeletionStreamTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        m_Stream.Create(CommandStreamBuffer::kModeGrowable, 4096);
        SetBatchDeleteStream(&m_Stream);
    }
    void TearDown() override
    {
        SetBatchDeleteStream(nullptr);
        m_Stream.Destroy();
        CameraRenderTest::TearDown();
    }

    CommandStreamBuffer m_Stream;
};

// The clean-up on the main thread lets go of the command buffers; the
// destructor, run later by the deletion thread, has none left to release.
TEST_F(CameraDeletionStreamTest, ACamerasCleanUpReleasesItsCommandBuffersBeforeItsDestructorRuns)
{
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    GameObject* doomed = CreateGameObject("Doomed", "Transform", "Camera", nullptr);
    ASSERT_NE(doomed, nullptr);
    Camera& camera = *static_cast<Camera*>(doomed->FindComponentOfClass(Camera::kClassID));
    camera.GetCommandBuffers().Add(kCameraEventAfterEverything, *buffer);
    camera.GetCommandBuffers().Add(kCameraEventBeforeSkybox, *buffer);
    ASSERT_EQ(buffer->GetReferenceCount(), 3);

    ImmediateDestroyObject(doomed, 0);
    EXPECT_EQ(buffer->GetReferenceCount(), 1);
    // The game object, its transform and its camera.
    EXPECT_EQ(ReadAndDeleteBatch(m_Stream), 3);
    EXPECT_EQ(buffer->GetReferenceCount(), 1);
    buffer->Release();
}
} // namespace
