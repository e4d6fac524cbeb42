/*
 * Plays a movie by arithmetic on the run loop's clock: the position is a stored offset plus the
 * time since playback began. Play schedules the end as a delayed callback, and pausing or stopping
 * makes that callback stale by raising the plan number.
 */
#include "Platform/Media/MediaMoviePlayer.h"

#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Media/MediaPlayback.h"

#include <algorithm>

std::shared_ptr<MediaMoviePlayer> MediaMoviePlayer::Create(const std::string& url)
{
    const std::shared_ptr<MediaAsset> asset = MediaAsset::Create(url);
    if (!asset || !asset->EnsureLoaded() || !asset->IsPlayable())
        return nullptr;
    std::shared_ptr<MediaMoviePlayer> player(new MediaMoviePlayer());
    player->m_Duration = asset->GetDuration().Seconds();
    player->m_View->AddSubview(player->m_BackgroundView.get());
    player->m_BackgroundView->SetAutoresizingMask(kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    return player;
}

void MediaMoviePlayer::PrepareToPlay()
{
    m_Prepared = true;
    if (m_ShouldAutoplay && m_State != kPlaying)
        Play();
}

double MediaMoviePlayer::GetCurrentPlaybackTime() const
{
    if (m_State != kPlaying)
        return m_Position;
    // Started at position 4 when the clock read 100, the movie is at 7 when it reads 103.
    return std::min(m_Duration, m_Position + GetMainRunLoop().Now() - m_Anchor);
}

void MediaMoviePlayer::Play()
{
    if (m_State == kPlaying)
        return;
    m_Prepared = true;
    m_State = kPlaying;
    m_Anchor = GetMainRunLoop().Now();
    const uint64_t plan = ++m_Plan;
    MediaPerformAfterDelay(
        [weak = weak_from_this(), plan] {
            const std::shared_ptr<MediaMoviePlayer> self = weak.lock();
            if (!self || self->m_Plan != plan)
                return;
            // State and position are reset before the post, so an observer finds the player
            // stopped and may play it again.
            self->m_State = kStopped;
            self->m_Position = 0.0;
            GetDefaultNotificationCenter().Post(kMediaMoviePlayerPlaybackDidFinishNotification, self.get());
        },
        std::max(0.0, m_Duration - m_Position));
}

void MediaMoviePlayer::Pause()
{
    if (m_State != kPlaying)
        return;
    // The time must be read while the state is still playing; afterwards the call would just
    // return the old stored position.
    m_Position = GetCurrentPlaybackTime();
    m_State = kPaused;
    ++m_Plan;
}

void MediaMoviePlayer::Stop()
{
    m_State = kStopped;
    m_Position = 0.0;
    ++m_Plan;
}

void MediaMoviePlayer::ExitFullscreen()
{
    // An observer may let the player go.
    const std::shared_ptr<MediaMoviePlayer> self = shared_from_this();
    GetDefaultNotificationCenter().Post(kMediaMoviePlayerDidExitFullscreenNotification, this);
}
