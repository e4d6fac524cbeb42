/*
 * Checks when the 2D player starts, delays, refuses and repeats sounds and music, and how long
 * sounds placed in the world live. A test asks for a sound, lets frames pass and compares the
 * recorded audio calls, in order, with those expected. Time moves only by frames, whose length a
 * test can choose so that a delay or a clip's length ends between two of them. Taking the calls
 * empties the log, so each check covers just the steps since the last one.
 */
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Tests/FlowTestSupport.h"

namespace GameTests
{
namespace
{
using namespace Game;

// The shared 2D player on the authored tables' fresh player data, with two
// clips; the source's calls are recorded.
class SoundPlayers : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        StartGameModel();
        m_Click = AddClip(u"Sounds/Click");
        m_Music = AddClip(u"Sounds/MusicMain");
        m_Player = SoundPlayer2D::get_Instance();
        m_Objects.push_back(m_Player->get_gameObject()->GetInstanceID());
        // Drops the calls made while setting up, so a test's first check sees only its own.
        Natives().calls.clear();
    }

    std::vector<std::string> TakeCalls() { return std::exchange(Natives().calls, {}); }
    SoundSettings* SoundSwitches() { return RuntimeData::get_PlayerData()->settings; }

    OrvexEngine::AudioClip* m_Click = nullptr;
    OrvexEngine::AudioClip* m_Music = nullptr;
    SoundPlayer2D* m_Player = nullptr;
};

TEST_F(SoundPlayers, TheSharedPlayerIsMadeOnceWithItsSource)
{
    EXPECT_EQ(SoundPlayer2D::get_Instance(), m_Player);
    EXPECT_EQ(Moxtar::ToUTF8(m_Player->get_name()), "SoundPlayer2D");
    EXPECT_NE(m_Player->audioSource, nullptr);
}

TEST_F(SoundPlayers, DelaysAboveAHundredthQueueUntilTheirTimeRunsOut)
{
    // Exactly a hundredth still plays at once; 0.011 is the first delay tried that queues. One
    // frame of 0.02 s then outlasts both queued delays, so the two sounds fall due together.
    m_Player->PlaySound(m_Click, 0.01f);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"oneshot Sounds/Click"}));
    m_Player->PlaySound(m_Click, 0.011f);
    m_Player->PlaySound(m_Music, 0.011f);
    EXPECT_TRUE(TakeCalls().empty());
    Natives().frameTime = 0.02f;
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"oneshot Sounds/Click", "oneshot Sounds/MusicMain"}))
        << "in the order queued";
}

TEST_F(SoundPlayers, WithMusicOffQueuedEffectsWaitAndWithEffectsOffNothingPlays)
{
    m_Player->PlaySound(m_Click, 0.5f);
    SoundSwitches()->musicOn = false;
    Natives().frameTime = 0.3f;
    // Four frames of 0.3 s are 1.2 s, well past the delay of 0.5, yet the countdown stands still
    // while music is off. Once it is on, the first frame leaves 0.2 s and the second plays the
    // sound.
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_TRUE(TakeCalls().empty());
    SoundSwitches()->musicOn = true;
    Frame();
    EXPECT_TRUE(TakeCalls().empty()) << "0.2 s of the delay are left";
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"oneshot Sounds/Click"}));

    SoundSwitches()->effectsOn = false;
    m_Player->PlaySound(m_Click, 0.0f);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SoundPlayers, PlayOnceWaitsForTheClipsLength)
{
    Natives().clipLength = 0.5f;
    Natives().frameTime = 0.3f;
    m_Player->PlayOnce(m_Click);
    m_Player->PlayOnce(m_Click);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"oneshot Sounds/Click"}));
    // At 0.3 s the clip of 0.5 s is still running and the request is refused; at 0.6 s it has
    // ended. Refused requests are dropped, not queued, so only one call follows.
    Frame();
    m_Player->PlayOnce(m_Click);
    EXPECT_TRUE(TakeCalls().empty());
    Frame();
    m_Player->PlayOnce(m_Click);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"oneshot Sounds/Click"}));
}

TEST_F(SoundPlayers, TheWantedTrackIsNotRestartedUntilStopped)
{
    m_Player->PlayMusic(m_Music);
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"stop", "clip Sounds/MusicMain", "play"}));
    m_Player->PlayMusic(m_Music);
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
    m_Player->StopMusic();
    m_Player->PlayMusic(m_Music);
    Frame();
    // One stop comes from StopMusic and the other from starting the track, which had its own stop
    // the first time too.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"stop", "stop", "clip Sounds/MusicMain", "play"}));
    // Stands for the track reaching its end; the player notices in its next frame and starts it
    // again without a stop.
    Natives().sourcePlaying = false;
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"clip Sounds/MusicMain", "play"}))
        << "an ended track starts again";
}
TEST_F(SoundPlayers, PlacedSoundsGoUnderOneRootAndLastThreeSeconds)
{
    SoundPlayer3D::PlayAt(u"Click"_s, 1.0f, 2.0f, 3.0f);
    SoundPlayer3D::PlayAt(u"Click"_s, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"clip Sounds/Click", "play", "clip Sounds/Click", "play"}))
        << "the sound folder's clip, loaded once";
    std::vector<OrvexEngine::Transform*> placed;
    auto* sources = OrvexEngine::Object::FindObjectsOfType(OrvexEngine::TypeOf<OrvexEngine::AudioSource>());
    // The search also returns the 2D player's source, so the placed ones are picked out by name.
    for (int32_t i = 0; i < sources->get_Length(); ++i)
        if (Moxtar::ToUTF8((*sources)[i]->get_name()) == "Sound3D Click")
            placed.push_back(static_cast<OrvexEngine::Component*>((*sources)[i])->get_transform());
    ASSERT_EQ(placed.size(), 2u);
    OrvexEngine::Transform* root = placed[0]->get_parent();
    ASSERT_NE(root, nullptr);
    m_Objects.push_back(root->get_gameObject()->GetInstanceID());
    EXPECT_EQ(Moxtar::ToUTF8(root->get_name()), "Sounds3D");
    EXPECT_EQ(placed[1]->get_parent(), root);
    EXPECT_EQ(root->get_childCount(), 2);
    // The engine's frames advance at most a third of a second each.
    for (int frame = 0; frame < 8; ++frame)
        Frame(0.5);
    // Eight frames come to at most 2.67 s, short of the three seconds; ten come to 3.33 s at that
    // rate, by which time both sounds are gone and only the root is left.
    EXPECT_EQ(root->get_childCount(), 2);
    for (int frame = 0; frame < 2; ++frame)
        Frame(0.5);
    EXPECT_EQ(root->get_childCount(), 0);
}
} // namespace
} // namespace GameTests
