/*
 * Checks the arithmetic and lifetime of the frame statistics: screen memory, primitive counts,
 * batch counters and render times. Counts are mostly added through the null device and read from
 * the stats object it holds, while a virtual clock moved by hand makes the timings exact.
 * Resetting, restoring and clearing each touch a different set of fields, so the tests also fill
 * fields that must survive.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

TEST(GfxDeviceStatsTest, ScreenBytesCountFrontBufferAndSampledBackAndDepthBuffers)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screenBytes, 49152);

    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    // 1024 * 768 pixels times 36 bytes: 4 for the front buffer plus 4 samples of 4 + 4 bytes.
    EXPECT_EQ(stats.screenBytes, 28311552);

    // Negative values keep the stored ones; no samples count as one.
    stats.SetScreenParams(100, 10, -1, -1, -1, -1);
    EXPECT_EQ(stats.antiAliasing, 4);
    EXPECT_EQ(stats.screenBytes, 100 * 10 * (4 + 4 * 8));
    // The first size is counted per sample and the second once; the depth size 4 is kept. That
    // gives 3 + 1 * (2 + 4) = 9 bytes a pixel, 9000 in all.
    stats.SetScreenParams(100, 10, 2, 3, -1, 0);
    EXPECT_EQ(stats.antiAliasing, 0);
    EXPECT_EQ(stats.screenBytes, 100 * 10 * (3 + 1 * (2 + 4)));
}

TEST(GfxDeviceStatsTest, PrimitiveCountsFollowTheTopology)
{
    const struct
    {
        GfxPrimitiveType topology;
        int32_t count;
        int32_t primitives;
    } cases[] = {
        {kPrimitiveTriangles, 7, 2}, {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveQuads, 8, 4},     {kPrimitiveLines, 5, 2},         {kPrimitiveLineStrip, 4, 3},
        {kPrimitiveLineStrip, 0, 0}, {kPrimitivePoints, 9, 9},
    };
    // Leftover vertices are dropped: 7 make 2 triangles and 5 make 2 lines. A strip gives count -
    // 2 triangles or count - 1 lines, not below 0, and a quad counts as 2 primitives.
    for (const auto& c : cases)
        EXPECT_EQ(GetPrimitiveCount(c.topology, c.count), c.primitives) << c.topology << " " << c.count;
}

TEST(GfxDeviceStatsTest, ResetZeroesCountersAndKeepsScreenMemoryAndTimes)
{
    VirtualClock clock(10.0);
    NullGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    stats.renderTextureBytes = 4096;
    // The arguments are primitives, vertices and objects; each call counts as one batch.
    device.AddStaticBatchStats(10, 30, 2);
    device.AddDynamicBatchStats(4, 12, 3);
    device.AddDynamicBatchStats(1, 3, 1);
    device.AddSetPassCall();
    device.BeginFrameStats();
    clock.Advance(0.25);
    device.EndFrameStats();

    const GfxFrameCounters& counters = stats.counters;
    EXPECT_EQ(counters.staticBatching.batches, 1);
    EXPECT_EQ(counters.staticBatching.objects, 2);
    EXPECT_EQ(counters.staticBatching.primitives, 10);
    EXPECT_EQ(counters.staticBatching.vertices, 30);
    EXPECT_EQ(counters.dynamicBatching.batches, 2);
    EXPECT_EQ(counters.dynamicBatching.vertices, 15);
    EXPECT_EQ(counters.setPassCalls, 1);
    EXPECT_FLOAT_EQ(stats.renderTime, 0.25f);

    device.ResetFrameStats();
    EXPECT_EQ(counters.staticBatching.batches, 0);
    EXPECT_EQ(counters.dynamicBatching.vertices, 0);
    EXPECT_EQ(counters.setPassCalls, 0);
    EXPECT_EQ(stats.screenBytes, 28311552);
    EXPECT_EQ(stats.renderTextureBytes, 4096);
    EXPECT_FLOAT_EQ(stats.renderTime, 0.25f);

    // Ending without a new beginning adds the time since the last start.
    clock.Advance(0.5);
    // The start is still the one at 10.0 and the clock is at 10.75, so 0.75 joins the earlier
    // 0.25.
    device.EndFrameStats();
    EXPECT_FLOAT_EQ(stats.renderTime, 1.0f);
    EXPECT_FALSE(stats.isTiming);
}

TEST(GfxDeviceStatsTest, RestoreBringsBackCountersAndTimesButNotRenderTextureMemory)
{
    VirtualClock clock(0.0);
    NullGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    device.AddSetPassCall();
    stats.renderTextureBytes = 100;
    device.BeginFrameStats();
    clock.Advance(2.0);
    stats.EndWorkerTiming();
    device.SaveStats();
    EXPECT_EQ(device.GetSavedStats().counters.setPassCalls, 1);

    device.ResetFrameStats();
    // These values differ from the saved ones, so the restore has to overwrite them; the 300 bytes
    // must survive it.
    device.AddSetPassCall();
    device.AddSetPassCall();
    stats.renderTextureBytes = 300;
    stats.workerRenderTime = 0;
    device.RestoreStats();
    EXPECT_EQ(stats.counters.setPassCalls, 1);
    EXPECT_FLOAT_EQ(stats.workerRenderTime, 2.0f);
    EXPECT_EQ(stats.renderTextureBytes, 300);
}

TEST(GfxDeviceStatsTest, ClearTimesAndTotalsZeroesWhatTheRenderLoopsCount)
{
    GfxDeviceStats stats;
    stats.counters.renderLoopDrawCount = 3;
    stats.counters.frameReportCounterB = 4;
    stats.counters.cameraCounter = 5;
    stats.counters.drawCalls = 6;
    stats.renderTime = 1;
    stats.ClearTimesAndTotals();
    EXPECT_EQ(stats.counters.renderLoopDrawCount, 0);
    EXPECT_EQ(stats.counters.frameReportCounterB, 0);
    EXPECT_EQ(stats.counters.cameraCounter, 0);
    EXPECT_EQ(stats.renderTime, 0.0f);
    // Draw calls are outside what this clears; ResetFrameStats is the call for the batch and pass
    // counters.
    EXPECT_EQ(stats.counters.drawCalls, 6);
}
