/*
 * Simulates a camera by replaying scripted frames on the run loop's clock. A started session
 * schedules one delayed callback, which takes a sample from each input's device, hands it to the
 * outputs' delegates and then schedules the next callback. Stopping does not remove the pending
 * callback; it changes the run number, which the callback compares with the one it captured.
 * Authorization answers are kept apart from the devices, in one map for the whole process.
 */
#include "Platform/Media/MediaCapture.h"

#include "Platform/GLES/GLESTextureCache.h"
#include "Platform/Host/HostDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
// The map is built on first use, so it does not depend on the order in which static objects are
// initialized.
std::map<std::string, MediaAuthorizationStatus>& AuthorizationStatuses()
{
    static std::map<std::string, MediaAuthorizationStatus> statuses;
    return statuses;
}
} // namespace

MediaFrameRateRange MediaFrameRateRange::FromRates(double minRate, double maxRate)
{
    // The rates are divisors and must be above zero. For 15 to 30 frames a second, the minimum
    // duration is 1/30 s (20/600) and the maximum 1/15 s (40/600).
    constexpr int32_t kTimescale = 600;
    return {minRate, maxRate, MediaTime::FromSeconds(1.0 / maxRate, kTimescale),
            MediaTime::FromSeconds(1.0 / minRate, kTimescale)};
}

bool MediaCaptureDevice::RespondsToAuthorizationStatus()
{
    return IsSystemVersionAtLeast("7.0");
}

MediaAuthorizationStatus MediaCaptureDevice::AuthorizationStatusForMediaType(const char* mediaType)
{
    // Looking up with find rather than operator[] keeps a mere question from adding an entry to
    // the map.
    const auto found = AuthorizationStatuses().find(mediaType != nullptr ? mediaType : "");
    return found != AuthorizationStatuses().end() ? found->second : MediaAuthorizationStatus::kAuthorized;
}

void MediaCaptureDevice::SetAuthorizationStatusForMediaType(const char* mediaType, MediaAuthorizationStatus status)
{
    AuthorizationStatuses()[mediaType != nullptr ? mediaType : ""] = status;
}

const MediaCaptureFormat* MediaCaptureDevice::GetActiveFormat() const
{
    return m_Description.answersActiveFormat ? &m_Description.activeFormat : nullptr;
}

bool MediaCaptureDevice::LockForConfiguration()
{
    // The lock is a single flag, not a count: locking twice succeeds, and one unlock ends it.
    m_Locked = m_Description.lockable;
    return m_Locked;
}

void MediaCaptureDevice::SetActiveMinFrameDuration(MediaTime duration)
{
    if (m_Locked && m_Description.answersActiveFrameDurations)
        m_ActiveMinFrameDuration = duration;
}

void MediaCaptureDevice::SetActiveMaxFrameDuration(MediaTime duration)
{
    if (m_Locked && m_Description.answersActiveFrameDurations)
        m_ActiveMaxFrameDuration = duration;
}

bool MediaCaptureDevice::SupportsPreset(const std::string& preset) const
{
    return std::find(m_Description.presets.begin(), m_Description.presets.end(), preset) != m_Description.presets.end();
}

HostSampleBuffer* MediaCaptureDevice::CaptureFrame()
{
    // This test also guards the modulo below, which would otherwise divide by zero. With three
    // frames the index runs 0, 1, 2, 0.
    if (m_Description.frames.empty())
        return nullptr;
    const MediaCaptureFrame& frame = m_Description.frames[m_NextFrame];
    m_NextFrame = (m_NextFrame + 1) % m_Description.frames.size();
    HostPixelBufferAttributes attributes;
    attributes.openGLESCompatible = true;
    HostPixelBuffer* image = nullptr;
    // A frame whose bytes do not fill its size comes without an image.
    const bool filled = size_t(frame.width) * size_t(frame.height) * 4 == frame.bgra.size();
    // A 2x2 frame must carry exactly 16 bytes. The size is tested first, so a mismatched frame
    // reaches neither the allocation nor the copy.
    if (filled && HostPixelBufferCreate(frame.width, frame.height, attributes, &image) == kHostVideoSuccess)
        std::memcpy(image->GetBaseAddress(), frame.bgra.data(), frame.bgra.size());
    auto* sample = new HostSampleBuffer(image);
    HostVideoRelease(image);
    return sample;
}

std::shared_ptr<MediaCaptureDeviceInput> MediaCaptureDeviceInput::Create(std::shared_ptr<MediaCaptureDevice> device)
{
    if (!device || device->IsInUse())
        return nullptr;
    return std::shared_ptr<MediaCaptureDeviceInput>(new MediaCaptureDeviceInput(std::move(device)));
}

std::shared_ptr<MediaCaptureSession> MediaCaptureSession::Create()
{
    // ScheduleFrame relies on weak_from_this, which works only for an object owned by a
    // shared_ptr; the private constructor makes callers come through here.
    return std::shared_ptr<MediaCaptureSession>(new MediaCaptureSession());
}

bool MediaCaptureSession::CanSetSessionPreset(const std::string& preset) const
{
    // Without inputs all_of is true, so any preset is accepted then.
    return std::all_of(m_Inputs.begin(), m_Inputs.end(),
                       [&](const auto& input) { return input->GetDevice()->SupportsPreset(preset); });
}

void MediaCaptureSession::SetSessionPreset(const std::string& preset)
{
    if (CanSetSessionPreset(preset))
        m_Preset = preset;
}

bool MediaCaptureSession::CanAddInput(const MediaCaptureDeviceInput& input) const
{
    return std::none_of(m_Inputs.begin(), m_Inputs.end(), [&](const auto& added) { return added.get() == &input; });
}

void MediaCaptureSession::AddInput(std::shared_ptr<MediaCaptureDeviceInput> input)
{
    if (input && CanAddInput(*input))
        m_Inputs.push_back(std::move(input));
}

void MediaCaptureSession::RemoveInput(const MediaCaptureDeviceInput* input)
{
    std::erase_if(m_Inputs, [input](const auto& added) { return added.get() == input; });
}

void MediaCaptureSession::AddOutput(std::shared_ptr<MediaCaptureVideoDataOutput> output)
{
    if (output && std::find(m_Outputs.begin(), m_Outputs.end(), output) == m_Outputs.end())
        m_Outputs.push_back(std::move(output));
}

void MediaCaptureSession::RemoveOutput(const MediaCaptureVideoDataOutput* output)
{
    std::erase_if(m_Outputs, [output](const auto& added) { return added.get() == output; });
}

void MediaCaptureSession::StartRunning()
{
    if (m_Running)
        return;
    m_Running = true;
    // The number must change before ScheduleFrame captures it, or the new chain of frames would
    // carry the old run.
    ++m_Run;
    ScheduleFrame();
}

void MediaCaptureSession::StopRunning()
{
    m_Running = false;
    // The pending callback checks the run number and not m_Running, so this step is what keeps a
    // frame from arriving after the stop.
    ++m_Run;
}

double MediaCaptureSession::FrameInterval() const
{
    // The slowest of what the device and the outputs ask for.
    double interval = 0.0;
    for (const auto& input : m_Inputs)
        interval = std::max(interval, input->GetDevice()->GetActiveMinFrameDuration().Seconds());
    for (const auto& output : m_Outputs)
        interval = std::max(interval, output->GetMinFrameDuration().Seconds());
    // The longest duration wins: a device at 1/30 s with an output at 1/15 s gives 15 frames a
    // second.
    return interval > 0.0 ? interval : kDefaultFrameInterval;
}

void MediaCaptureSession::ScheduleFrame()
{
    // The weak pointer lets the session be destroyed while a frame is pending. The interval is
    // worked out anew for each frame, so a changed duration counts from the next scheduling on.
    MediaPerformAfterDelay(
        [weak = weak_from_this(), run = m_Run] {
            const std::shared_ptr<MediaCaptureSession> self = weak.lock();
            if (!self || self->m_Run != run)
                return;
            self->DeliverFrame();
            // A delegate may have stopped and restarted the session during delivery. The restart
            // has scheduled its own chain, and going on here would add a second one.
            if (self->m_Run == run)
                self->ScheduleFrame();
        },
        FrameInterval());
}

void MediaCaptureSession::DeliverFrame()
{
    const uint64_t run = m_Run;
    // Both lists are walked as copies, because a delegate may add or remove inputs and outputs
    // while it is called.
    for (const auto& input : std::vector(m_Inputs))
    {
        HostSampleBuffer* sample = input->GetDevice()->CaptureFrame();
        if (sample == nullptr)
            continue;
        for (const auto& output : std::vector(m_Outputs))
        {
            // A delegate may stop the session.
            if (m_Run != run)
                break;
            if (MediaCaptureVideoDataOutputDelegate* delegate = output->GetSampleBufferDelegate())
                delegate->CaptureOutputDidOutputSampleBuffer(*output, sample);
        }
        // The outputs share one sample, so the reference from CaptureFrame is dropped after the
        // inner loop, also when that loop broke off.
        HostVideoRelease(sample);
    }
}
