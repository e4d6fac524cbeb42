/*
 * Loads a video and plays it into a view or, frame by frame, into textures. LoadVideo asks for the
 * asset's values, and PrepareAsset then builds the item and the player on the main queue. Two
 * observers, one for the item's status and one for the player's current item, together raise
 * m_PlayerReady, without which Play refuses. Texture playback also opens an asset reader, from
 * which CurFrameTexture pulls samples until they pass the player's clock. UnloadPlayer takes
 * everything down and resets the times and flags.
 */
#include "Classes/Media/VideoPlayer.h"

#include "Platform/GLES/GLESTextureCache.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/MediaPlayback.h"

#include <cstdio>

namespace
{
// An audio route change was reported: texture playback restarts a player it
// finds stopped, once; the restart clears the report.
bool gAudioRouteWasChanged = false;

constexpr const char* kCategoryAsset = "prepareAsset";
constexpr const char* kCategoryReader = "prepareReader";
} // namespace

VideoPlayerView::~VideoPlayerView()
{
    SetPlayer(nullptr);
}

VideoPlayer::~VideoPlayer()
{
    UnloadPlayer();
}

// A URL that cannot be parsed counts as not playable. PrepareReader repeats the file check on the
// loaded asset, so PlayToTexture does not depend on this having been called.
bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    const std::optional<HostURL> parsed = HostURL::Parse(url);
    return parsed && parsed->IsFileURL();
}

// True means only that loading has begun. Later failures are printed through ReportError or
// ReportErrorWithString, and m_PlayerReady stays as it was.
bool VideoPlayer::LoadVideo(const std::string& url)
{
    const std::shared_ptr<MediaAsset> asset = MediaAsset::Create(url);
    if (!asset)
        return false;
    const std::vector<std::string> keys{"tracks", "playable"};
    asset->LoadValuesAsynchronously(keys, [self = std::weak_ptr<VideoPlayer*>(m_Self), asset, keys] {
        // The asset's completion is moved to the main queue before anything is touched.
        GetMainRunLoop().Dispatch([self, asset, keys] {
            if (!self.expired())
                (*self.lock())->PrepareAsset(asset, keys);
        });
    });
    return true;
}

void VideoPlayer::PrepareAsset(const std::shared_ptr<MediaAsset>& asset, const std::vector<std::string>& keys)
{
    // Both this check and the next return before the current item is touched, so a failed load
    // leaves an earlier video in place.
    for (const std::string& key : keys)
    {
        HostError error;
        if (asset->GetStatusOfValue(key, &error) == MediaKeyStatus::kFailed)
        {
            ReportError(error, kCategoryAsset);
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", kCategoryAsset);
        return;
    }
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    if (m_PlayerItem)
    {
        // The observers are registered under this object, so the old item's are removed before the
        // new item's are added.
        m_PlayerItem->RemoveStatusObserver(this);
        center.RemoveObserver(this, kMediaPlayerItemDidPlayToEndTimeNotification);
        m_PlayerItem.reset();
        // The new item is not ready: the player is ready, and says so, once it is.
        m_ItemReady = m_AssetReady = m_PlayerReady = false;
    }
    // The member is set before the observer is added, because ObserveItemStatus reads
    // m_PlayerItem.
    m_PlayerItem = MediaPlayerItem::Create(asset);
    m_PlayerItem->AddStatusObserver(
        this, [this] { ObserveItemStatus(); }, true);
    // The item pointer serves only for comparison: the end of some other item's playback is
    // ignored.
    center.AddObserver(this, kMediaPlayerItemDidPlayToEndTimeNotification,
                       [this, item = m_PlayerItem.get()](const HostNotification& notification) {
                           if (notification.object == item)
                               PlayerItemDidReachEnd();
                       });
    // The player is made once and kept for later videos, so the audio session and the route
    // observer are set up here only with a new player. CleanupPlayer drops the player, after which
    // the next load runs this again.
    if (!m_Player)
    {
        m_Player = MediaPlayer::Create(m_PlayerItem);
        m_Player->AddCurrentItemObserver(
            this, [this] { ObserveCurrentItem(); }, true);
        m_Player->SetAllowsExternalPlayback(false);
        GetSharedAudioSession().SetActive(true);
        center.AddObserver(this, kMediaAudioSessionRouteChangeNotification,
                           [](const HostNotification&) { gAudioRouteWasChanged = true; });
    }
    // A player kept from an earlier load still has the old item and needs the swap; one just made
    // from this item only has to stand at the start.
    if (m_Player->GetCurrentItem() != m_PlayerItem)
        m_Player->ReplaceCurrentItem(m_PlayerItem);
    else
        m_Player->SeekToTime(MediaTime::Zero());
}

// Half of the ready handshake with ObserveItemStatus. Each side sets its own flag and then tests
// the other's, so the order does not matter: if the current item reports first, m_AssetReady is
// still false and nothing is announced; the item's status then sets it, finds m_ItemReady true and
// calls the delegate.
void VideoPlayer::ObserveCurrentItem()
{
    if (!m_Player->GetCurrentItem())
        return;
    m_ItemReady = true;
    if (m_AssetReady)
    {
        m_PlayerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->OnPlayerReady();
    }
}

void VideoPlayer::ObserveItemStatus()
{
    switch (m_PlayerItem->GetStatus())
    {
    case MediaItemStatus::kReadyToPlay:
        // This is the size the track declares; CurFrameTexture later replaces it with the size of
        // the sampled texture. Without a video track the previous size stays.
        if (const MediaTrack* video = m_PlayerItem->GetAsset()->GetFirstTrack(MediaTrackKind::kVideo))
            m_VideoSize = video->naturalSize;
        m_Duration = m_PlayerItem->GetDuration();
        m_AssetReady = true;
        if (m_ItemReady)
        {
            m_PlayerReady = true;
            if (m_Delegate != nullptr)
                m_Delegate->OnPlayerReady();
        }
        break;
    case MediaItemStatus::kFailed: ReportError(m_PlayerItem->GetError(), kCategoryAsset); break;
    case MediaItemStatus::kUnknown: break;
    }
}

void VideoPlayer::PlayerItemDidReachEnd()
{
    if (m_Delegate != nullptr)
        m_Delegate->OnPlayerDidFinishPlayingVideo();
}

float VideoPlayer::DurationSeconds() const
{
    return m_Duration.IsValid() ? float(m_Duration.Seconds()) : 0.0f;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view)
{
    return Play(view);
}

bool VideoPlayer::PlayToTexture()
{
    return Play(nullptr);
}

// A null view selects texture playback. The result tells whether the player was started; trouble
// in PrepareReader is printed but does not change it.
bool VideoPlayer::Play(VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    if (view != nullptr)
        view->SetPlayer(m_Player);
    else
        PrepareReader();
    m_LastFrameTimestamp = m_CurFrameTimestamp = MediaTime::Zero();
    m_Player->Play();
    return true;
}

bool VideoPlayer::IsPlaying() const
{
    // The ready flag is tested first because m_Player is null until a video has been prepared.
    return m_PlayerReady && m_Player->GetRate() != 0.0f;
}

void VideoPlayer::Pause()
{
    if (m_PlayerReady && IsPlaying())
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && !IsPlaying())
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(MediaTime::Zero());
}

void VideoPlayer::SeekTo(float seconds)
{
    SeekToTimestamp(MediaTime::FromSeconds(seconds, 1));
}

// The asset reader is not repositioned. After a forward seek the next CurFrameTexture reads on
// through the samples in between until one lies past the player's clock.
void VideoPlayer::SeekToTimestamp(MediaTime time)
{
    if (m_Player)
        m_Player->SeekToTime(time);
    m_CurFrameTimestamp = m_LastFrameTimestamp = time;
}

void VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return;
    // Each start of texture playback opens a new reader over the whole duration, so the previous
    // one is cancelled first.
    CleanupAssetReader();
    const std::shared_ptr<MediaAsset>& asset = m_PlayerItem->GetAsset();
    if (!asset->GetURL().IsFileURL())
    {
        ReportErrorWithString("non-file url. no video to texture.", kCategoryReader);
        return;
    }
    HostError error;
    m_Reader = MediaAssetReader::Create(asset, error);
    if (!m_Reader)
        ReportError(error, kCategoryReader);
    else
        m_Reader->SetTimeRange(MediaTime::Zero(), m_Duration);
    m_VideoOut = std::make_shared<MediaAssetReaderTrackOutput>(asset->GetFirstTrack(MediaTrackKind::kVideo),
                                                               kMediaPixelFormat32BGRA);
    m_VideoOut->SetAlwaysCopiesSampleData(false);
    // A reader that could not be made has been reported above with its own error; this test then
    // ends the method before the null pointer is used.
    if (!m_Reader || !m_Reader->CanAddOutput(*m_VideoOut))
    {
        ReportErrorWithString("canAddOutput returned false", kCategoryReader);
        return;
    }
    m_Reader->AddOutput(m_VideoOut);
    if (!m_Reader->StartReading())
    {
        ReportError(m_Reader->GetError(), kCategoryReader);
        return;
    }
    // The sample and textures of an earlier playback are released before the sampling record is
    // set up again.
    CleanupCVTextureCache();
    VideoSamplingInit(&m_VideoSampling);
}

// Meant to be called repeatedly while playing: it compares the player's clock with the timestamp
// of the last sample read and makes a new texture only when a newer sample was fetched.
uintptr_t VideoPlayer::CurFrameTexture()
{
    if (!m_Reader)
        return 0;
    // Fetched up front, as it is the answer whenever no newer frame is due.
    const uintptr_t result = VideoSamplingLastTexture(&m_VideoSampling);
    const MediaTime now = m_Player ? m_Player->GetCurrentTime() : MediaTime::Zero();
    if (gAudioRouteWasChanged && m_Player && m_Player->GetRate() == 0.0f)
    {
        m_Player->SetRate(1.0f);
        gAudioRouteWasChanged = false;
    }
    // An unchanged clock, as in a paused player or a second call at the same time, needs no
    // reading.
    if (now == m_CurTime || m_Reader->GetStatus() != MediaReaderStatus::kReading)
        return result;
    m_CurTime = now;
    // Samples the clock has passed are skipped, and the loop stops at the first one beyond it.
    // With samples at 0, 0.033 and 0.067 s and the clock at 0.05 s, all three are read and the
    // last is shown; at 0.06 s nothing is read and the same texture is returned.
    while (m_Reader->GetStatus() == MediaReaderStatus::kReading && m_CurFrameTimestamp <= m_CurTime)
    {
        // The sample is owned here from its copy on, so the previous one is released before the
        // pointer is overwritten.
        HostVideoRelease(m_CMSampleBuffer);
        m_CMSampleBuffer = m_VideoOut->CopyNextSampleBuffer(&m_CurFrameTimestamp);
        // No further sample came, so the textures are dropped and the caller is told there is
        // none.
        if (m_CMSampleBuffer == nullptr)
        {
            CleanupCVTextureCache();
            return 0;
        }
    }
    if (m_LastFrameTimestamp < m_CurFrameTimestamp)
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        int width = 0, height = 0;
        const uintptr_t texture = VideoSamplingSample(&m_VideoSampling, m_CMSampleBuffer, &width, &height);
        m_VideoSize = HostSize{double(width), double(height)};
        return texture;
    }
    return result;
}

// Gives each audio track its own mix entry at the same volume, from the start of the video. The
// mix belongs to the item, so a newly loaded video needs the call again.
bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    std::vector<MediaAudioMixInput> mix;
    for (const MediaTrack* track : m_PlayerItem->GetAsset()->GetTracksWithKind(MediaTrackKind::kAudio))
        mix.push_back({track->trackID, volume, MediaTime::Zero()});
    m_PlayerItem->SetAudioMix(std::move(mix));
    return true;
}

void VideoPlayer::CleanupCVTextureCache()
{
    HostVideoRelease(m_CMSampleBuffer);
    // Cleared because several paths run this, and a later call must not release the same sample
    // twice.
    m_CMSampleBuffer = nullptr;
    VideoSamplingRelease(&m_VideoSampling);
}

void VideoPlayer::CleanupAssetReader()
{
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader.reset();
    m_VideoOut.reset();
}

// The callbacks made in PrepareAsset reach into this object, so the observers are removed before
// the player is paused and the objects are let go.
void VideoPlayer::CleanupPlayer()
{
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    if (m_Player)
    {
        center.RemoveObserver(this, kMediaAudioSessionRouteChangeNotification);
        if (const std::shared_ptr<MediaPlayerItem>& item = m_Player->GetCurrentItem())
            item->RemoveStatusObserver(this);
        m_Player->RemoveCurrentItemObserver(this);
        m_Player->Pause();
        m_Player.reset();
    }
    if (m_PlayerItem)
    {
        center.RemoveObserver(this, kMediaPlayerItemDidPlayToEndTimeNotification);
        m_PlayerItem->RemoveStatusObserver(this);
        m_PlayerItem.reset();
    }
}

// Can be called again or with nothing loaded, as the destructor may do. A view given to PlayToView
// still shares the paused player until its own reference is replaced or destroyed.
void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoSize = HostSize{};
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = MediaTime::Zero();
    m_ItemReady = m_AssetReady = m_PlayerReady = false;
}

void VideoPlayer::ReportError(const HostError& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    if (!error.localizedFailureReason.empty())
        std::printf("%s\n", error.localizedFailureReason.c_str());
    // Flushed so that the message appears at once even when the output is buffered.
    std::fflush(stdout);
}

void VideoPlayer::ReportErrorWithString(const char* error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error);
    std::fflush(stdout);
}
