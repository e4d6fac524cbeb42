#pragma once

// A full-screen movie: the platform's movie player inside a holder view over
// the application's root view, with the engine paused while it plays.

#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostViews.h"

#include <memory>
#include <string>

class MediaMoviePlayer;

// Carries the movie player's view over the root view and follows the root
// view's layout; a finger lifted on it can end the current movie.
class MovieHolderView : public HostView, public OrvexViewLayoutListener
{
public:
    MovieHolderView(HostView* movieView, bool cancelOnTouch);

    HostView* GetMovieView() const { return m_MovieView; }

    void TouchesBegan(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesMoved(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesCancelled(const HostTouchSet&, const HostTouchEvent&) override {}
    void OnOrvexUpdateViewLayout() override;

private:
    HostView* m_MovieView;
    bool m_CancelOnTouch;
};

// One playback. Making it pauses the engine and starts the movie on the next
// pass of the run loop; it ends by the end of playback, by leaving full
// screen, by a lifted finger when `cancelOnTouch` is set, by the engine's
// request (HostStopFullScreenVideo) or by destruction. Finishing removes the
// views and resumes the engine when it is paused; finishing again is harmless.
class MPVideoContext
{
public:
    MPVideoContext(const std::string& url, const HostColor& bgColor, int control, int scaling, bool cancelOnTouch);
    ~MPVideoContext();
    MPVideoContext(const MPVideoContext&) = delete;
    MPVideoContext& operator=(const MPVideoContext&) = delete;

    // Null before the start, after the finish, and when nothing can be
    // played from the URL.
    MediaMoviePlayer* GetMoviePlayer() const { return m_MoviePlayer.get(); }
    MovieHolderView* GetMovieHolderView() const { return m_MovieHolderView.get(); }

    void Finish();

private:
    void ActuallyStartTheMovie(const std::string& url);
    void MoviePlayBackDidFinish();
    void AudioRouteChanged();

    std::shared_ptr<MediaMoviePlayer> m_MoviePlayer;
    std::unique_ptr<MovieHolderView> m_MovieHolderView;
    int m_ControlMode;
    int m_ScalingMode;
    HostColor m_BgColor;
    bool m_CancelOnTouch;
    // The delayed start holds this weakly: the context may go first.
    std::shared_ptr<MPVideoContext*> m_Self = std::make_shared<MPVideoContext*>(this);
};

// The movie that HostStopFullScreenVideo and the holder view's touch finish.
// The one who plays a movie records it here; finishing clears it. The host
// does not own it.
MPVideoContext* HostGetCurrentMovie();
void HostSetCurrentMovie(MPVideoContext* movie);
