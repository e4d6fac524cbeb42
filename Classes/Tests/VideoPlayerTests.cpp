/*
 * Drives the video player through loading, playback to a view, playback to textures and failures,
 * using small generated files and a served URL. Loading and playback advance only as the tests run
 * host passes with Refresh, so pass counts decide what has happened by each expectation; sixty
 * passes make one second. Results are read from the player, from a delegate that counts its calls,
 * from captured output and from texture pixels.
 */
#include "Classes/Media/VideoPlayer.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Media/MediaPlayback.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts what the player tells its delegate.
class ReadyLog : public VideoPlayerDelegate
{
public:
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
    int ready = 0;
    int finished = 0;
};

// The host launched (so that the main display has its OpenGL ES context),
// and a video player with a delegate.
class VideoPlayerTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Launch();
        m_Player.SetDelegate(&m_Log);
    }
    // The player is unloaded while the launched host is still up, and served URLs are withdrawn so
    // that none is left for the next test.
    void TearDown() override
    {
        m_Player.UnloadPlayer();
        MediaStopServingURLs();
        HostTest::TearDown();
    }
    // Loads the URL and runs the passes loading takes: the asset's values,
    // the completion on the main queue, the item's status.
    void LoadAndWait(const std::string& url)
    {
        // A refused URL ends only this helper and not the calling test, since ASSERT_TRUE returns
        // from the function it stands in.
        ASSERT_TRUE(m_Player.LoadVideo(url));
        Refresh(3);
    }
    // What the player prints while `action` runs.
    template<class Action>
    static std::string Printed(const Action& action)
    {
        // Captures cannot be nested, so an action must not call Printed itself. A failing
        // expectation inside the action also prints to stdout and ends up in the returned text.
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    MediaFiles m_Files;
    ReadyLog m_Log;
    // Declared last and so destroyed first: the delegate it points to and the files outlive it.
    VideoPlayer m_Player;
};

// The RGBA bytes of a GL texture of the size.
std::vector<uint8_t> ReadTexture(uintptr_t texture, int width, int height)
{
    // The caller's framebuffer binding is saved here and put back below, so reading a texture does
    // not redirect later drawing.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    // Four bytes a pixel, so a 4x2 texture gives 32. Rows of RGBA are multiples of four bytes and
    // need no padding at the default pack alignment.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return rgba;
}

// Frame i of MakeSequenceFile, as RGBA.
std::vector<uint8_t> FrameRGBA(int frame, int width, int height)
{
    std::vector<uint8_t> rgba;
    // Frame 0 is 30, 20, 10 and frame 2 is 90, 60, 30. One colour fills the frame, so row order
    // cannot matter in a comparison. Red fits a byte up to frame 7 (240) and wraps from frame 8.
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {uint8_t(30 * frame + 30), uint8_t(20 * frame + 20), uint8_t(10 * frame + 10), 255});
    return rgba;
}

TEST_F(VideoPlayerTest, SeeksToWholeSecondsAndTellsItsDelegateOnce)
{
    EXPECT_FALSE(m_Player.LoadVideo("not a url"));
    EXPECT_FALSE(m_Player.SetAudioVolume(0.5f)) << "not ready";
    LoadAndWait(m_Files.Write("five.ovfs", MakeSequenceFile(4, 2, 1, 5, {0, 1, 2, 3, 4}, true)));
    ASSERT_TRUE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Log.ready, 1);
    EXPECT_EQ(m_Player.DurationSeconds(), 5.0f);
    EXPECT_EQ(m_Player.GetVideoSize(), (HostSize{4, 2}));

    VideoPlayerView view;
    ASSERT_TRUE(m_Player.PlayToView(&view));
    ASSERT_TRUE(view.GetPlayer());
    EXPECT_TRUE(m_Player.IsPlaying());
    m_Player.Pause();
    EXPECT_FALSE(m_Player.IsPlaying());
    m_Player.SeekTo(2.6f);
    // 2.6 seconds becomes 3 and not 2: the time is rounded to the nearest whole second.
    EXPECT_EQ(view.GetPlayer()->GetCurrentTime(), (MediaTime{3, 1})) << "made at a timescale of 1";
    m_Player.Rewind();
    EXPECT_EQ(view.GetPlayer()->GetCurrentTime(), MediaTime::Zero());

    EXPECT_TRUE(m_Player.SetAudioVolume(0.25f));
    const std::vector<MediaAudioMixInput> mix = view.GetPlayer()->GetCurrentItem()->GetAudioMix();
    ASSERT_EQ(mix.size(), 1u);
    EXPECT_EQ(mix[0].volume, 0.25f);

    m_Player.SeekTo(4.0f);
    m_Player.Resume();
    // One second remains from 4.0 to the end at 5.0: sixty passes, and one to spare.
    Refresh(61);
    EXPECT_EQ(m_Log.finished, 1);
    EXPECT_FALSE(m_Player.IsPlaying());

    // Another video on the same player replaces the item and keeps the
    // player; it is ready, and announced, once its own item is.
    const std::shared_ptr<MediaPlayer> player = view.GetPlayer();
    ASSERT_TRUE(m_Player.LoadVideo(m_Files.Write("two.ovfs", MakeSequenceFile(2, 2, 1, 2, {0, 1}, false))));
    // One pass short of the three that loading takes, so the new item is not ready yet and the
    // count stays at 1.
    Refresh(2);
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Log.ready, 1);
    Refresh();
    EXPECT_EQ(m_Log.ready, 2);
    EXPECT_EQ(m_Player.DurationSeconds(), 2.0f);
    EXPECT_EQ(view.GetPlayer(), player);
    EXPECT_NE(player->GetCurrentItem(), nullptr);
}

TEST_F(VideoPlayerTest, DurationIsZeroUntilReadyAndLoadFailuresAreReported)
{
    EXPECT_EQ(m_Player.DurationSeconds(), 0.0f);
    const std::string missing = m_Files.MissingURL();
    EXPECT_EQ(Printed([&] { LoadAndWait(missing); }), "[prepareAsset]Error: The file " + missing.substr(7) +
                                                          " could not be opened.\nThe file does not exist.\n");
    EXPECT_EQ(Printed([&] { LoadAndWait(m_Files.Write("none.ovfs", MakeSequenceFile(0, 0, 1, 1, {}, false))); }),
              "[prepareAsset]Error: Item cannot be played\n");
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Player.DurationSeconds(), 0.0f);
    EXPECT_FALSE(m_Player.PlayToTexture());
    EXPECT_EQ(m_Log.ready, 0);

    LoadAndWait(m_Files.Write("sound.ovfs", MakeSequenceFile(0, 0, 1, 3, {}, true)));
    // PlayToTexture succeeds even though the reader gets no output; the lack of video shows in the
    // printed error and the zero texture.
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(m_Player.PlayToTexture()); }),
              "[prepareReader]Error: canAddOutput returned false\n")
        << "a file without video";
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
}

TEST_F(VideoPlayerTest, ANonFileURLPlaysSoundAndYieldsNoTextures)
{
    const std::string url = "http://example.invalid/clip.ovfs";
    MediaServeURL(url, MakeSequenceFile(4, 2, 3, 3, {0, 1, 2}, true));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(url));
    // The answer goes by the kind of URL, so a file that does not exist still gives true.
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(m_Files.MissingURL()));
    LoadAndWait(url);
    ASSERT_TRUE(m_Player.ReadyToPlay());
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(m_Player.PlayToTexture()); }),
              "[prepareReader]Error: non-file url. no video to texture.\n");
    // Ten passes are a sixth of a second, well inside the one-second clip.
    Refresh(10);
    EXPECT_TRUE(m_Player.IsPlaying()) << "the sound plays";
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
}

TEST_F(VideoPlayerTest, TexturesOfAThreeFrameFileReadBackAsItsFrames)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    // A texture shows the first frame later than the player's time, so each
    // frame is stamped at the end of its third of a second.
    LoadAndWait(m_Files.Write("three.ovfs", MakeSequenceFile(4, 2, 3, 3, {1, 2, 3}, false)));
    ASSERT_TRUE(m_Player.PlayToTexture());
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u) << "no time has passed";
    std::vector<std::vector<uint8_t>> shown;
    for (int third = 0; third < 3; ++third)
    {
        // The first pass puts the time at 1/60, before the stamp at 1/3. Twenty more give 21/60,
        // just past it, then 41/60, just past 2/3. That extra pass keeps each reading clear of a
        // frame boundary.
        Refresh(third == 0 ? 1 : 20);
        const uintptr_t texture = m_Player.CurFrameTexture();
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(m_Player.CurFrameTexture(), texture) << "the same player time reads nothing";
        EXPECT_EQ(m_Player.GetVideoSize(), (HostSize{4, 2}));
        shown.push_back(ReadTexture(texture, 4, 2));
    }
    EXPECT_EQ(shown, (std::vector<std::vector<uint8_t>>{FrameRGBA(0, 4, 2), FrameRGBA(1, 4, 2), FrameRGBA(2, 4, 2)}));
    // The time is now 61/60, beyond the last stamp at one second.
    Refresh(20);
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u) << "after the last frame";

    m_Player.UnloadPlayer();
    EXPECT_FALSE(m_Player.ReadyToPlay());
    EXPECT_EQ(m_Player.CurFrameTexture(), 0u);
    EXPECT_EQ(m_Player.GetVideoSize(), HostSize{});
}

TEST_F(VideoPlayerTest, AfterARouteChangeTexturePlaybackRestartsAStoppedPlayerOnce)
{
    LoadAndWait(m_Files.Write("three.ovfs", MakeSequenceFile(4, 2, 3, 3, {1, 2, 3}, false)));
    ASSERT_TRUE(m_Player.PlayToTexture());
    m_Player.Pause();
    MediaReportAudioRouteChange();
    // The returned texture is ignored, as the call is made for its side effect of restarting the
    // player.
    m_Player.CurFrameTexture();
    EXPECT_TRUE(m_Player.IsPlaying());
    m_Player.Pause();
    m_Player.CurFrameTexture();
    EXPECT_FALSE(m_Player.IsPlaying()) << "the restart used the report up";
}
} // namespace
