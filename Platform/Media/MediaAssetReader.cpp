/*
 * Turns a loaded asset's frame sequence into sample buffers that the caller pulls one at a time.
 * The order of calls matters: create the reader, set the range and add the one output, start
 * reading, then draw samples from the output until it returns null. The output keeps the frame
 * index while the reader keeps the asset, the range and the status, so each draw goes through the
 * output's pointer back to its reader.
 */
#include "Platform/Media/MediaAssetReader.h"

#include "Platform/GLES/GLESTextureCache.h"

#include <cstring>

namespace
{
constexpr int kErrorNoOutput = -11841;
}

std::shared_ptr<MediaAssetReader> MediaAssetReader::Create(std::shared_ptr<MediaAsset> asset, HostError& error)
{
    if (!asset || !asset->EnsureLoaded())
    {
        error = asset ? asset->GetLoadError() : HostError{kErrorNoOutput, "There is no asset to read.", {}};
        return nullptr;
    }
    return std::shared_ptr<MediaAssetReader>(new MediaAssetReader(std::move(asset)));
}

MediaAssetReader::~MediaAssetReader()
{
    // The output is shared and may outlive the reader. Clearing its raw pointer makes later draws
    // return null instead of reaching a destroyed reader.
    if (m_Output)
        m_Output->m_Reader = nullptr;
}

void MediaAssetReader::SetTimeRange(MediaTime start, MediaTime duration)
{
    if (m_Status != MediaReaderStatus::kUnknown)
        return;
    m_RangeStart = start;
    m_RangeDuration = duration;
}

bool MediaAssetReader::CanAddOutput(const MediaAssetReaderTrackOutput& output) const
{
    if (m_Status != MediaReaderStatus::kUnknown || m_Output || output.m_Reader != nullptr ||
        output.m_Track == nullptr || output.m_PixelFormat != kMediaPixelFormat32BGRA)
        return false;
    for (const MediaTrack& track : m_Asset->GetTracks())
    {
        // Tracks are compared by address, so a track of another asset with equal contents is
        // refused.
        if (&track == output.m_Track)
            return track.kind == MediaTrackKind::kVideo;
    }
    return false;
}

void MediaAssetReader::AddOutput(std::shared_ptr<MediaAssetReaderTrackOutput> output)
{
    if (!output || !CanAddOutput(*output))
        return;
    // The reader owns the output, but the output points back without owning, so the two form no
    // reference cycle.
    output->m_Reader = this;
    output->m_NextFrame = 0;
    m_Output = std::move(output);
}

bool MediaAssetReader::StartReading()
{
    // A reader runs once: a repeated start reports true while reading, and false after it
    // completed, failed or was cancelled.
    if (m_Status != MediaReaderStatus::kUnknown)
        return m_Status == MediaReaderStatus::kReading;
    if (!m_Output)
    {
        m_Error = {kErrorNoOutput, "The operation could not be completed.", "The reader has no output."};
        m_Status = MediaReaderStatus::kFailed;
        return false;
    }
    m_Status = MediaReaderStatus::kReading;
    return true;
}

void MediaAssetReader::CancelReading()
{
    if (m_Status == MediaReaderStatus::kUnknown || m_Status == MediaReaderStatus::kReading)
        m_Status = MediaReaderStatus::kCancelled;
}

bool MediaAssetReader::InRange(const MediaTime& time) const
{
    if (time < m_RangeStart)
        return false;
    if (!m_RangeDuration.IsValid())
        return true;
    const double end = m_RangeStart.Seconds() + m_RangeDuration.Seconds();
    return time.Seconds() <= end;
}

HostSampleBuffer* MediaAssetReaderTrackOutput::CopyNextSampleBuffer(MediaTime* presentationTime)
{
    if (m_Reader == nullptr || m_Reader->m_Status != MediaReaderStatus::kReading)
        return nullptr;
    const MediaAsset& asset = *m_Reader->m_Asset;
    const FrameSequence& sequence = asset.GetSequence();
    while (m_NextFrame < sequence.frames.size())
    {
        // The index moves on before the range test, so a skipped frame is not looked at again.
        const FrameSequenceFrame& frame = sequence.frames[m_NextFrame++];
        const MediaTime time{frame.time, sequence.timescale};
        if (!m_Reader->InRange(time))
            continue;
        HostPixelBuffer* image = nullptr;
        HostPixelBufferAttributes attributes;
        attributes.openGLESCompatible = true;
        if (HostPixelBufferCreate(int(sequence.width), int(sequence.height), attributes, &image) != kHostVideoSuccess)
            break;
        std::memcpy(image->GetBaseAddress(), asset.GetBytes().data() + frame.pixelOffset, sequence.FrameBytes());
        auto* sample = new HostSampleBuffer(image);
        HostVideoRelease(image);
        if (presentationTime != nullptr)
            *presentationTime = time;
        return sample;
    }
    // The draw that returns the last frame leaves the status at reading; it takes one more draw to
    // reach this line and complete.
    m_Reader->m_Status = MediaReaderStatus::kCompleted;
    return nullptr;
}
