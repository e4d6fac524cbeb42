/*
 * Ties two toggles to the music and effects flags in the current player's settings. OnEnter binds
 * the children, copies the flags into the toggles, runs both handlers once by hand and only then
 * adds them as listeners. From then on a flip goes through its handler, which changes the settings
 * in memory, and Close saves them with the rest of the player data.
 */
#include "Managed/Game/Windows/WndSetup.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"

namespace Game
{
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Toggle;

namespace
{
using SwitchCallback = OrvexEngine::Events::ListenerAction<bool>;

SoundSettings* Switches()
{
    // Looked up on each call, so a handler writes to the settings of the player who is current at
    // that moment.
    return Moxtar::NotNull(CurrentPlayer()->settings);
}

// The image that marks the switch as off.
void ShowOffMark(Toggle* toggle, bool shown)
{
    Moxtar::NotNull(Moxtar::NotNull(toggle)->get_image())->set_enabled(shown);
}
} // namespace

WndSetup* WndSetup::GetOrCreate()
{
    return GameWindows::GetOrCreate(s_Instance);
}

void WndSetup::OnEnter()
{
    GameWindows::BindGrowingPanel(this, u"Panel");
    musicToggle = GameWindows::Child<Toggle>(root, u"musicToggle");
    soundToggle = GameWindows::Child<Toggle>(root, u"soundToggle");
    infoButton = GameWindows::Child<Button>(root, u"infoButton");
    closeButton = GameWindows::Child<Button>(root, u"closeButton");
    GridListControl::BindButtonClickIfUnbound(closeButton, ButtonCallback::Create<&WndSetup::Close>(this));
    GridListControl::BindButtonClickIfUnbound(infoButton, ButtonCallback::Create<&WndSetup::ShowInfo>(this));
    // The prefab's own listeners hear the switches as they are set.
    Moxtar::NotNull(musicToggle)->set_isOn(Switches()->musicOn);
    Moxtar::NotNull(soundToggle)->set_isOn(Switches()->effectsOn);
    // This window's own listeners are added only after these two calls, so the handlers are run by
    // hand to bring the music and the off marks in line with the stored flags, and setting the
    // switches does not run them a second time through those listeners.
    OnMusicToggled(musicToggle->get_isOn());
    OnSoundToggled(soundToggle->get_isOn());
    musicToggle->onValueChanged->AddListener(SwitchCallback::Create<&WndSetup::OnMusicToggled>(this));
    soundToggle->onValueChanged->AddListener(SwitchCallback::Create<&WndSetup::OnSoundToggled>(this));
}

void WndSetup::Open()
{
    GameWindows::Open(this);
}

void WndSetup::Close()
{
    GameWindows::Close(this);
    RuntimeData::SavePlayerData();
}

void WndSetup::OnMusicToggled(bool on)
{
    Switches()->musicOn = on;
    if (on)
        SoundPlayer2D::get_Instance()->ResumeMusic();
    else
        SoundPlayer2D::get_Instance()->StopMusic();
    // The mark is the inverse of the switch: true hides it, false shows it.
    ShowOffMark(musicToggle, !on);
}

// Unlike the music, nothing is started or stopped here; only the flag and the mark change.
void WndSetup::OnSoundToggled(bool on)
{
    Switches()->effectsOn = on;
    ShowOffMark(soundToggle, !on);
}

void WndSetup::ShowInfo()
{
    if (s_InfoClosed == nullptr)
        s_InfoClosed = VoidCallback::New(nullptr, [](System::Object*) {});
    TextMessageBox::Show(Moxtar::NewString(kInfoTitle), Moxtar::NewString(kInfoText), true, s_InfoClosed);
}

namespace
{
// The compiler checks the member pointers but not the quoted names, so a renamed member needs its
// text changed here by hand.
const auto s_WndSetup = Moxtar::ClassBuilder<WndSetup>(kGameAssemblyName, "", "WndSetup")
                            .Parent<SceneState>()
                            .Field("musicToggle", &WndSetup::musicToggle, Moxtar::kFieldPrivate)
                            .Field("soundToggle", &WndSetup::soundToggle, Moxtar::kFieldPrivate)
                            .Field("infoButton", &WndSetup::infoButton, Moxtar::kFieldPrivate)
                            .Field("closeButton", &WndSetup::closeButton, Moxtar::kFieldPrivate)
                            .Method<&WndSetup::Open>("Open")
                            .Method<&WndSetup::Close>("Close")
                            .Method<&WndSetup::OnMusicToggled>("OnMusicToggled")
                            .Method<&WndSetup::OnSoundToggled>("OnSoundToggled")
                            .Method<&WndSetup::ShowInfo>("ShowInfo");
} // namespace
} // namespace Game
