/*
 * Hands movie contexts to the host's current-movie slot and compares the engine's recorded pause
 * calls with the state of the movie. Setting a movie pauses the engine at once, while the player
 * and its holder view are made on a later pass, so a test calls Refresh before it looks at them.
 * The end of playback, a lifted finger, a resign or HostStopFullScreenVideo then resumes the
 * engine. TakeActions empties the record, which lets a test split one sequence into steps.
 */
#include "Classes/Media/FullScreenMovie.h"
#include "Classes/Media/HostMedia.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostTouch.h"
#include "Platform/Media/MediaMoviePlayer.h"
#include "Platform/Media/MediaPlayback.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Calls = std::vector<std::string>;

// The host launched, its engine running frames; a two-second movie on disk.
class FullScreenMovieTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Launch();
        // Drops what the launch recorded, so that a test compares only the calls its movie causes.
        TakeActions();
        m_MovieURL = m_Files.Write("movie.ovfs", MakeSequenceFile(4, 2, 1, 2, {0, 1}, true));
    }
    void TearDown() override
    {
        // The base class runs the run loop once more as it tears down; with the slot emptied
        // first, no movie is current during that pass.
        HostSetCurrentMovie(nullptr);
        HostTest::TearDown();
    }
    HostView* RootView() const { return m_App->GetRootView(); }

    MediaFiles m_Files;
    std::string m_MovieURL;
};

TEST_F(FullScreenMovieTest, AURLThePlayerCannotOpenLeavesTheEnginePausedUntilFinish)
{
    // With a URL that opens no player there is no playback whose end could finish the movie, so
    // the engine stays paused until the explicit stop below.
    MPVideoContext movie(m_Files.MissingURL(), HostColor{}, 1, 1, true);
    HostSetCurrentMovie(&movie);
    EXPECT_EQ(TakeActions(), (Calls{"EngineSetPaused true"}));
    // 120 refreshes of 1/60 s are two seconds of virtual time, as long as the movie on disk would
    // have played.
    Refresh(120);
    EXPECT_EQ(movie.GetMoviePlayer(), nullptr);
    EXPECT_EQ(movie.GetMovieHolderView(), nullptr);
    EXPECT_TRUE(TakeActions().empty()) << "no frames while the engine is paused";

    HostStopFullScreenVideo();
    EXPECT_EQ(TakeActions(), (Calls{"EngineSetPaused false"}));
    EXPECT_EQ(HostGetCurrentMovie(), nullptr);
    // Finishing again resumes nothing: the engine is not paused.
    movie.Finish();
    GetFakeEngine().paused = false;
    EXPECT_TRUE(TakeActions().empty());
}

TEST_F(FullScreenMovieTest, TheMovieShowsOverTheRootViewOnTheNextPassAndEndsWithPlayback)
{
    MPVideoContext movie(m_MovieURL, HostColor{0, 0, 0, 1}, 2, 3, false);
    HostSetCurrentMovie(&movie);
    EXPECT_EQ(movie.GetMoviePlayer(), nullptr) << "the movie starts on a later pass";
    Refresh();
    MediaMoviePlayer* player = movie.GetMoviePlayer();
    MovieHolderView* holder = movie.GetMovieHolderView();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetSuperview(), RootView());
    EXPECT_EQ(holder->GetFrame(), RootView()->GetBounds());
    EXPECT_EQ(player->GetView()->GetSuperview(), holder);
    EXPECT_EQ(player->GetView()->GetFrame(), RootView()->GetBounds());
    EXPECT_EQ(player->GetBackgroundView()->GetBackgroundColor(), (HostColor{0, 0, 0, 1}));
    EXPECT_EQ(player->GetControlStyle(), 2);
    EXPECT_EQ(player->GetScalingMode(), 3);
    EXPECT_EQ(player->GetPlaybackState(), MediaMoviePlayer::kPlaying);

    // The holder follows the root view's layout.
    RootView()->SetFrame({0, 0, 667, 375});
    RootView()->LayoutSubviews();
    EXPECT_EQ(holder->GetFrame(), (HostRect{0, 0, 667, 375}));
    EXPECT_EQ(player->GetView()->GetFrame(), (HostRect{0, 0, 667, 375}));

    // A route change resumes a paused movie.
    player->Pause();
    MediaReportAudioRouteChange();
    EXPECT_EQ(player->GetPlaybackState(), MediaMoviePlayer::kPlaying);

    TakeActions();
    // 121 refreshes cover about 2.02 s, just past the two seconds of the movie, so playback ends
    // inside this call.
    Refresh(121);
    EXPECT_EQ(movie.GetMoviePlayer(), nullptr);
    EXPECT_EQ(movie.GetMovieHolderView(), nullptr);
    EXPECT_TRUE(RootView()->GetSubviews().empty());
    EXPECT_EQ(HostGetCurrentMovie(), nullptr);
    const Calls actions = TakeActions();
    // The search for a frame starts at the resume, so a frame recorded before it would not satisfy
    // the check.
    const auto resumed = std::find(actions.begin(), actions.end(), "EngineSetPaused false");
    ASSERT_NE(resumed, actions.end());
    EXPECT_NE(std::find(resumed, actions.end(), "EngineRunFrame"), actions.end()) << "then frames run again";
}

TEST_F(FullScreenMovieTest, ALiftedFingerEndsTheMovieOnlyWhenItMay)
{
    for (const bool cancelOnTouch : {false, true})
    {
        SCOPED_TRACE(cancelOnTouch ? "cancels on touch" : "ignores touches");
        // Clears what the previous round left, so that each comparison starts at its own pause.
        TakeActions();
        MPVideoContext movie(m_MovieURL, HostColor{}, 1, 1, cancelOnTouch);
        HostSetCurrentMovie(&movie);
        Refresh();
        HostTouchScreen screen;
        screen.Touch(1, kHostTouchBegan, {100, 100}, m_Now);
        screen.Touch(1, kHostTouchEnded, {100, 100}, m_Now);
        EXPECT_EQ(movie.GetMoviePlayer() == nullptr, cancelOnTouch);
        EXPECT_EQ(HostGetCurrentMovie() == nullptr, cancelOnTouch);
        // The lift adds the resume when the movie may be cancelled; otherwise the pause stays the
        // single action.
        EXPECT_EQ(TakeActions(), cancelOnTouch ? (Calls{"EngineSetPaused true", "EngineSetPaused false"})
                                               : (Calls{"EngineSetPaused true"}));
    }
}

TEST_F(FullScreenMovieTest, ResigningWhileAMoviePlaysFinishesIt)
{
    MPVideoContext movie(m_MovieURL, HostColor{}, 1, 1, false);
    HostSetCurrentMovie(&movie);
    Refresh();
    TakeActions();
    m_App->WillResignActive();
    EXPECT_EQ(movie.GetMoviePlayer(), nullptr);
    EXPECT_EQ(movie.GetMovieHolderView(), nullptr);
    // The movie finishes first and its resume comes before the pause for resigning. In the other
    // order the resume would leave the engine running in an inactive application. One frame still
    // runs after the focus is lost and before that pause.
    EXPECT_EQ(TakeActions(), (Calls{"EngineFinishMovie", "EngineSetPaused false", "EngineSetPlayerFocus false",
                                    "EngineWillPause", "EngineRunFrame", "EngineSetPaused true"}));
}
} // namespace
