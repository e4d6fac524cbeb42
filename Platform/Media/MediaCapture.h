#pragma once

// Camera capture (AVFoundation's capture devices, inputs, video data outputs
// and sessions). A device replays the frames its description scripts; a
// running session delivers one frame per frame interval of the run loop's
// clock to its outputs' delegates, on the main thread.

#include "Platform/Media/MediaPixelFormat.h"
#include "Platform/Media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HostSampleBuffer;

// Session presets, in the words of this layer.
inline constexpr const char* kMediaCapturePreset352x288 = "352x288";
inline constexpr const char* kMediaCapturePreset640x480 = "640x480";
inline constexpr const char* kMediaCapturePreset1280x720 = "1280x720";
inline constexpr const char* kMediaCapturePreset1920x1080 = "1920x1080";
inline constexpr const char* kMediaCapturePresetHigh = "High";

// The media types of capture devices.
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";

// Whether the user lets the application capture a media type.
enum class MediaAuthorizationStatus
{
    kNotDetermined = 0,
    kRestricted = 1,
    kDenied = 2,
    kAuthorized = 3,
};

// A range of frame rates a format supports; the durations are the
// reciprocals (the minimum duration belongs to the maximum rate).
struct MediaFrameRateRange
{
    double minFrameRate = 0.0;
    double maxFrameRate = 0.0;
    MediaTime minFrameDuration;
    MediaTime maxFrameDuration;

    // The range from one rate to another, its durations at a timescale of 600.
    static MediaFrameRateRange FromRates(double minRate, double maxRate);
};

struct MediaCaptureFormat
{
    std::vector<MediaFrameRateRange> videoSupportedFrameRateRanges;
};

// One scripted camera frame: 32-bit BGRA, top row first.
struct MediaCaptureFrame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// What a camera is and does, as a test or a backend scripts it.
struct MediaCaptureDeviceDescription
{
    std::string name = "Camera";
    // The presets a session with this camera can use.
    std::vector<std::string> presets{kMediaCapturePreset352x288, kMediaCapturePreset640x480,
                                     kMediaCapturePreset1280x720, kMediaCapturePreset1920x1080,
                                     kMediaCapturePresetHigh};
    MediaCaptureFormat activeFormat;
    // Older devices answer neither the active format nor its frame durations.
    bool answersActiveFormat = true;
    bool answersActiveFrameDurations = true;
    bool lockable = true;
    // Another application holds the camera: no input can be made for it.
    bool inUse = false;
    // Replayed in order, from the first again after the last.
    std::vector<MediaCaptureFrame> frames;
};

class MediaCaptureDevice
{
public:
    explicit MediaCaptureDevice(MediaCaptureDeviceDescription description) : m_Description(std::move(description)) {}

    // The system answers the authorisation question from 7.0 on.
    static bool RespondsToAuthorizationStatus();
    // Authorised for every media type until the backend (or a test) sets
    // another answer.
    static MediaAuthorizationStatus AuthorizationStatusForMediaType(const char* mediaType);
    static void SetAuthorizationStatusForMediaType(const char* mediaType, MediaAuthorizationStatus status);

    const std::string& GetName() const { return m_Description.name; }
    bool RespondsToActiveFormat() const { return m_Description.answersActiveFormat; }
    // Null when the device does not answer it.
    const MediaCaptureFormat* GetActiveFormat() const;
    bool RespondsToActiveFrameDurations() const { return m_Description.answersActiveFrameDurations; }
    bool LockForConfiguration();
    void UnlockForConfiguration() { m_Locked = false; }
    bool IsLockedForConfiguration() const { return m_Locked; }
    // Set only while locked; not valid until set.
    MediaTime GetActiveMinFrameDuration() const { return m_ActiveMinFrameDuration; }
    MediaTime GetActiveMaxFrameDuration() const { return m_ActiveMaxFrameDuration; }
    void SetActiveMinFrameDuration(MediaTime duration);
    void SetActiveMaxFrameDuration(MediaTime duration);
    bool SupportsPreset(const std::string& preset) const;
    bool IsInUse() const { return m_Description.inUse; }

    // The next scripted frame as a new sample buffer (one reference for the
    // caller); null when the device has no frames.
    HostSampleBuffer* CaptureFrame();

private:
    MediaCaptureDeviceDescription m_Description;
    bool m_Locked = false;
    MediaTime m_ActiveMinFrameDuration;
    MediaTime m_ActiveMaxFrameDuration;
    size_t m_NextFrame = 0;
};

class MediaCaptureDeviceInput
{
public:
    // Null when the device is in use elsewhere.
    static std::shared_ptr<MediaCaptureDeviceInput> Create(std::shared_ptr<MediaCaptureDevice> device);
    const std::shared_ptr<MediaCaptureDevice>& GetDevice() const { return m_Device; }

private:
    explicit MediaCaptureDeviceInput(std::shared_ptr<MediaCaptureDevice> device) : m_Device(std::move(device)) {}
    std::shared_ptr<MediaCaptureDevice> m_Device;
};

class MediaCaptureVideoDataOutput;

class MediaCaptureVideoDataOutputDelegate
{
public:
    virtual ~MediaCaptureVideoDataOutputDelegate() = default;
    // The sample is the caller's: a delegate that keeps it retains it.
    virtual void CaptureOutputDidOutputSampleBuffer(MediaCaptureVideoDataOutput& output,
                                                    HostSampleBuffer* sampleBuffer) = 0;
};

class MediaCaptureVideoDataOutput
{
public:
    bool GetAlwaysDiscardsLateVideoFrames() const { return m_DiscardsLateFrames; }
    void SetAlwaysDiscardsLateVideoFrames(bool discards) { m_DiscardsLateFrames = discards; }
    // Not valid until set: the device's rate then.
    MediaTime GetMinFrameDuration() const { return m_MinFrameDuration; }
    void SetMinFrameDuration(MediaTime duration) { m_MinFrameDuration = duration; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    void SetPixelFormat(uint32_t format) { m_PixelFormat = format; }
    // Frames are delivered on the main queue, the only queue there is.
    void SetSampleBufferDelegate(MediaCaptureVideoDataOutputDelegate* delegate) { m_Delegate = delegate; }
    MediaCaptureVideoDataOutputDelegate* GetSampleBufferDelegate() const { return m_Delegate; }

private:
    bool m_DiscardsLateFrames = true;
    MediaTime m_MinFrameDuration;
    uint32_t m_PixelFormat = 0;
    MediaCaptureVideoDataOutputDelegate* m_Delegate = nullptr;
};

class MediaCaptureSession : public std::enable_shared_from_this<MediaCaptureSession>
{
public:
    static std::shared_ptr<MediaCaptureSession> Create();

    // True when every input's device supports the preset.
    bool CanSetSessionPreset(const std::string& preset) const;
    // Ignored when not supported.
    void SetSessionPreset(const std::string& preset);
    const std::string& GetSessionPreset() const { return m_Preset; }

    bool CanAddInput(const MediaCaptureDeviceInput& input) const;
    void AddInput(std::shared_ptr<MediaCaptureDeviceInput> input);
    void RemoveInput(const MediaCaptureDeviceInput* input);
    void AddOutput(std::shared_ptr<MediaCaptureVideoDataOutput> output);
    void RemoveOutput(const MediaCaptureVideoDataOutput* output);
    const std::vector<std::shared_ptr<MediaCaptureDeviceInput>>& GetInputs() const { return m_Inputs; }
    const std::vector<std::shared_ptr<MediaCaptureVideoDataOutput>>& GetOutputs() const { return m_Outputs; }

    // Frames flow from the first frame interval after the start on.
    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return m_Running; }

    // Without a device or output duration: 30 frames a second.
    static constexpr double kDefaultFrameInterval = 1.0 / 30.0;

private:
    MediaCaptureSession() = default;
    double FrameInterval() const;
    void ScheduleFrame();
    void DeliverFrame();

    std::string m_Preset = kMediaCapturePresetHigh;
    std::vector<std::shared_ptr<MediaCaptureDeviceInput>> m_Inputs;
    std::vector<std::shared_ptr<MediaCaptureVideoDataOutput>> m_Outputs;
    bool m_Running = false;
    // Each start counts up; frames of an earlier run are not delivered.
    uint64_t m_Run = 0;
};
