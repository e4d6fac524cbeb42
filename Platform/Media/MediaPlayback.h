#pragma once

// Timed playback of media assets (AVFoundation's assets, player items and
// players) over frame-sequence files. Everything runs on the main thread; what
// the platform does asynchronously (loading an asset's values, an item
// becoming ready) happens on a later pass of the main run loop, and playback
// time is the run loop's clock, so the virtual time of the headless backend
// drives it.

#include "Platform/Host/HostError.h"
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Media/FrameSequence.h"
#include "Platform/Media/MediaTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Posted with the item as object when its player reaches the item's end.
inline constexpr const char* kMediaPlayerItemDidPlayToEndTimeNotification = "MediaPlayerItemDidPlayToEndTime";
// Posted without an object when the audio route changes (headphones in or out).
inline constexpr const char* kMediaAudioSessionRouteChangeNotification = "MediaAudioSessionRouteChange";

// The timescale of player times.
constexpr int32_t kMediaPlayerTimescale = 600;

enum class MediaTrackKind
{
    kVideo,
    kAudio
};

struct MediaTrack
{
    int32_t trackID = 0;
    MediaTrackKind kind = MediaTrackKind::kVideo;
    // The size of the video track's frames; zero for audio.
    HostSize naturalSize;
};

enum class MediaKeyStatus
{
    kUnknown,
    kLoading,
    kLoaded,
    kFailed
};

// A media asset at a URL. Its values ("tracks", "playable", "duration") are
// loaded on request, once: the bytes are read and taken as a frame sequence,
// whose frames are the video track (ID 1) and whose audio flag gives the
// audio track (ID 2).
class MediaAsset : public std::enable_shared_from_this<MediaAsset>
{
public:
    // Null when the text is not a URL.
    static std::shared_ptr<MediaAsset> Create(const std::string& url);

    const HostURL& GetURL() const { return m_URL; }

    // Loads the values on the next pass of the main run loop and calls the
    // completion there. Keys other than the three known ones fail.
    void LoadValuesAsynchronously(std::vector<std::string> keys, std::function<void()> completion);
    // The key's status; the error of a failed key goes to `error` when given.
    MediaKeyStatus GetStatusOfValue(const std::string& key, HostError* error) const;

    // What the loaded asset holds; empty or false before it was loaded.
    bool IsPlayable() const { return m_Loaded && !m_Tracks.empty(); }
    const std::vector<MediaTrack>& GetTracks() const { return m_Tracks; }
    // Null when the asset has no track of the kind.
    const MediaTrack* GetFirstTrack(MediaTrackKind kind) const;
    std::vector<const MediaTrack*> GetTracksWithKind(MediaTrackKind kind) const;
    MediaTime GetDuration() const;

    // Loads at once when that has not happened; false when loading failed.
    bool EnsureLoaded();
    const HostError& GetLoadError() const { return m_LoadError; }
    // The file's bytes and the frames found in them, for readers.
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
    const FrameSequence& GetSequence() const { return m_Sequence; }

private:
    explicit MediaAsset(HostURL url) : m_URL(std::move(url)) {}

    HostURL m_URL;
    bool m_Attempted = false;
    bool m_Loaded = false;
    std::vector<std::string> m_RequestedKeys;
    HostError m_LoadError;
    std::vector<uint8_t> m_Bytes;
    FrameSequence m_Sequence;
    std::vector<MediaTrack> m_Tracks;
};

enum class MediaItemStatus
{
    kUnknown = 0,
    kReadyToPlay = 1,
    kFailed = 2
};

// One track's volume from a time on.
struct MediaAudioMixInput
{
    int32_t trackID = 0;
    float volume = 1.0f;
    MediaTime time = MediaTime::Zero();
};

// What a player plays: an asset, with its status. The status is decided on
// the next pass of the main run loop after the item was made: ready to play
// when the asset loads and is playable, else failed.
class MediaPlayerItem
{
public:
    static std::shared_ptr<MediaPlayerItem> Create(std::shared_ptr<MediaAsset> asset);

    const std::shared_ptr<MediaAsset>& GetAsset() const { return m_Asset; }
    MediaItemStatus GetStatus() const { return m_Status; }
    const HostError& GetError() const { return m_Error; }
    // Not valid until the item is ready.
    MediaTime GetDuration() const;

    // Observation of the status: the callback runs on each change, and at
    // once when `initial` is set. One entry per observer.
    void AddStatusObserver(const void* observer, std::function<void()> callback, bool initial);
    void RemoveStatusObserver(const void* observer);

    const std::vector<MediaAudioMixInput>& GetAudioMix() const { return m_AudioMix; }
    void SetAudioMix(std::vector<MediaAudioMixInput> mix) { m_AudioMix = std::move(mix); }

private:
    struct Observer
    {
        const void* observer;
        std::function<void()> callback;
    };
    explicit MediaPlayerItem(std::shared_ptr<MediaAsset> asset) : m_Asset(std::move(asset)) {}
    void SetStatus(MediaItemStatus status);

    std::shared_ptr<MediaAsset> m_Asset;
    MediaItemStatus m_Status = MediaItemStatus::kUnknown;
    HostError m_Error;
    std::vector<Observer> m_Observers;
    std::vector<MediaAudioMixInput> m_AudioMix;
};

// Plays one item at a time. Its time runs at its rate on the run loop's clock
// while the item is ready, from 0 to the item's duration; at the end the
// player stops (rate 0) and posts kMediaPlayerItemDidPlayToEndTimeNotification.
class MediaPlayer : public std::enable_shared_from_this<MediaPlayer>
{
public:
    static std::shared_ptr<MediaPlayer> Create(std::shared_ptr<MediaPlayerItem> item);
    ~MediaPlayer();

    const std::shared_ptr<MediaPlayerItem>& GetCurrentItem() const { return m_Item; }
    // The new item starts at time 0; the current-item observers hear of it.
    void ReplaceCurrentItem(std::shared_ptr<MediaPlayerItem> item);
    // Observation of the current item, as for an item's status.
    void AddCurrentItemObserver(const void* observer, std::function<void()> callback, bool initial);
    void RemoveCurrentItemObserver(const void* observer);

    float GetRate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    // At kMediaPlayerTimescale.
    MediaTime GetCurrentTime() const;
    // Within the item: before 0 is 0, past the end (when known) the end.
    void SeekToTime(MediaTime time);

    bool GetAllowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void SetAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }

private:
    struct Observer
    {
        const void* observer;
        std::function<void()> callback;
    };
    MediaPlayer() = default;
    void WatchItem();
    double CurrentSeconds() const;
    bool IsItemReady() const;
    // Takes the current time as the new start of the clock, then plans the end.
    void Rebase(double seconds);
    void ScheduleEnd();

    std::shared_ptr<MediaPlayerItem> m_Item;
    std::vector<Observer> m_Observers;
    float m_Rate = 0.0f;
    double m_Position = 0.0;
    double m_Anchor = 0.0;
    // Each plan of the end counts up; an older plan does nothing.
    uint64_t m_Plan = 0;
    bool m_AllowsExternalPlayback = true;
};

// The application's audio session.
class MediaAudioSession
{
public:
    bool IsActive() const { return m_Active; }
    bool SetActive(bool active)
    {
        m_Active = active;
        return true;
    }

private:
    bool m_Active = false;
};
MediaAudioSession& GetSharedAudioSession();
// The backend's side: the audio route changed.
void MediaReportAudioRouteChange();
