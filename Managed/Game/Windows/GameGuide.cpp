/*
 * Builds one chat line on an existing object and fills it from a message and its sender. Attach
 * adds the component and binds its children at once, because Fill writes straight to the bound
 * labels and avatar. Fill can run again on the same line, replacing what it shows.
 */
#include "Managed/Game/Windows/GameGuide.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Misc/ResManager.h"

namespace Game
{
GameGuide* GameGuide::Attach(OrvexEngine::GameObject* lineObject)
{
    GameGuide* line = Moxtar::NotNull(lineObject)->AddComponent<GameGuide>();
    line->BindChildren();
    return line;
}

void GameGuide::BindChildren()
{
    // Pairs each widget member with the name of its child object; a further widget needs its
    // member, its name constant and a row here.
    static constexpr ChildWidget<GameGuide> kWidgets[] = {
        Widget<&GameGuide::nameLabel>(kNameLabel),
        Widget<&GameGuide::textLabel>(kTextLabel),
        Widget<&GameGuide::avatar>(kAvatar),
    };
    BindChildWidgets(this, get_gameObject(), kWidgets);
}

void GameGuide::Fill(ChatMessageRow* shownMessage, ChatContactDef* sender)
{
    // Both arguments pass through NotNull as they are stored, ahead of the plain dereferences
    // below.
    message = Moxtar::NotNull(shownMessage);
    contact = Moxtar::NotNull(sender);
    Moxtar::NotNull(nameLabel)->set_text(sender->name);
    Moxtar::NotNull(textLabel)->set_text(shownMessage->text);
    // The sprite is loaded by path: the sender's avatarPath with kAvatarSuffix appended.
    Moxtar::NotNull(avatar)->set_sprite(ResManager::Load<OrvexEngine::Sprite>(
        System::String::Concat(sender->avatarPath, Moxtar::NewString(kAvatarSuffix))));
}

namespace
{
const auto s_GameGuide = Moxtar::ClassBuilder<GameGuide>(kGameAssemblyName, "", "GameGuide")
                             .Parent<OrvexEngine::MoxtarBehaviour>()
                             .Field("message", &GameGuide::message, Moxtar::kFieldPrivate)
                             .Field("contact", &GameGuide::contact, Moxtar::kFieldPrivate)
                             .Field("nameLabel", &GameGuide::nameLabel, Moxtar::kFieldPrivate)
                             .Field("textLabel", &GameGuide::textLabel, Moxtar::kFieldPrivate)
                             .Field("avatar", &GameGuide::avatar, Moxtar::kFieldPrivate)
                             .Method<&GameGuide::Attach>("Attach")
                             .Method<&GameGuide::Fill>("Fill");
} // namespace
} // namespace Game
