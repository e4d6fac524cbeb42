/*
 * Runs capture sessions against a scripted camera on the test's own clock. A device made from a
 * description feeds a session through an input, and the session hands samples through an output to
 * FrameLog, which records one blue byte per frame. Since the scripted frames differ in blue, the
 * log shows both how many frames came and which ones.
 */
#include "Platform/GLES/GLESTextureCache.h"
#include "Platform/Media/MediaCapture.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Keeps the first blue byte of every frame it is handed.
class FrameLog : public MediaCaptureVideoDataOutputDelegate
{
public:
    // A sample without an image is logged as -1. When stopAfter is not 0, the session is stopped
    // from inside its own delivery, so session must be set before that count is reached.
    void CaptureOutputDidOutputSampleBuffer(MediaCaptureVideoDataOutput&, HostSampleBuffer* sample) override
    {
        HostPixelBuffer* image = sample->GetImageBuffer();
        blues.push_back(image != nullptr ? image->GetBaseAddress()[0] : -1);
        if (stopAfter != 0 && int(blues.size()) == stopAfter)
            session->StopRunning();
    }
    std::vector<int> blues;
    int stopAfter = 0;
    MediaCaptureSession* session = nullptr;
};

MediaCaptureDeviceDescription TwoFrameCamera()
{
    MediaCaptureDeviceDescription description;
    // Blue is 1 in the first frame and 2 in the second, which is how the log tells them apart.
    description.frames = {{2, 2, SolidFrame(2, 2, 1, 0, 0)}, {2, 2, SolidFrame(2, 2, 2, 0, 0)}};
    description.activeFormat.videoSupportedFrameRateRanges = {MediaFrameRateRange::FromRates(2, 30)};
    return description;
}

using MediaCaptureTest = MediaTest;

TEST_F(MediaCaptureTest, RunningSessionDeliversTheScriptedFramesAtTheFrameInterval)
{
    auto device = std::make_shared<MediaCaptureDevice>(TwoFrameCamera());
    const std::shared_ptr<MediaCaptureSession> session = MediaCaptureSession::Create();
    session->AddInput(MediaCaptureDeviceInput::Create(device));
    auto output = std::make_shared<MediaCaptureVideoDataOutput>();
    FrameLog log;
    output->SetSampleBufferDelegate(&log);
    session->AddOutput(output);

    session->StartRunning();
    Advance(0.1);
    // Three intervals of 1/30 s fit into 0.1 s, and the two scripted frames start over after the
    // second.
    EXPECT_EQ(log.blues, (std::vector<int>{1, 2, 1})) << "30 frames a second by default";
    session->StopRunning();
    Advance(0.5);
    EXPECT_EQ(log.blues.size(), 3u);

    ASSERT_TRUE(device->LockForConfiguration());
    device->SetActiveMinFrameDuration(MediaTime{1, 10});
    device->UnlockForConfiguration();
    // Set after unlocking, so it has no effect and the 1/10 s from the locked change stays.
    device->SetActiveMinFrameDuration(MediaTime{1, 60});
    EXPECT_EQ(device->GetActiveMinFrameDuration(), (MediaTime{1, 10})) << "only while locked";
    log.blues.clear();
    log.stopAfter = 2;
    log.session = session.get();
    session->StartRunning();
    Advance(0.35);
    // The script goes on where the first run left it, after 1, 2, 1, so the next frame is 2. At
    // ten a second 0.35 s has room for three frames, but the delegate stops the session at two.
    EXPECT_EQ(log.blues, (std::vector<int>{2, 1})) << "ten a second, until the delegate stopped it";
}

TEST_F(MediaCaptureTest, PresetsInputsAndFramesFollowTheDescription)
{
    MediaCaptureDeviceDescription description = TwoFrameCamera();
    description.presets = {kMediaCapturePreset640x480};
    // Three bytes cannot fill 3 x 3 pixels, so this third frame has to come out as a sample
    // without an image.
    description.frames.push_back({3, 3, {1, 2, 3}});
    auto device = std::make_shared<MediaCaptureDevice>(description);
    const std::shared_ptr<MediaCaptureSession> session = MediaCaptureSession::Create();
    EXPECT_TRUE(session->CanSetSessionPreset(kMediaCapturePreset1920x1080)) << "any preset without inputs";
    const std::shared_ptr<MediaCaptureDeviceInput> input = MediaCaptureDeviceInput::Create(device);
    session->AddInput(input);
    // Adding the same input again changes nothing.
    session->AddInput(input);
    EXPECT_EQ(session->GetInputs().size(), 1u);
    EXPECT_FALSE(session->CanSetSessionPreset(kMediaCapturePreset1920x1080));
    // The input's device lists only 640x480, so this request is ignored and the session keeps its
    // starting preset.
    session->SetSessionPreset(kMediaCapturePreset1920x1080);
    EXPECT_EQ(session->GetSessionPreset(), kMediaCapturePresetHigh);
    session->SetSessionPreset(kMediaCapturePreset640x480);
    EXPECT_EQ(session->GetSessionPreset(), kMediaCapturePreset640x480);

    std::vector<bool> withImage;
    for (int i = 0; i < 3; ++i)
    {
        HostSampleBuffer* sample = device->CaptureFrame();
        withImage.push_back(sample->GetImageBuffer() != nullptr);
        // The caller owns each captured sample, with or without an image, and must release it.
        HostVideoRelease(sample);
    }
    EXPECT_EQ(withImage, (std::vector<bool>{true, true, false})) << "bytes that do not fill the frame";

    // A device that is in use gives no input. The checks after it cover a device that does not
    // answer its format, and one without frames, which captures nothing.
    description.inUse = true;
    EXPECT_FALSE(MediaCaptureDeviceInput::Create(std::make_shared<MediaCaptureDevice>(description)));
    description.answersActiveFormat = false;
    EXPECT_EQ(MediaCaptureDevice(description).GetActiveFormat(), nullptr);
    EXPECT_EQ(MediaCaptureDevice(MediaCaptureDeviceDescription{}).CaptureFrame(), nullptr);
}
} // namespace
