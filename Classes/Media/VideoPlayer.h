#pragma once

// Plays a video file into a view, or into textures: for textures the video
// track is read a second time by an asset reader and each frame that is due
// becomes a GL texture through the video sampling record. The sound always
// plays through the player.

#include "Classes/Display/VideoTextureCache.h"
#include "Platform/Host/HostError.h"
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostViews.h"
#include "Platform/Media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HostSampleBuffer;
class MediaAsset;
class MediaAssetReader;
class MediaAssetReaderTrackOutput;
class MediaPlayer;
class MediaPlayerItem;

// A view whose layer shows a player's video.
class VideoPlayerView : public HostView
{
public:
    using HostView::HostView;
    ~VideoPlayerView() override;

    const std::shared_ptr<MediaPlayer>& GetPlayer() const { return m_Player; }
    void SetPlayer(std::shared_ptr<MediaPlayer> player) { m_Player = std::move(player); }

private:
    std::shared_ptr<MediaPlayer> m_Player;
};

// What a video player tells its delegate.
class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    // Once per loaded video: it can play.
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
};

class VideoPlayer
{
public:
    VideoPlayer() = default;
    // Unloads the player.
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // True for a file URL.
    static bool CanPlayToTexture(const std::string& url);

    // The caller keeps the delegate alive while it is set.
    VideoPlayerDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

    // Starts loading; false when no asset can be made for the URL.
    bool LoadVideo(const std::string& url);
    bool ReadyToPlay() const { return m_PlayerReady; }
    HostSize GetVideoSize() const { return m_VideoSize; }
    MediaTime GetDuration() const { return m_Duration; }
    // 0 while the duration is not valid.
    float DurationSeconds() const;

    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    // Whole seconds: the time is made at a timescale of 1.
    void SeekTo(float seconds);
    void SeekToTimestamp(MediaTime time);
    // The texture of the current frame, 0 when there is none.
    uintptr_t CurFrameTexture();
    // False when not ready.
    bool SetAudioVolume(float volume);
    void UnloadPlayer();

    // "[category]Error: description", then the failure reason on its own line.
    static void ReportError(const HostError& error, const char* category);
    static void ReportErrorWithString(const char* error, const char* category);

private:
    void PrepareAsset(const std::shared_ptr<MediaAsset>& asset, const std::vector<std::string>& keys);
    void ObserveItemStatus();
    void ObserveCurrentItem();
    void PlayerItemDidReachEnd();
    bool Play(VideoPlayerView* view);
    void PrepareReader();
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();

    VideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<MediaPlayerItem> m_PlayerItem;
    std::shared_ptr<MediaPlayer> m_Player;
    std::shared_ptr<MediaAssetReader> m_Reader;
    std::shared_ptr<MediaAssetReaderTrackOutput> m_VideoOut;
    HostSampleBuffer* m_CMSampleBuffer = nullptr;
    CMVideoSampling m_VideoSampling;
    MediaTime m_Duration = MediaTime::Zero();
    MediaTime m_CurTime = MediaTime::Zero();
    MediaTime m_CurFrameTimestamp = MediaTime::Zero();
    MediaTime m_LastFrameTimestamp = MediaTime::Zero();
    HostSize m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    // The asset's completion runs on a later pass: the player may go first.
    std::shared_ptr<VideoPlayer*> m_Self = std::make_shared<VideoPlayer*>(this);
};
