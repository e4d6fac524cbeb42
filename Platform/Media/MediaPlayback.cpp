/*
 * Loads media assets and plays them against the run loop's clock, without a thread of its own. An
 * asset is read and parsed once, an item turns the outcome into a status on a later turn of the
 * run loop, and a player watches that status to start its clock. The player's time follows from a
 * position, the clock reading when it was stored, and the rate. A change to any of these goes
 * through Rebase, which also plans the end of playback anew.
 */
#include "Platform/Media/MediaPlayback.h"

#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Media/MediaSource.h"

#include <algorithm>

namespace
{
constexpr int32_t kVideoTrackID = 1;
constexpr int32_t kAudioTrackID = 2;
constexpr int kErrorUnknownKey = -11800;
constexpr const char* kKnownKeys[] = {"tracks", "playable", "duration"};

// The known keys are all answered by the same load, so they become loaded or failed together.
bool IsKnownKey(const std::string& key)
{
    return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

// Runs every callback of the observers as they were when the change happened:
// a callback may add or remove observers.
template<class Observer>
void Notify(const std::vector<Observer>& observers)
{
    const std::vector<Observer> copy = observers;
    for (const Observer& entry : copy)
        entry.callback();
}

// There is one entry per observer: adding the same observer again replaces its callback and moves
// it to the back of the order.
template<class Observer>
void AddObserver(std::vector<Observer>& observers, const void* observer, std::function<void()> callback)
{
    std::erase_if(observers, [observer](const Observer& entry) { return entry.observer == observer; });
    observers.push_back({observer, std::move(callback)});
}

template<class Observer>
void RemoveObserver(std::vector<Observer>& observers, const void* observer)
{
    std::erase_if(observers, [observer](const Observer& entry) { return entry.observer == observer; });
}
} // namespace

std::shared_ptr<MediaAsset> MediaAsset::Create(const std::string& url)
{
    std::optional<HostURL> parsed = HostURL::Parse(url);
    if (!parsed)
        return nullptr;
    return std::shared_ptr<MediaAsset>(new MediaAsset(std::move(*parsed)));
}

bool MediaAsset::EnsureLoaded()
{
    // The first outcome is final, failure included; later calls return it without reading the URL
    // again.
    if (m_Attempted)
        return m_Loaded;
    m_Attempted = true;
    std::optional<std::vector<uint8_t>> bytes = MediaReadURL(m_URL.text, m_LoadError);
    if (!bytes)
        return false;
    // A null result means the bytes were parsed; otherwise it is the text of the problem.
    if (const char* problem = ReadFrameSequence(bytes->data(), bytes->size(), m_Sequence))
    {
        m_LoadError = {kMediaErrorDecodeFailed, "The operation could not be completed.", problem};
        return false;
    }
    // The bytes must stay with the asset, because the frames hold only offsets to their pixels and
    // the asset reader copies from here.
    m_Bytes = std::move(*bytes);
    // Pointers to these entries are handed out and compared by address, so the list must not
    // change once the asset is loaded.
    if (!m_Sequence.frames.empty())
        m_Tracks.push_back(
            {kVideoTrackID, MediaTrackKind::kVideo, HostSize{double(m_Sequence.width), double(m_Sequence.height)}});
    if (m_Sequence.hasAudio)
        m_Tracks.push_back({kAudioTrackID, MediaTrackKind::kAudio, {}});
    m_Loaded = true;
    return true;
}

void MediaAsset::LoadValuesAsynchronously(std::vector<std::string> keys, std::function<void()> completion)
{
    // Keys are noted at once, so their status is already loading before the dispatched work has
    // run.
    m_RequestedKeys.insert(m_RequestedKeys.end(), keys.begin(), keys.end());
    // The request holds the asset until its completion ran.
    GetMainRunLoop().Dispatch([self = shared_from_this(), completion = std::move(completion)] {
        // The completion runs after a failed load too, so it has to ask for the status of its
        // keys.
        self->EnsureLoaded();
        if (completion)
            completion();
    });
}

MediaKeyStatus MediaAsset::GetStatusOfValue(const std::string& key, HostError* error) const
{
    // After a good load, "duration" is loaded even if nobody requested it, while an unknown key is
    // failed if requested and unknown if not. The error is written only for a failed key.
    const bool requested = std::find(m_RequestedKeys.begin(), m_RequestedKeys.end(), key) != m_RequestedKeys.end();
    if (!m_Attempted)
        return requested ? MediaKeyStatus::kLoading : MediaKeyStatus::kUnknown;
    if (IsKnownKey(key) && m_Loaded)
        return MediaKeyStatus::kLoaded;
    if (!IsKnownKey(key) && !requested)
        return MediaKeyStatus::kUnknown;
    if (error != nullptr)
        *error = IsKnownKey(key) ? m_LoadError : HostError{kErrorUnknownKey, "The value " + key + " is not known.", {}};
    return MediaKeyStatus::kFailed;
}

const MediaTrack* MediaAsset::GetFirstTrack(MediaTrackKind kind) const
{
    for (const MediaTrack& track : m_Tracks)
    {
        if (track.kind == kind)
            return &track;
    }
    return nullptr;
}

std::vector<const MediaTrack*> MediaAsset::GetTracksWithKind(MediaTrackKind kind) const
{
    std::vector<const MediaTrack*> tracks;
    for (const MediaTrack& track : m_Tracks)
    {
        if (track.kind == kind)
            tracks.push_back(&track);
    }
    return tracks;
}

MediaTime MediaAsset::GetDuration() const
{
    return m_Loaded ? MediaTime{m_Sequence.duration, m_Sequence.timescale} : MediaTime{};
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::Create(std::shared_ptr<MediaAsset> asset)
{
    if (!asset)
        return nullptr;
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem(std::move(asset)));
    // Deciding the status on a later turn gives the caller time to add observers. The weak pointer
    // lets an unused item go, and the locked one keeps it alive while its observers are called.
    GetMainRunLoop().Dispatch([weak = std::weak_ptr<MediaPlayerItem>(item)] {
        const std::shared_ptr<MediaPlayerItem> self = weak.lock();
        if (!self)
            return;
        if (!self->m_Asset->EnsureLoaded())
        {
            // The error is stored before SetStatus, which calls the observers at once.
            self->m_Error = self->m_Asset->GetLoadError();
            self->SetStatus(MediaItemStatus::kFailed);
        }
        else if (!self->m_Asset->IsPlayable())
        {
            self->m_Error = {kMediaErrorDecodeFailed, "Cannot Open", "The media has no tracks."};
            self->SetStatus(MediaItemStatus::kFailed);
        }
        else
        {
            self->SetStatus(MediaItemStatus::kReadyToPlay);
        }
    });
    return item;
}

MediaTime MediaPlayerItem::GetDuration() const
{
    return m_Status == MediaItemStatus::kReadyToPlay ? m_Asset->GetDuration() : MediaTime{};
}

void MediaPlayerItem::SetStatus(MediaItemStatus status)
{
    m_Status = status;
    Notify(m_Observers);
}

void MediaPlayerItem::AddStatusObserver(const void* observer, std::function<void()> callback, bool initial)
{
    // The callback is passed as a copy because the initial call below still needs it.
    AddObserver(m_Observers, observer, callback);
    if (initial && callback)
        callback();
}

void MediaPlayerItem::RemoveStatusObserver(const void* observer)
{
    RemoveObserver(m_Observers, observer);
}

std::shared_ptr<MediaPlayer> MediaPlayer::Create(std::shared_ptr<MediaPlayerItem> item)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    player->m_Anchor = GetMainRunLoop().Now();
    player->m_Item = std::move(item);
    player->WatchItem();
    return player;
}

MediaPlayer::~MediaPlayer()
{
    // The item may outlive the player, and its callback holds a raw pointer to the player, so it
    // has to be removed here.
    if (m_Item)
        m_Item->RemoveStatusObserver(this);
}

void MediaPlayer::WatchItem()
{
    if (!m_Item)
        return;
    // The clock starts when the item becomes ready.
    m_Item->AddStatusObserver(
        this, [this] { Rebase(m_Position); }, false);
}

void MediaPlayer::ReplaceCurrentItem(std::shared_ptr<MediaPlayerItem> item)
{
    if (m_Item)
        m_Item->RemoveStatusObserver(this);
    m_Item = std::move(item);
    WatchItem();
    // The position is back at zero before the observers are told. The rate is kept, so a player
    // that was running goes on with the new item once that is ready.
    Rebase(0.0);
    Notify(m_Observers);
}

void MediaPlayer::AddCurrentItemObserver(const void* observer, std::function<void()> callback, bool initial)
{
    AddObserver(m_Observers, observer, callback);
    if (initial && callback)
        callback();
}

void MediaPlayer::RemoveCurrentItemObserver(const void* observer)
{
    RemoveObserver(m_Observers, observer);
}

bool MediaPlayer::IsItemReady() const
{
    return m_Item && m_Item->GetStatus() == MediaItemStatus::kReadyToPlay;
}

double MediaPlayer::CurrentSeconds() const
{
    // Time stands still until the item is ready, even if a rate has been set.
    if (!IsItemReady() || m_Rate == 0.0f)
        return m_Position;
    // From position 2 at clock 10, rate 2 gives 2 + 3 * 2 = 8 at clock 13, or 7 if the item lasts
    // 7 seconds. A negative rate runs back to zero at most.
    const double seconds = m_Position + (GetMainRunLoop().Now() - m_Anchor) * double(m_Rate);
    return std::clamp(seconds, 0.0, m_Item->GetDuration().Seconds());
}

MediaTime MediaPlayer::GetCurrentTime() const
{
    return MediaTime::FromSeconds(CurrentSeconds(), kMediaPlayerTimescale);
}

void MediaPlayer::SetRate(float rate)
{
    // The position must be taken at the old rate first; otherwise the new rate would also apply to
    // the time already played.
    const double now = CurrentSeconds();
    m_Rate = rate;
    Rebase(now);
}

void MediaPlayer::SeekToTime(MediaTime time)
{
    double seconds = std::max(0.0, time.Seconds());
    // The duration is not known before the item is ready, so until then only the lower bound
    // applies.
    if (IsItemReady())
        seconds = std::min(seconds, m_Item->GetDuration().Seconds());
    Rebase(seconds);
}

void MediaPlayer::Rebase(double seconds)
{
    // Position and anchor must change together, since the current time is computed from the pair.
    m_Position = seconds;
    m_Anchor = GetMainRunLoop().Now();
    ScheduleEnd();
}

void MediaPlayer::ScheduleEnd()
{
    // The number goes up before the early return, so setting the rate to zero also voids an end
    // planned earlier.
    const uint64_t plan = ++m_Plan;
    if (!IsItemReady() || m_Rate <= 0.0f)
        return;
    const double end = m_Item->GetDuration().Seconds();
    // With 6 seconds left, rate 2 reaches the end in 3 seconds.
    const double delay = (end - m_Position) / double(m_Rate);
    MediaPerformAfterDelay(
        [weak = weak_from_this(), plan, end] {
            const std::shared_ptr<MediaPlayer> self = weak.lock();
            if (!self || self->m_Plan != plan)
                return;
            // The rate is cleared first so that Rebase plans no further end; the position then
            // rests at the item's duration.
            self->m_Rate = 0.0f;
            self->Rebase(end);
            // The notification may let the player go: it holds the item itself.
            const std::shared_ptr<MediaPlayerItem> item = self->m_Item;
            GetDefaultNotificationCenter().Post(kMediaPlayerItemDidPlayToEndTimeNotification, item.get());
        },
        std::max(0.0, delay));
}

MediaAudioSession& GetSharedAudioSession()
{
    // The session is built on the first call, and later calls return the same one.
    static MediaAudioSession session;
    return session;
}

void MediaReportAudioRouteChange()
{
    GetDefaultNotificationCenter().Post(kMediaAudioSessionRouteChangeNotification);
}
