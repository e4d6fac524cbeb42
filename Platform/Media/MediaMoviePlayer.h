#pragma once

// The platform's full-screen movie player (MPMoviePlayerController): a view
// that shows a movie file with the system's controls. It plays in the run
// loop's time and posts its notifications with itself as object.

#include "Platform/Host/HostViews.h"

#include <memory>
#include <string>

// Playback ended: the movie ran to its end.
inline constexpr const char* kMediaMoviePlayerPlaybackDidFinishNotification = "MediaMoviePlayerPlaybackDidFinish";
// The user left full screen with the player's done control.
inline constexpr const char* kMediaMoviePlayerDidExitFullscreenNotification = "MediaMoviePlayerDidExitFullscreen";

class MediaMoviePlayer : public std::enable_shared_from_this<MediaMoviePlayer>
{
public:
    enum PlaybackState
    {
        kStopped = 0,
        kPlaying = 1,
        kPaused = 2
    };

    // Null when nothing can be played from the URL: it is no URL, or its
    // bytes cannot be read or are not a playable frame sequence.
    static std::shared_ptr<MediaMoviePlayer> Create(const std::string& url);

    // The view that shows the movie; the background view fills it, behind the frames.
    HostView* GetView() const { return m_View.get(); }
    HostView* GetBackgroundView() const { return m_BackgroundView.get(); }
    int GetControlStyle() const { return m_ControlStyle; }
    void SetControlStyle(int style) { m_ControlStyle = style; }
    int GetScalingMode() const { return m_ScalingMode; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    bool GetShouldAutoplay() const { return m_ShouldAutoplay; }
    void SetShouldAutoplay(bool autoplay) { m_ShouldAutoplay = autoplay; }

    // Ready to play; a player that should autoplay starts playing.
    void PrepareToPlay();
    bool IsPreparedToPlay() const { return m_Prepared; }
    // From where it is; at the end, playback stops and
    // kMediaMoviePlayerPlaybackDidFinishNotification is posted.
    void Play();
    void Pause();
    // Back to the start.
    void Stop();
    PlaybackState GetPlaybackState() const { return m_State; }
    double GetCurrentPlaybackTime() const;
    double GetDuration() const { return m_Duration; }

    // The user's done control: posts kMediaMoviePlayerDidExitFullscreenNotification.
    void ExitFullscreen();

private:
    MediaMoviePlayer() = default;

    std::unique_ptr<HostView> m_View = std::make_unique<HostView>();
    std::unique_ptr<HostView> m_BackgroundView = std::make_unique<HostView>();
    int m_ControlStyle = 1;
    int m_ScalingMode = 1;
    bool m_ShouldAutoplay = true;
    bool m_Prepared = false;
    PlaybackState m_State = kStopped;
    double m_Duration = 0.0;
    double m_Position = 0.0;
    double m_Anchor = 0.0;
    // Each plan of the end counts up; an older plan does nothing.
    uint64_t m_Plan = 0;
};
