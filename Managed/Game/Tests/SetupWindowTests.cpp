/*
 * Checks that the settings window's two toggles, its close button and its information button act
 * on the player data, the 2D sound player and the hub. The fixture adds two clips and fetches the
 * shared player before a test makes the window. A test then flips a toggle or clicks a button and
 * reads the outcome from the switches in the player data, the toggle's mark and the log of audio
 * calls. Taking that log also empties it, so a check sees just the calls made since the last take.
 */
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/Tests/WindowTestSupport.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndSetup.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"

namespace GameTests
{
namespace
{
using namespace Game;
using Strings = std::vector<std::string>;

// The settings window over the shared 2D sound player, whose source's calls
// are recorded.
class SetupWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_Click = AddClip(u"Sounds/Click");
        m_Music = AddClip(u"Sounds/MusicMain");
        m_Sounds = SoundPlayer2D::get_Instance();
    }
    SoundSettings* Switches() { return Player()->settings; }
    static Strings TakeCalls() { return std::exchange(Natives().calls, {}); }
    static bool OffMarkShown(OrvexEngine::UI::Toggle* toggle) { return toggle->get_image()->get_enabled(); }

    OrvexEngine::AudioClip* m_Click = nullptr;
    OrvexEngine::AudioClip* m_Music = nullptr;
    SoundPlayer2D* m_Sounds = nullptr;
};

TEST_F(SetupWindow, TheSwitchesStartAsThePlayerDataHasThem)
{
    // Set before the window is made, and to a different value than the effects switch, so toggles
    // that were swapped or that wrote their own defaults back would show.
    Switches()->musicOn = false;
    WndSetup* window = WndSetup::GetOrCreate();
    EXPECT_FALSE(window->musicToggle->get_isOn());
    EXPECT_TRUE(window->soundToggle->get_isOn());
    EXPECT_TRUE(OffMarkShown(window->musicToggle));
    EXPECT_FALSE(OffMarkShown(window->soundToggle));
    EXPECT_FALSE(Switches()->musicOn);
    EXPECT_TRUE(Switches()->effectsOn);
    EXPECT_EQ(window->rootAnimator->get_transform()->get_localScale().x, 0.0f) << "the panel grows when opened";
}

TEST_F(SetupWindow, MusicOffStopsThePlayingClipAtOnce)
{
    WndSetup* window = WndSetup::GetOrCreate();
    m_Sounds->PlayMusic(m_Music);
    Frame();
    ASSERT_TRUE(Natives().sourcePlaying);
    TakeCalls();

    window->musicToggle->set_isOn(false);
    // No frame runs between the flip and this check, so the stop has to come from the toggle's
    // change itself.
    EXPECT_EQ(TakeCalls(), (Strings{"stop"}));
    EXPECT_FALSE(Natives().sourcePlaying);
    EXPECT_FALSE(Switches()->musicOn);
    EXPECT_TRUE(OffMarkShown(window->musicToggle));
    m_Sounds->PlayMusic(m_Music);
    Frame();
    Frame();
    EXPECT_FALSE(Natives().sourcePlaying) << "the music stays off";

    // No new request follows: the track asked for while music was off is still wanted, and one
    // frame starts it.
    window->musicToggle->set_isOn(true);
    EXPECT_TRUE(Switches()->musicOn);
    EXPECT_FALSE(OffMarkShown(window->musicToggle));
    Frame();
    EXPECT_TRUE(Natives().sourcePlaying);
}

TEST_F(SetupWindow, WithEffectsOffNoEffectPlaysUntilTheyAreOnAgain)
{
    WndSetup* window = WndSetup::GetOrCreate();
    TakeCalls();
    window->soundToggle->set_isOn(false);
    EXPECT_TRUE(OffMarkShown(window->soundToggle));
    m_Sounds->PlaySound(m_Click, 0.0f);
    m_Sounds->PlaySound(m_Click, 0.5f);
    for (int frame = 0; frame < 40; ++frame)
        Frame();
    EXPECT_EQ(TakeCalls(), Strings{});

    window->soundToggle->set_isOn(true);
    EXPECT_FALSE(OffMarkShown(window->soundToggle));
    m_Sounds->PlaySound(m_Click, 0.0f);
    EXPECT_EQ(TakeCalls(), (Strings{"oneshot Sounds/Click"}));
}

TEST_F(SetupWindow, ClosingSavesEvenWithoutAChangeAndLetsTheHubRun)
{
    // As the hub makes it at start-up and opens it from its settings button.
    WndSetup* window = WndSetup::GetOrCreate();
    window->Close();
    m_Hub->OnSettings();
    EXPECT_TRUE(window->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    // The earlier Close may already have saved, so the file goes first; the one found at the end
    // can then only come from the click.
    std::filesystem::remove(SavePath("player"));
    Click(window->closeButton);
    EXPECT_FALSE(window->canvas->get_enabled());
    EXPECT_FALSE(m_Hub->paused);
    EXPECT_TRUE(std::filesystem::exists(SavePath("player")));
}

TEST_F(SetupWindow, EveryInformationBoxGetsTheOneCallbackMadeForThem)
{
    WndSetup* window = WndSetup::GetOrCreate();
    Click(window->infoButton);
    Click(window->infoButton);
    std::vector<TextMessageBox*> boxes = LiveComponents<TextMessageBox>();
    ASSERT_EQ(boxes.size(), 2u);
    // Checked first because two null callbacks would also compare equal below.
    ASSERT_NE(boxes[0]->onClose, nullptr);
    EXPECT_EQ(boxes[0]->onClose, boxes[1]->onClose);
    const std::string text =
        "About|Hand out flyers, take jobs and build your companies to make your fortune on the street.";
    EXPECT_EQ(TakeBoxTexts(), (Strings{text, text}));
}
} // namespace
} // namespace GameTests
