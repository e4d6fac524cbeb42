/*
 * Plays one movie over the application's root view while the engine is paused. The constructor
 * pauses the engine and queues the start; the start makes the player, subscribes to notifications
 * and lays a holder view on the root view. The end of playback, leaving full screen, a lifted
 * finger and destruction all lead to Finish, which undoes those steps and resumes the engine. The
 * holder view and the context meet through the file-wide current-movie pointer, which Finish
 * clears.
 */
#include "Classes/Media/FullScreenMovie.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/OrvexAppController.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Media/MediaMoviePlayer.h"
#include "Platform/Media/MediaPlayback.h"

namespace
{
MPVideoContext* gCurrentMovie = nullptr;

// Gives an empty rectangle when there is no controller or no root view, so callers need no check
// of their own.
HostRect RootViewBounds()
{
    const OrvexAppController* app = GetAppController();
    const HostView* root = app != nullptr ? app->GetRootView() : nullptr;
    return root != nullptr ? root->GetBounds() : HostRect{};
}
} // namespace

MPVideoContext* HostGetCurrentMovie()
{
    return gCurrentMovie;
}

void HostSetCurrentMovie(MPVideoContext* movie)
{
    gCurrentMovie = movie;
}

MovieHolderView::MovieHolderView(HostView* movieView, bool cancelOnTouch)
    : HostView(RootViewBounds()), m_MovieView(movieView), m_CancelOnTouch(cancelOnTouch)
{
    // The base class was built with the root view's bounds, so GetFrame already gives the movie
    // view its full size.
    m_MovieView->SetFrame(GetFrame());
    AddSubview(m_MovieView);
    SetBackgroundColor(HostColor{});
}

void MovieHolderView::TouchesEnded(const HostTouchSet&, const HostTouchEvent&)
{
    // Finish destroys the movie's holder view. When that is this view, the object is gone once the
    // call returns, so no member may be used after it.
    if (gCurrentMovie != nullptr && m_CancelOnTouch)
        gCurrentMovie->Finish();
}

void MovieHolderView::OnOrvexUpdateViewLayout()
{
    const HostRect bounds = RootViewBounds();
    m_MovieView->SetFrame(bounds);
    SetFrame(bounds);
}

MPVideoContext::MPVideoContext(const std::string& url, const HostColor& bgColor, int control, int scaling,
                               bool cancelOnTouch)
    : m_ControlMode(control), m_ScalingMode(scaling), m_BgColor(bgColor), m_CancelOnTouch(cancelOnTouch)
{
    EngineSetPaused(true);
    // Even with no delay the constructor returns first, which lets the caller record the movie
    // with HostSetCurrentMovie before playback begins.
    GetMainRunLoop().PerformAfterDelay(
        [self = std::weak_ptr<MPVideoContext*>(m_Self), url] {
            if (!self.expired())
                (*self.lock())->ActuallyStartTheMovie(url);
        },
        0.0);
}

MPVideoContext::~MPVideoContext()
{
    Finish();
}

void MPVideoContext::ActuallyStartTheMovie(const std::string& url)
{
    m_MoviePlayer = MediaMoviePlayer::Create(url);
    if (!m_MoviePlayer)
        return;
    m_MoviePlayer->GetBackgroundView()->SetBackgroundColor(m_BgColor);
    m_MoviePlayer->PrepareToPlay();
    m_MoviePlayer->SetControlStyle(m_ControlMode);
    m_MoviePlayer->SetScalingMode(m_ScalingMode);

    HostNotificationCenter& center = GetDefaultNotificationCenter();
    const MediaMoviePlayer* player = m_MoviePlayer.get();
    // The player's notifications come from this player only.
    const auto fromPlayer = [this, player](const HostNotification& notification) {
        if (notification.object == player)
            MoviePlayBackDidFinish();
    };
    // These callbacks use the context through a plain pointer. They exist only while m_MoviePlayer
    // is set, and Finish, which the destructor also runs, removes them on that same condition.
    center.AddObserver(this, kMediaMoviePlayerPlaybackDidFinishNotification, fromPlayer);
    center.AddObserver(this, kMediaMoviePlayerDidExitFullscreenNotification, fromPlayer);
    center.AddObserver(this, kMediaAudioSessionRouteChangeNotification,
                       [this](const HostNotification&) { AudioRouteChanged(); });

    m_MovieHolderView = std::make_unique<MovieHolderView>(m_MoviePlayer->GetView(), m_CancelOnTouch);
    if (OrvexAppController* app = GetAppController(); app != nullptr && app->GetRootView() != nullptr)
        app->GetRootView()->AddSubview(m_MovieHolderView.get());
}

void MPVideoContext::MoviePlayBackDidFinish()
{
    Finish();
}

void MPVideoContext::AudioRouteChanged()
{
    // Playback resumes after the route changed.
    if (m_MoviePlayer)
        m_MoviePlayer->Play();
}

void MPVideoContext::Finish()
{
    if (m_MoviePlayer)
    {
        // The observers go first, so that pausing and stopping the player below cannot call back
        // into Finish.
        HostNotificationCenter& center = GetDefaultNotificationCenter();
        center.RemoveObserver(this, kMediaMoviePlayerPlaybackDidFinishNotification);
        center.RemoveObserver(this, kMediaMoviePlayerDidExitFullscreenNotification);
        center.RemoveObserver(this, kMediaAudioSessionRouteChangeNotification);
    }
    if (m_MovieHolderView)
    {
        // The holder keeps a plain pointer to the player's view, so it is taken down before the
        // player is released.
        m_MovieHolderView->RemoveFromSuperview();
        m_MovieHolderView.reset();
    }
    if (m_MoviePlayer)
    {
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
        m_MoviePlayer.reset();
    }
    // These last steps depend on neither the player nor the holder: a movie finished before its
    // delayed start still lifts the pause made in the constructor.
    gCurrentMovie = nullptr;
    if (EngineIsPaused())
        EngineSetPaused(false);
}
