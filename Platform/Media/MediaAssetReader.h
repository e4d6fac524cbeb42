#pragma once

// Reading an asset's video frames one sample at a time (AVFoundation's asset
// reader and its track output), for decoding a video a second time into
// textures. Frames come as 32-bit BGRA pixel buffers in sample buffers.

#include "Platform/Host/HostError.h"
#include "Platform/Media/MediaPixelFormat.h"
#include "Platform/Media/MediaPlayback.h"
#include "Platform/Media/MediaTime.h"

#include <cstdint>
#include <memory>

class HostSampleBuffer;

enum class MediaReaderStatus
{
    kUnknown = 0,
    kReading = 1,
    kCompleted = 2,
    kFailed = 3,
    kCancelled = 4
};

class MediaAssetReader;

// The samples of one track, in the pixel format asked for.
class MediaAssetReaderTrackOutput
{
public:
    // `track` may be null (an asset without the track asked for); such an
    // output cannot be added to a reader.
    MediaAssetReaderTrackOutput(const MediaTrack* track, uint32_t pixelFormat)
        : m_Track(track), m_PixelFormat(pixelFormat)
    {
    }

    const MediaTrack* GetTrack() const { return m_Track; }
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    bool GetAlwaysCopiesSampleData() const { return m_AlwaysCopiesSampleData; }
    void SetAlwaysCopiesSampleData(bool copies) { m_AlwaysCopiesSampleData = copies; }

    // The next sample of the reader's time range while it reads: a new sample
    // buffer, one reference for the caller, and its presentation time. Null
    // when the reader does not read; after the last sample the reader has
    // completed.
    HostSampleBuffer* CopyNextSampleBuffer(MediaTime* presentationTime);

private:
    friend class MediaAssetReader;
    const MediaTrack* m_Track;
    uint32_t m_PixelFormat;
    bool m_AlwaysCopiesSampleData = true;
    MediaAssetReader* m_Reader = nullptr;
    size_t m_NextFrame = 0;
};

class MediaAssetReader
{
public:
    // Null, with the error, when the asset cannot be loaded.
    static std::shared_ptr<MediaAssetReader> Create(std::shared_ptr<MediaAsset> asset, HostError& error);
    ~MediaAssetReader();

    // The whole asset unless set; only before reading starts.
    void SetTimeRange(MediaTime start, MediaTime duration);
    // False for an output without a track, of a track of another asset, of a
    // pixel format other than BGRA, one that belongs to a reader already, or
    // once reading started.
    bool CanAddOutput(const MediaAssetReaderTrackOutput& output) const;
    void AddOutput(std::shared_ptr<MediaAssetReaderTrackOutput> output);
    // False, with the reader failed, without an output.
    bool StartReading();
    void CancelReading();
    MediaReaderStatus GetStatus() const { return m_Status; }
    const HostError& GetError() const { return m_Error; }

private:
    friend class MediaAssetReaderTrackOutput;
    explicit MediaAssetReader(std::shared_ptr<MediaAsset> asset) : m_Asset(std::move(asset)) {}
    bool InRange(const MediaTime& time) const;

    std::shared_ptr<MediaAsset> m_Asset;
    std::shared_ptr<MediaAssetReaderTrackOutput> m_Output;
    MediaTime m_RangeStart = MediaTime::Zero();
    // Not valid: to the end.
    MediaTime m_RangeDuration;
    MediaReaderStatus m_Status = MediaReaderStatus::kUnknown;
    HostError m_Error;
};
