/*
 * Runs a camera as a chain of device, input, output and session, and hands its frames to the
 * engine as textures. InitCapture builds the chain and makes this object the output's delegate;
 * Start then lets frames flow, and each one arrives in the sample buffer callback, which samples
 * it into a texture and passes it on with the user data. Pause halts the session but keeps it for
 * another Start, while Stop takes the chain apart, so that Start does nothing until InitCapture
 * has run again.
 */
#include "Classes/Media/CameraCapture.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The capture kind of video for the authorisation query.
constexpr int kCaptureKindVideo = 1;
constexpr int kAccessRefused = 2;

struct PresetWidth
{
    const char* preset;
    int width;
};
// In rising order of width, which decides ties in PickPresetFromWidth: the narrower preset wins.
constexpr PresetWidth kPresets[] = {{kMediaCapturePreset352x288, 352},
                                    {kMediaCapturePreset640x480, 640},
                                    {kMediaCapturePreset1280x720, 1280},
                                    {kMediaCapturePreset1920x1080, 1920}};
} // namespace

CameraCaptureController::~CameraCaptureController()
{
    Stop();
}

// False when access is refused, before any member changes, or when the input cannot be made, which
// leaves the device in its member and creates no new session. A device that cannot be locked
// doesn't fail the call: the frame rate is then left unset.
bool CameraCaptureController::InitCapture(std::shared_ptr<MediaCaptureDevice> device, int width, int height, float fps)
{
    if (HostGetCaptureAuthorizationStatus(kCaptureKindVideo) == kAccessRefused)
        return false;
    m_CaptureDevice = std::move(device);
    m_CaptureInput = MediaCaptureDeviceInput::Create(m_CaptureDevice);
    m_CaptureOutput = std::make_shared<MediaCaptureVideoDataOutput>();
    if (!m_CaptureOutput || !m_CaptureInput)
        return false;
    m_CaptureOutput->SetAlwaysDiscardsLateVideoFrames(true);
    if (m_CaptureDevice->LockForConfiguration())
    {
        if (const MediaFrameRateRange* range = PickFrameRateRange(fps))
        {
            if (m_CaptureDevice->RespondsToActiveFrameDurations())
            {
                m_CaptureDevice->SetActiveMinFrameDuration(range->minFrameDuration);
                m_CaptureDevice->SetActiveMaxFrameDuration(range->maxFrameDuration);
            }
        }
        else
        {
            // A rate below 1, or one that is no number, gives a duration that is not valid.
            const float truncated = std::isnan(fps) ? 0.0f : std::clamp(fps, 0.0f, 1.0e9f);
            // The duration is one over the whole part of the rate, so 29.97 gives 1/29. The upper
            // clamp keeps the cast within int32_t.
            m_CaptureOutput->SetMinFrameDuration(MediaTime{1, int32_t(truncated)});
        }
        m_CaptureDevice->UnlockForConfiguration();
    }
    m_CaptureOutput->SetSampleBufferDelegate(this);
    m_CaptureOutput->SetPixelFormat(kMediaPixelFormat32BGRA);
    m_CaptureSession = MediaCaptureSession::Create();
    m_CaptureSession->AddInput(m_CaptureInput);
    m_CaptureSession->AddOutput(m_CaptureOutput);
    // The session has to exist by now, since the pick asks it which presets it can take.
    m_CaptureSession->SetSessionPreset(PickPresetFromWidth(width, height));
    VideoSamplingInit(&m_CMVideoSampling);
    // The size stays zero until the first frame brings its own.
    m_Width = m_Height = 0;
    return true;
}

void CameraCaptureController::CaptureOutputDidOutputSampleBuffer(MediaCaptureVideoDataOutput&,
                                                                 HostSampleBuffer* sampleBuffer)
{
    int width = 0, height = 0;
    const uintptr_t texture = VideoSamplingSample(&m_CMVideoSampling, sampleBuffer, &width, &height);
    m_Width = uint64_t(width);
    m_Height = uint64_t(height);
    ReceiveCameraFrame(texture, m_UserData);
}

void CameraCaptureController::Start()
{
    if (m_CaptureSession)
        m_CaptureSession->StartRunning();
}

void CameraCaptureController::Pause()
{
    if (m_CaptureSession)
        m_CaptureSession->StopRunning();
}

void CameraCaptureController::Stop()
{
    if (m_CaptureSession)
    {
        m_CaptureSession->StopRunning();
        m_CaptureSession->RemoveInput(m_CaptureInput.get());
        m_CaptureSession->RemoveOutput(m_CaptureOutput.get());
    }
    // The output was given a plain pointer to this object, so it is cleared before the output is
    // let go.
    if (m_CaptureOutput)
        m_CaptureOutput->SetSampleBufferDelegate(nullptr);
    m_CaptureDevice.reset();
    m_CaptureInput.reset();
    m_CaptureOutput.reset();
    m_CaptureSession.reset();
    VideoSamplingRelease(&m_CMVideoSampling);
}

// The nearest width among the presets the session accepts; the height plays no part. For 1000 the
// distances are 648, 360, 280 and 920, so 1280 wins, or 640 if the session refuses 1280.
const char* CameraCaptureController::PickPresetFromWidth(int width, int) const
{
    // Far enough from real widths that the first accepted preset replaces it.
    int bestWidth = -10000;
    const char* best = nullptr;
    for (const PresetWidth& preset : kPresets)
    {
        const bool nearer = std::abs(width - preset.width) < std::abs(width - bestWidth);
        if (nearer && m_CaptureSession && m_CaptureSession->CanSetSessionPreset(preset.preset))
        {
            bestWidth = preset.width;
            best = preset.preset;
        }
    }
    if (best != nullptr)
        return best;
    HostReportAssertion("Cannot pick capture preset");
    return kMediaCapturePresetHigh;
}

// Null without an active format, which sends InitCapture to the output's frame duration instead.
// Otherwise the result points into the format's own list.
const MediaFrameRateRange* CameraCaptureController::PickFrameRateRange(float fps) const
{
    const MediaCaptureFormat* format =
        m_CaptureDevice && m_CaptureDevice->RespondsToActiveFormat() ? m_CaptureDevice->GetActiveFormat() : nullptr;
    if (format == nullptr)
        return nullptr;
    const std::vector<MediaFrameRateRange>& ranges = format->videoSupportedFrameRateRanges;
    const MediaFrameRateRange* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const MediaFrameRateRange& range : ranges)
    {
        double clamped = fps;
        if (clamped > range.maxFrameRate)
            clamped = range.maxFrameRate;
        else if (clamped <= range.minFrameRate)
            clamped = range.minFrameRate;
        // Zero when the range holds the rate, else the gap to its nearer end: 60 is 30 away from a
        // 1 to 30 range. The first of equally near ranges is kept.
        const double distance = std::fabs(double(fps) - clamped);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = &range;
        }
    }
    if (best != nullptr)
        return best;
    // Reached with an empty list, or with a NaN rate, whose distance never compares as less.
    HostReportAssertion("Cannot pick frame rate range");
    return ranges.empty() ? nullptr : &ranges.front();
}
