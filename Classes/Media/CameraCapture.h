#pragma once

// Runs a capture session on one camera and hands every captured frame to the
// engine as a texture: the video data output delivers samples on the main
// thread, the video sampling record turns each into a texture, and the
// engine's camera-frame receiver updates the engine texture the controller
// was made for.

#include "Classes/Display/VideoTextureCache.h"
#include "Platform/Media/MediaCapture.h"

#include <cstdint>
#include <memory>

class CameraCaptureController : public MediaCaptureVideoDataOutputDelegate
{
public:
    CameraCaptureController() = default;
    // Stops the capture.
    ~CameraCaptureController() override;
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    // Builds the session, not running; false when camera access is refused
    // or no input or output can be made for the device.
    bool InitCapture(std::shared_ptr<MediaCaptureDevice> device, int width, int height, float fps);
    void CaptureOutputDidOutputSampleBuffer(MediaCaptureVideoDataOutput& output,
                                            HostSampleBuffer* sampleBuffer) override;
    void Start();
    // The session stops running; its input and output stay.
    void Pause();
    // Tears the session down and releases the sampling record.
    void Stop();

    // The preset nearest the width (the height is not used); the high preset,
    // after an assertion report, when the session can use none of them.
    const char* PickPresetFromWidth(int width, int height) const;
    // The supported range nearest the rate; the first one, after an
    // assertion report, when none is nearer than infinity; null without an
    // active format or without ranges.
    const MediaFrameRateRange* PickFrameRateRange(float fps) const;

    const std::shared_ptr<MediaCaptureDevice>& GetCaptureDevice() const { return m_CaptureDevice; }
    const std::shared_ptr<MediaCaptureSession>& GetCaptureSession() const { return m_CaptureSession; }
    const std::shared_ptr<MediaCaptureDeviceInput>& GetCaptureInput() const { return m_CaptureInput; }
    const std::shared_ptr<MediaCaptureVideoDataOutput>& GetCaptureOutput() const { return m_CaptureOutput; }
    // The engine's record of the camera texture, handed back with every frame.
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    // The size of the last frame.
    uint64_t GetWidth() const { return m_Width; }
    uint64_t GetHeight() const { return m_Height; }

private:
    std::shared_ptr<MediaCaptureDevice> m_CaptureDevice;
    std::shared_ptr<MediaCaptureSession> m_CaptureSession;
    std::shared_ptr<MediaCaptureDeviceInput> m_CaptureInput;
    std::shared_ptr<MediaCaptureVideoDataOutput> m_CaptureOutput;
    CMVideoSampling m_CMVideoSampling;
    void* m_UserData = nullptr;
    uint64_t m_Width = 0;
    uint64_t m_Height = 0;
};
