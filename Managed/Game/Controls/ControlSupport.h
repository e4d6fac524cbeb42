#pragma once

// What the list rows and panels share: binding their widgets to the row's
// children by exact object name, the device clock, the hub screen they tell
// about changes, the interface sounds they play, and the texts that more than
// one of them shows.

#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
// Content shared by several controls.
struct ControlTexts
{
    // One value: a level or a required count (company, job and training rows).
    static constexpr const char16_t* kCountFormat = u"{0}";
    // The message box shown while the money offer is used up (company and training rows).
    static constexpr const char16_t* kNoMoneyTitle = u"Not enough money";
    static constexpr const char16_t* kNoMoneyText = u"Come back tomorrow for another free offer.";
};

// The class of a row's event delegate `D`, declared in the row's class.
template<class D, class Owner>
Moxtar::Class* BuildRowEventClass(const char* name)
{
    Moxtar::Class* klass = Moxtar::BuildDelegateClass(kGameAssemblyName, "", name, 0);
    klass->m_DeclaringType = &Moxtar::TypeOf<Owner>;
    return Moxtar::FinishDelegateClass<D>(klass);
}

// One widget of a control: the child object's name and how the control takes
// it (the component of the member's type, or the object itself).
template<class C>
struct ChildWidget
{
    const char16_t* name;
    bool (*bind)(C* control, OrvexEngine::GameObject* child, const char16_t* name);
};

namespace Detail
{
template<class M>
struct MemberPointer;
template<class C, class T>
struct MemberPointer<T * C::*>
{
    using Owner = C;
};
} // namespace Detail

// The widget stored in `Member` is the child named `name`.
template<auto Member>
constexpr auto Widget(const char16_t* name)
{
    using Owner = typename Detail::MemberPointer<decltype(Member)>::Owner;
    return ChildWidget<Owner>{name, [](Owner* control, OrvexEngine::GameObject* child, const char16_t* childName) {
                                  return BindChild(child, childName, control->*Member);
                              }};
}

// Binds each widget to the row object or a descendant, inactive ones
// included, whose name is exactly the widget's; names that match no widget
// are skipped, and of several objects of one name the last one visited wins.
template<class C, size_t N>
void BindChildWidgets(C* control, OrvexEngine::GameObject* row, const ChildWidget<C> (&widgets)[N])
{
    ForEachChild(row, [&](OrvexEngine::GameObject* child) {
        for (const ChildWidget<C>& widget : widgets)
            widget.bind(control, child, widget.name);
    });
}

// The device clock in ticks of 100 ns, as the running tasks measure it.
inline int64_t NowInTicks()
{
    return System::DateTime::get_Now().get_Ticks();
}

// A running task started at `startTime` and lasting `duration` (seconds):
// until it is over, its bar shows the part run and its time text the whole
// seconds left; false once it is over, with nothing shown.
bool ShowTaskProgress(int64_t startTime, int64_t duration, OrvexEngine::UI::Image* bar,
                      OrvexEngine::UI::Text* timeText);

// The hub redraws its header after money, stamina or levels changed.
void RefreshHub();
// Whether the hub shows the sub-screen of class T.
template<class T>
bool HubShows()
{
    SceneMain* hub = SceneMain::get_Instance();
    return OrvexEngine::Object::op_Implicit(hub) && Moxtar::As<T>(hub->get_CurrentState()) != nullptr;
}
// The player lacks money or stamina for a tap: while the day's free offer of
// it is used up (until `offerTime`, whole seconds) a message box says so;
// after that the offer window opens for the reward.
void OfferReward(int64_t offerTime, AdManager::RequestKind reward, ADVideoWindow::OfferType offer,
                 const char16_t* title, const char16_t* text);
// The icon of the tables' item with that id; a missing sprite is logged.
OrvexEngine::Sprite* ItemIcon(int32_t itemId);
// Plays one of the game's sound clips through the 2D player, at once.
void PlayGameSound(GameAssets::SoundClip clip);
// The text of a value in a composite format string of the content.
template<class... A>
System::String* FormatText(const char16_t* format, A... arguments)
{
    return Moxtar::Format(Moxtar::NewString(format), arguments...);
}
} // namespace Game
