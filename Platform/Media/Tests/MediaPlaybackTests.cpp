/*
 * Follows media from file to playback: assets load, items become ready or fail, players run on the
 * run loop's clock, readers copy frames out and movie players wrap it all. Most tests write a
 * small sequence file, build the objects on it and then move the clock with Pass or Advance.
 * Loading and readiness happen on a later pass, so a test has to let the loop run before it checks
 * those results.
 */
#include "Platform/GLES/GLESTextureCache.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Media/MediaAssetReader.h"
#include "Platform/Media/MediaMoviePlayer.h"
#include "Platform/Media/MediaPlayback.h"
#include "Platform/Media/Tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Three 4 x 2 frames at 0, 1/3 and 2/3 s of a one-second video with sound.
std::vector<uint8_t> ThreeFrames()
{
    return MakeSequenceFile(4, 2, 3, 3, {0, 1, 2}, true);
}

// Posts of a name, counted for one object (any object when null).
class PostCounter
{
public:
    // The object is only compared by address. The registered callback points at this counter, so
    // the destructor takes it out of the notification center before the counter goes away.
    PostCounter(const char* name, const void* object)
    {
        GetDefaultNotificationCenter().AddObserver(this, name, [this, object](const HostNotification& posted) {
            if (object == nullptr || posted.object == object)
                ++count;
        });
    }
    ~PostCounter() { GetDefaultNotificationCenter().RemoveObserver(this); }
    int count = 0;
};

using MediaPlaybackTest = MediaTest;

TEST_F(MediaPlaybackTest, AssetValuesLoadOnTheNextPassAndDescribeTheTracks)
{
    const std::shared_ptr<MediaAsset> asset = MediaAsset::Create(WriteFile("three.ovfs", ThreeFrames()));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->GetStatusOfValue("tracks", nullptr), MediaKeyStatus::kUnknown);
    bool completed = false;
    // Two known keys and one unknown key in a single request: the unknown one fails by itself
    // while the others load, and the completion still runs.
    asset->LoadValuesAsynchronously({"tracks", "playable", "bitrate"}, [&] { completed = true; });
    EXPECT_EQ(asset->GetStatusOfValue("tracks", nullptr), MediaKeyStatus::kLoading);
    EXPECT_FALSE(completed);
    Pass();
    EXPECT_TRUE(completed);
    EXPECT_EQ(asset->GetStatusOfValue("playable", nullptr), MediaKeyStatus::kLoaded);
    HostError error;
    EXPECT_EQ(asset->GetStatusOfValue("bitrate", &error), MediaKeyStatus::kFailed);
    EXPECT_NE(error.localizedDescription.find("bitrate"), std::string::npos);
    EXPECT_TRUE(asset->IsPlayable());
    ASSERT_NE(asset->GetFirstTrack(MediaTrackKind::kVideo), nullptr);
    EXPECT_EQ(asset->GetFirstTrack(MediaTrackKind::kVideo)->naturalSize, (HostSize{4, 2}));
    EXPECT_EQ(asset->GetTracksWithKind(MediaTrackKind::kAudio).size(), 1u);
    // The file holds a duration of 3 at a timescale of 3, which equals 1/1 because times compare
    // by instant.
    EXPECT_EQ(asset->GetDuration(), (MediaTime{1, 1}));

    EXPECT_FALSE(MediaAsset::Create("not a url"));
}

TEST_F(MediaPlaybackTest, LoadingFailsForMissingUnservedAndMalformedMedia)
{
    // Dropping the last byte leaves the header promising more pixels than the file holds.
    std::vector<uint8_t> malformed = ThreeFrames();
    malformed.pop_back();
    MediaServeURL("http://example.invalid/served.ovfs", ThreeFrames());
    struct Case
    {
        std::string url;
        bool loads;
        const char* reason;
    };
    const Case cases[] = {{MissingFileURL(), false, "The file does not exist."},
                          {"http://example.invalid/other.ovfs", false, "Nothing is served at"},
                          {WriteFile("cut.ovfs", malformed), false, "shorter than its frames"},
                          {"http://example.invalid/served.ovfs", true, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        const std::shared_ptr<MediaAsset> asset = MediaAsset::Create(c.url);
        // A request without a completion is allowed; the result is read from the status
        // afterwards.
        asset->LoadValuesAsynchronously({"tracks"}, nullptr);
        Pass();
        HostError error;
        EXPECT_EQ(asset->GetStatusOfValue("tracks", &error),
                  c.loads ? MediaKeyStatus::kLoaded : MediaKeyStatus::kFailed);
        // The case that loads has an empty reason, which find matches at once, so this check says
        // something only for the failures.
        EXPECT_NE(error.localizedFailureReason.find(c.reason), std::string::npos) << error.localizedFailureReason;
    }
}

TEST_F(MediaPlaybackTest, PlayerTimeRunsOnTheRunLoopClockToTheEndOfTheItem)
{
    const std::shared_ptr<MediaPlayerItem> item =
        MediaPlayerItem::Create(MediaAsset::Create(WriteFile("three.ovfs", ThreeFrames())));
    Strings statuses;
    // With the initial flag set, the callback runs immediately and logs status 0; the change to
    // ready then logs 1. It captures locals by reference, so it is removed at the end of the test.
    item->AddStatusObserver(
        this, [&] { statuses.push_back(std::to_string(int(item->GetStatus()))); }, true);
    const std::shared_ptr<MediaPlayer> player = MediaPlayer::Create(item);
    // Playing before the item is ready only sets the rate. Time starts to run when the item
    // becomes ready during the pass below, so the 0.5 s after it gives exactly 300 units of 1/600.
    player->Play();
    EXPECT_EQ(item->GetStatus(), MediaItemStatus::kUnknown);
    Pass();
    EXPECT_EQ(statuses, (Strings{"0", "1"}));
    EXPECT_EQ(item->GetDuration(), (MediaTime{1, 1}));

    PostCounter ends(kMediaPlayerItemDidPlayToEndTimeNotification, item.get());
    Advance(0.5);
    EXPECT_EQ(player->GetCurrentTime(), (MediaTime{300, 600}));
    player->Pause();
    Advance(0.5);
    EXPECT_EQ(player->GetCurrentTime(), (MediaTime{300, 600}));
    // Seeks are clamped to the item: -4 s becomes 0 and 9 s becomes its end at 1 s.
    player->SeekToTime(MediaTime{-4, 1});
    EXPECT_EQ(player->GetCurrentTime(), MediaTime::Zero());
    player->SeekToTime(MediaTime{9, 1});
    EXPECT_EQ(player->GetCurrentTime(), (MediaTime{1, 1}));

    // From 0.5 s there is half a second left. After 0.4 s the end has not been reached; 0.2 s more
    // would lead to 1.1 s, but the player stops at 1 s with rate 0 and posts once.
    player->SeekToTime(MediaTime{1, 2});
    player->Play();
    Advance(0.4);
    EXPECT_EQ(ends.count, 0);
    Advance(0.2);
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(player->GetRate(), 0.0f);
    EXPECT_EQ(player->GetCurrentTime(), (MediaTime{1, 1}));
    item->RemoveStatusObserver(this);
}

TEST_F(MediaPlaybackTest, ItemsOfUnplayableAssetsFailAndAReplacedItemStartsAtZero)
{
    const std::shared_ptr<MediaPlayerItem> missing = MediaPlayerItem::Create(MediaAsset::Create(MissingFileURL()));
    // This file is well formed but has neither frames nor sound, so the asset loads without
    // tracks, is not playable, and its item fails like the missing one.
    const std::shared_ptr<MediaPlayerItem> empty =
        MediaPlayerItem::Create(MediaAsset::Create(WriteFile("empty.ovfs", MakeSequenceFile(0, 0, 1, 0, {}, false))));
    const std::shared_ptr<MediaPlayer> player = MediaPlayer::Create(missing);
    int changes = 0;
    // The initial call counts as the first change and the replacement further down as the second.
    player->AddCurrentItemObserver(
        this, [&] { ++changes; }, true);
    Pass();
    EXPECT_EQ(missing->GetStatus(), MediaItemStatus::kFailed);
    EXPECT_EQ(missing->GetError().code, kMediaErrorFileNotFound);
    EXPECT_EQ(empty->GetStatus(), MediaItemStatus::kFailed);
    EXPECT_FALSE(missing->GetDuration().IsValid());

    const std::shared_ptr<MediaPlayerItem> good =
        MediaPlayerItem::Create(MediaAsset::Create(WriteFile("three.ovfs", ThreeFrames())));
    // Rate 1 is set while the failed item is still current. It outlasts the replacement, so the
    // new item starts without another Play.
    player->Play();
    player->ReplaceCurrentItem(good);
    EXPECT_EQ(changes, 2);
    Advance(0.5);
    // The item becomes ready one refresh of 1/60 s into the half second. That costs 10 of the 300
    // units and leaves 290.
    EXPECT_EQ(player->GetCurrentTime(), (MediaTime{290, 600})) << "from the pass the item became ready";
    player->RemoveCurrentItemObserver(this);
}

TEST_F(MediaPlaybackTest, ReaderHandsOutTheFramesOfItsRangeAsBGRASamples)
{
    const std::shared_ptr<MediaAsset> asset = MediaAsset::Create(WriteFile("three.ovfs", ThreeFrames()));
    HostError error;
    std::shared_ptr<MediaAssetReader> reader = MediaAssetReader::Create(asset, error);
    ASSERT_TRUE(reader);
    const MediaTrack* video = asset->GetFirstTrack(MediaTrackKind::kVideo);
    const MediaTrack* audio = asset->GetFirstTrack(MediaTrackKind::kAudio);
    // An output is refused without a track, for an audio track, and for a pixel format other than
    // 32BGRA.
    EXPECT_FALSE(reader->CanAddOutput(MediaAssetReaderTrackOutput(nullptr, kMediaPixelFormat32BGRA)));
    EXPECT_FALSE(reader->CanAddOutput(MediaAssetReaderTrackOutput(audio, kMediaPixelFormat32BGRA)));
    EXPECT_FALSE(reader->CanAddOutput(MediaAssetReaderTrackOutput(video, 0x34323076)));
    const auto output = std::make_shared<MediaAssetReaderTrackOutput>(video, kMediaPixelFormat32BGRA);
    ASSERT_TRUE(reader->CanAddOutput(*output));
    // The frame at 0 lies before this range. The frames at 1/3 s and 2/3 s both come out below, so
    // one that falls exactly two thirds in still counts.
    reader->SetTimeRange(MediaTime{1, 3}, MediaTime{1, 3});
    reader->AddOutput(output);
    EXPECT_EQ(output->CopyNextSampleBuffer(nullptr), nullptr) << "nothing before reading starts";
    ASSERT_TRUE(reader->StartReading());
    // An output of the same kind was accepted before; once reading has started, no more can be
    // added.
    EXPECT_FALSE(reader->CanAddOutput(MediaAssetReaderTrackOutput(video, kMediaPixelFormat32BGRA)));

    std::vector<MediaTime> times;
    std::vector<uint8_t> firstBlue;
    MediaTime time;
    // A null sample ends the loop. Each sample belongs to the caller, who releases it after its
    // image has been looked at.
    while (HostSampleBuffer* sample = output->CopyNextSampleBuffer(&time))
    {
        times.push_back(time);
        HostPixelBuffer* image = sample->GetImageBuffer();
        EXPECT_EQ(image->GetWidth(), 4);
        firstBlue.push_back(image->GetBaseAddress()[0]);
        HostVideoRelease(sample);
    }
    EXPECT_EQ(times, (std::vector<MediaTime>{{1, 3}, {2, 3}}));
    // The blue values show that these are the pixels of the second and third frames, not just
    // their times.
    EXPECT_EQ(firstBlue, (std::vector<uint8_t>{20, 30}));
    EXPECT_EQ(reader->GetStatus(), MediaReaderStatus::kCompleted);

    std::shared_ptr<MediaAssetReader> cancelled = MediaAssetReader::Create(asset, error);
    const auto second = std::make_shared<MediaAssetReaderTrackOutput>(video, kMediaPixelFormat32BGRA);
    cancelled->AddOutput(second);
    cancelled->StartReading();
    // Cancelling before the first copy means no sample comes out, and the status stays cancelled
    // instead of becoming completed.
    cancelled->CancelReading();
    EXPECT_EQ(second->CopyNextSampleBuffer(&time), nullptr);
    EXPECT_EQ(cancelled->GetStatus(), MediaReaderStatus::kCancelled);

    // Creating a reader loads the asset on the spot, without a pass of the run loop, so a missing
    // file shows up here as a null reader with the asset's error.
    EXPECT_FALSE(MediaAssetReader::Create(MediaAsset::Create(MissingFileURL()), error));
    EXPECT_EQ(error.code, kMediaErrorFileNotFound);
    std::shared_ptr<MediaAssetReader> withoutOutput = MediaAssetReader::Create(asset, error);
    // Starting without an output fails and also puts the reader in the failed state.
    EXPECT_FALSE(withoutOutput->StartReading());
    EXPECT_EQ(withoutOutput->GetStatus(), MediaReaderStatus::kFailed);
}

TEST_F(MediaPlaybackTest, MoviePlayerPlaysToTheEndAndPostsFromItself)
{
    // Creation itself gives null for a missing file, for a file without tracks and for a URL under
    // which nothing is served.
    EXPECT_FALSE(MediaMoviePlayer::Create(MissingFileURL()));
    EXPECT_FALSE(MediaMoviePlayer::Create(WriteFile("empty.ovfs", MakeSequenceFile(0, 0, 1, 0, {}, false))));
    EXPECT_FALSE(MediaMoviePlayer::Create("http://example.invalid/movie.ovfs"));

    const std::shared_ptr<MediaMoviePlayer> player = MediaMoviePlayer::Create(WriteFile("three.ovfs", ThreeFrames()));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->GetBackgroundView()->GetSuperview(), player->GetView());
    // Only the outer view is resized; the background view has to follow to the same size.
    player->GetView()->SetFrame({0, 0, 320, 480});
    EXPECT_EQ(player->GetBackgroundView()->GetFrame(), (HostRect{0, 0, 320, 480}));
    PostCounter finished(kMediaMoviePlayerPlaybackDidFinishNotification, player.get());
    PostCounter exited(kMediaMoviePlayerDidExitFullscreenNotification, player.get());
    player->PrepareToPlay();
    EXPECT_EQ(player->GetPlaybackState(), MediaMoviePlayer::kPlaying) << "a prepared player plays by itself";
    Advance(0.5);
    player->Pause();
    Advance(1.0);
    EXPECT_EQ(finished.count, 0);
    // The movie's time counts from PrepareToPlay without losing a refresh, and the full second
    // spent paused adds nothing.
    EXPECT_NEAR(player->GetCurrentPlaybackTime(), 0.5, 1e-9);
    player->Play();
    // The remaining half second ends exactly with this advance, so the finish has to count as due
    // at that last refresh and not one later.
    Advance(0.5);
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(player->GetPlaybackState(), MediaMoviePlayer::kStopped);

    player->Play();
    player->Stop();
    // Longer than the one-second movie, so an end still planned by the stopped run would have
    // posted by now.
    Advance(1.5);
    EXPECT_EQ(finished.count, 1) << "a stopped player posts nothing";
    // The notification is posted even though the test never entered fullscreen.
    player->ExitFullscreen();
    EXPECT_EQ(exited.count, 1);
}
} // namespace
