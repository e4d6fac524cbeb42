/*
 * Drives the threaded client from this thread and checks both ends: what its getters answer at
 * once, and what a recording real device saw after the worker ran the commands. CatchUp therefore
 * comes before a look at the real device's record, while the client's own getters need no wait.
 * The tests cover creation, mirrored state, handing the device between threads, fences, render
 * targets and frame pacing.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace
{
// Products of such matrices add up in element 12, so one number tells which matrices went in.
Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[12] = x;
    return matrix;
}

using GfxDeviceClientCreation = ThreadedClientTest;
} // namespace

TEST_F(GfxDeviceClientCreation, CreationMakesTheClientTheRealDeviceAndTheThreadingModeTheFlagsAskFor)
{
    struct Case
    {
        int flags;
        int threadingMode;
        bool hasRealDevice;
    };
    // Flags of 0 still give a client with a real device, but in mode 2; of these cases the last
    // one alone has none.
    const Case cases[] = {
        {kGfxCreateThreaded, 1, true},
        {kGfxCreateThreaded | kGfxCreateNoWorkerThread, 1, true},
        {0, 2, true},
        {kGfxCreateClientOnly, 2, false},
    };
    for (const Case& c : cases)
    {
        MakeClient(c.flags);
        EXPECT_EQ(GetGfxThreadingMode(), c.threadingMode) << c.flags;
        EXPECT_EQ(&GetRealGfxDevice() == &client->GetRealDevice(), c.hasRealDevice) << c.flags;
        EXPECT_EQ(client->GetRendererType(), c.hasRealDevice ? kGfxRendererNull : kGfxRendererClientOnly);
        // A client alone takes calls outside a recording and does nothing.
        client->SetViewport({1, 2, 3, 4});
        CatchUp();
        // Without a real device there is no record of calls to ask.
        if (c.hasRealDevice)
        {
            EXPECT_EQ(Real().Count("SetViewport"), 1) << c.flags;
        }
    }
}

TEST_F(GfxDeviceClientCreation, ARealDeviceThatCannotBeMadeLeavesNoClient)
{
    // The factory answers null. Creation must then give up instead of handing out a client with
    // nothing behind it, and leave the threading mode at 0.
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, [](GfxRendererType) -> GfxDevice* { return nullptr; });
    EXPECT_EQ(CreateGfxDeviceWithOptionalClient(kGfxRendererOpenGLES3x, kGfxCreateThreaded), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), 0);
}

TEST_F(ThreadedClientTest, TheWorkerRunsTheCommandsOnItsOwnNamedThread)
{
    struct Seen
    {
        char name[16] = {};
        bool mainThread = true;
    } seen;
    client->IssuePluginEventWithCallback(
        [](void* data) {
            auto& seen = *static_cast<Seen*>(data);
            pthread_getname_np(pthread_self(), seen.name, sizeof(seen.name));
            seen.mainThread = IsMainThread();
        },
        &seen);
    // The callback writes into a local of this function, so it must have run before the fields are
    // read and before the function returns.
    CatchUp();
    EXPECT_FALSE(seen.mainThread);
    // The kernel keeps the first 15 characters of a thread's name.
    EXPECT_EQ(std::string(seen.name), std::string(GfxDeviceWorker::kThreadName).substr(0, 15));
    EXPECT_FALSE(IsRealGfxDeviceThread());
}

TEST_F(ThreadedClientTest, GettersAnswerFromTheMirroredState)
{
    EXPECT_FALSE(client->IsScissorEnabled()) << "unknown after construction";
    client->SetScissorRect({1, 2, 3, 4});
    // No CatchUp is needed: the client answers from its own copy.
    EXPECT_TRUE(client->IsScissorEnabled());
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());

    // A new view starts with an identity world.
    client->SetWorldMatrix(Translation(5));
    client->SetViewMatrix(Translation(2));
    // 2, not 7: the new view dropped the world's translation of 5.
    EXPECT_EQ(client->GetWorldViewMatrix()[12], 2);
    client->SetWorldMatrix(Translation(3));
    // The view's 2 plus the new world's 3.
    EXPECT_EQ(client->GetWorldViewMatrix()[12], 5);

    // Only the back buffer bound: its real surface's size.
    EXPECT_EQ(client->GetCurrentTargetWidth(), Real().GetBackBufferColorSurface()->width);

    // Outside a frame nothing ends.
    client->EndFrame();
    CatchUp();
    EXPECT_EQ(Real().Count("EndFrame"), 0);
}

TEST_F(ThreadedClientTest, AnUnchangedInvertFlagIsNotSentAndTheProjectionTravelsAsGiven)
{
    // Of the three calls, the first and the last change the flag, so two of them reach the real
    // device.
    client->SetInvertProjectionMatrix(true);
    client->SetInvertProjectionMatrix(true);
    client->SetInvertProjectionMatrix(false);
    client->SetProjectionMatrix(Translation(7));
    EXPECT_EQ(client->GetProjectionMatrix()[12], 7);
    CatchUp();
    EXPECT_EQ(Real().Count("SetInvertProjectionMatrix"), 2);
    EXPECT_EQ(Real().GetProjectionMatrix()[12], 7);
}

TEST_F(ThreadedClientTest, NestedContextPairsHandTheDeviceOverOnceAndBack)
{
    client->MakeContextCurrent();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    // The inner pair just nests: the device changes hands at the outer MakeContextCurrent and goes
    // back at the outer ReleaseContext.
    client->MakeContextCurrent();
    // While the client holds the device, calls reach it at once on this thread.
    client->SetViewport({0, 0, 1, 1});
    client->ReleaseContext();
    client->ReleaseContext();
    EXPECT_FALSE(IsRealGfxDeviceThread());
    // The worker takes the device back through a command, which has to run before the events are
    // read.
    CatchUp();

    // The worker lets go (one release command), this thread takes it and
    // gives it back, and the worker takes it again (one reacquire command).
    std::vector<std::string> handOver;
    for (const RecordingRealDevice::Event& event : Real().Events())
        if (event.operation != "SetViewport")
            handOver.push_back(event.operation + (event.onMainThread ? " here" : " on the worker"));
    const std::vector<std::string> expected = {"ReleaseContext on the worker", "MakeContextCurrent here",
                                               "ReleaseContext here", "MakeContextCurrent on the worker"};
    // Creation handed the device over once before.
    ASSERT_GE(handOver.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(handOver.end() - 4, handOver.end()), expected);
    EXPECT_TRUE(Real().Events()[size_t(Real().IndexOf("SetViewport"))].onMainThread);
}

TEST_F(ThreadedClientTest, AFenceWaitedOnBeforeItIsInsertedIsReportedAndNotWaitedFor)
{
    LogCapture log;
    const uint32_t next = client->GetNextCPUFence();
    // This fence has not been inserted, and this thread could not insert it while waiting, so the
    // client reports it and returns.
    client->WaitOnCPUFence(next);
    EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1);

    EXPECT_EQ(client->InsertCPUFence(), next);
    client->WaitOnCPUFence(next);
    EXPECT_EQ(client->GetNextCPUFence(), next + 1);
    EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1);
}

TEST_F(ThreadedClientTest, FencesAreZeroAndFreeWithoutAWorkerThread)
{
    // With no worker thread there is nothing to wait for: even fence 7, which was never inserted,
    // returns without a message.
    MakeClient(kGfxCreateThreaded | kGfxCreateNoWorkerThread);
    LogCapture log;
    EXPECT_EQ(client->GetNextCPUFence(), 0u);
    EXPECT_EQ(client->InsertCPUFence(), 0u);
    client->WaitOnCPUFence(7);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ThreadedClientTest, TargetsOfDifferentSizesAreReportedAndStillSet)
{
    RenderSurfaceBase* color = client->CreateRenderColorSurface(0, 256, 256, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = client->CreateRenderDepthSurface(0, 512, 512, 1, 2, DepthBufferFormat(2), 0);
    LogCapture log;
    SetRenderTargets(*client, 1, &color, depth, 0, 0, 0);
    EXPECT_EQ(log.Count("Dimensions of color surface does not match dimensions of depth surface"), 1);
    // The mirror holds the client's surface objects. The real device is asked for widths instead
    // of being compared by pointer.
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client->GetActiveRenderDepthSurface(), depth);
    CatchUp();
    EXPECT_EQ(Real().GetActiveRenderColorSurface(0)->width, 256);
    EXPECT_EQ(Real().GetActiveRenderDepthSurface()->width, 512);

    // Unbinds the depth surface but leaves the colour one bound, so destroying that one has to
    // clear it from the mirror.
    SetRenderTargets(*client, 1, &color, nullptr, 0, 0, 0);
    client->DestroyRenderSurface(color);
    client->DestroyRenderSurface(depth);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), nullptr) << "a destroyed surface leaves the mirror";
}

TEST_F(ThreadedClientTest, PresentsPaceTheClientAtMostOneFrameAhead)
{
    // Each frame waits for the previous present; two presents without a
    // frame between them are waited for once.
    for (int frame = 0; frame < 3; ++frame)
    {
        client->BeginFrame();
        client->EndFrame();
        client->PresentFrame();
    }
    // A second present without a frame between. The next BeginFrame waits for it, and the one
    // after that has no new present to wait for and must not block.
    client->PresentFrame();
    client->BeginFrame();
    client->EndFrame();
    client->BeginFrame();
    client->EndFrame();
    CatchUp();
    // Three presents in the loop and one after it; three frames in the loop and two after it.
    EXPECT_EQ(Real().Count("PresentFrame"), 4);
    EXPECT_EQ(Real().Count("EndFrame"), 5);
}
