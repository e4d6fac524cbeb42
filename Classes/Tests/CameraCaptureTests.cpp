/*
 * Checks how the camera controller picks a capture preset and a frame-rate range, and how its
 * frames reach the engine. InitCapture makes both choices and sets up the session, Start lets
 * frames through, Pause holds them back, and Stop takes the session apart. Simulated devices state
 * what they support, and Refresh moves the host forward so that frames are delivered.
 */
#include "Classes/Media/CameraCapture.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// A camera with the ranges; it supports every preset unless given some.
std::shared_ptr<MediaCaptureDevice> Camera(std::vector<MediaFrameRateRange> ranges,
                                           std::vector<std::string> presets = {})
{
    MediaCaptureDeviceDescription description;
    description.activeFormat.videoSupportedFrameRateRanges = std::move(ranges);
    if (!presets.empty())
        description.presets = std::move(presets);
    // The device's one picture is 4 by 2, so the size the controller reports later can be told
    // from the 640 by 480 that was asked for.
    description.frames = {{4, 2, SolidFrame(4, 2, 10, 20, 30)}};
    return std::make_shared<MediaCaptureDevice>(description);
}

// The host launched, so that the main display has its OpenGL ES context.
class CameraCaptureTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Launch();
    }
};

TEST_F(CameraCaptureTest, PresetsAreChosenByTheNearestWidth)
{
    CameraCaptureController camera;
    ASSERT_TRUE(camera.InitCapture(Camera({MediaFrameRateRange::FromRates(2, 30)}), 800, 600, 30.0f));
    // 800 is 160 from 640 and 480 from 1280, so 640x480 wins; 1000 is 360 from 640 and 280 from
    // 1280, so 1280x720 wins. Widths beyond either end take the smallest or the largest preset.
    const std::pair<int, const char*> cases[] = {{800, kMediaCapturePreset640x480},
                                                 {1000, kMediaCapturePreset1280x720},
                                                 {0, kMediaCapturePreset352x288},
                                                 {5000, kMediaCapturePreset1920x1080}};
    for (const auto& [width, preset] : cases)
        EXPECT_STREQ(camera.PickPresetFromWidth(width, 0), preset) << width;
    EXPECT_EQ(camera.GetCaptureSession()->GetSessionPreset(), kMediaCapturePreset640x480);

    // Presets the session cannot use are passed over; with none usable the
    // high preset is the answer, after the report.
    // Both cameras have no frame-rate ranges either.
    testing::internal::CaptureStderr();
    CameraCaptureController limited;
    ASSERT_TRUE(limited.InitCapture(Camera({}, {kMediaCapturePreset352x288, kMediaCapturePresetHigh}), 1000, 0, 30));
    EXPECT_STREQ(limited.PickPresetFromWidth(1000, 0), kMediaCapturePreset352x288);
    CameraCaptureController none;
    ASSERT_TRUE(none.InitCapture(Camera({}, {kMediaCapturePresetHigh}), 640, 480, 30));
    // Each InitCapture without ranges reports once and still succeeds. The preset report comes
    // last, so the second camera looked for its range before its preset.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Assertion failure: Cannot pick frame rate range\n"
                                                      "*** Assertion failure: Cannot pick frame rate range\n"
                                                      "*** Assertion failure: Cannot pick capture preset\n");
    EXPECT_EQ(none.GetCaptureSession()->GetSessionPreset(), kMediaCapturePresetHigh);
}

TEST_F(CameraCaptureTest, FrameRateRangesAreChosenByTheNearestRateTheFirstOnATie)
{
    struct Case
    {
        std::vector<MediaFrameRateRange> ranges;
        float rate;
        size_t chosen;
    };
    // In the third case 30 is 10 away from both 20 and 40, and the first range is taken. In the
    // last, 1 lies below both ranges, 9 from the first and 14 from the second.
    const Case cases[] = {{{MediaFrameRateRange::FromRates(2, 30), MediaFrameRateRange::FromRates(3, 60)}, 60.0f, 1},
                          {{MediaFrameRateRange::FromRates(2, 30), MediaFrameRateRange::FromRates(3, 60)}, 25.0f, 0},
                          {{MediaFrameRateRange::FromRates(10, 20), MediaFrameRateRange::FromRates(40, 50)}, 30.0f, 0},
                          {{MediaFrameRateRange::FromRates(10, 20), MediaFrameRateRange::FromRates(15, 25)}, 1.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        CameraCaptureController camera;
        ASSERT_TRUE(camera.InitCapture(Camera(c.ranges), 640, 480, c.rate));
        const MediaFrameRateRange* range = camera.PickFrameRateRange(c.rate);
        ASSERT_NE(range, nullptr);
        // Addresses are compared: the result points into the active format's own list and is not a
        // copy, so it must not be used after that list is gone.
        EXPECT_EQ(range, &camera.GetCaptureDevice()->GetActiveFormat()->videoSupportedFrameRateRanges[c.chosen]);
        EXPECT_EQ(camera.GetCaptureDevice()->GetActiveMinFrameDuration(), range->minFrameDuration);
        EXPECT_EQ(camera.GetCaptureDevice()->GetActiveMaxFrameDuration(), range->maxFrameDuration);
    }

    // A device without an active format: the output limits the rate.
    MediaCaptureDeviceDescription old;
    // Without an active format there is no range to pick, yet InitCapture succeeds. The rate goes
    // to the output as a whole number, 24.5 becoming a shortest frame duration of 1/24.
    old.answersActiveFormat = false;
    CameraCaptureController camera;
    ASSERT_TRUE(camera.InitCapture(std::make_shared<MediaCaptureDevice>(old), 640, 480, 24.5f));
    EXPECT_EQ(camera.PickFrameRateRange(24.5f), nullptr);
    EXPECT_EQ(camera.GetCaptureOutput()->GetMinFrameDuration(), (MediaTime{1, 24}));
    EXPECT_TRUE(camera.GetCaptureOutput()->GetAlwaysDiscardsLateVideoFrames());
}

TEST_F(CameraCaptureTest, FramesReachTheEngineAsTexturesWhileRunning)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    MediaCaptureDeviceDescription inUse;
    inUse.inUse = true;
    CameraCaptureController refused;
    EXPECT_FALSE(refused.InitCapture(std::make_shared<MediaCaptureDevice>(inUse), 640, 480, 30));

    CameraCaptureController camera;
    int record = 0;
    camera.SetUserData(&record);
    ASSERT_TRUE(camera.InitCapture(Camera({MediaFrameRateRange::FromRates(2, 30)}), 640, 480, 30));
    Refresh(10);
    EXPECT_TRUE(GetFakeEngine().cameraFrames.empty()) << "not running yet";
    camera.Start();
    Refresh(4);
    // Four refreshes give two camera frames, one for every second refresh, which is why two more
    // refreshes after the pause add one.
    ASSERT_EQ(GetFakeEngine().cameraFrames.size(), 2u);
    EXPECT_NE(GetFakeEngine().cameraFrames[0].first, 0u);
    EXPECT_EQ(GetFakeEngine().cameraFrames[1].second, &record);
    EXPECT_EQ(camera.GetWidth(), 4u);
    EXPECT_EQ(camera.GetHeight(), 2u);

    camera.Pause();
    Refresh(10);
    EXPECT_EQ(GetFakeEngine().cameraFrames.size(), 2u);
    camera.Start();
    Refresh(2);
    EXPECT_EQ(GetFakeEngine().cameraFrames.size(), 3u);
    // The session is held here because Stop makes the controller let go of its capture objects;
    // its emptied inputs and outputs could not be checked otherwise.
    const std::shared_ptr<MediaCaptureSession> session = camera.GetCaptureSession();
    camera.Stop();
    EXPECT_FALSE(session->IsRunning());
    EXPECT_TRUE(session->GetInputs().empty());
    EXPECT_TRUE(session->GetOutputs().empty());
    EXPECT_EQ(camera.GetCaptureDevice(), nullptr);
    Refresh(10);
    EXPECT_EQ(GetFakeEngine().cameraFrames.size(), 3u);
}
} // namespace
