/*
 * Fills one line of a chat history with a name, a text and an avatar. Attach adds the component to
 * a line object and binds its child controls by name; Fill then writes a message into them, so it
 * needs the binding done first. The name is worked out from the message's speaker number, while
 * the avatar comes from the contact passed in.
 */
#include "Managed/Game/Guide/GameGuide.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Screens/ScreenSupport.h"

namespace Game
{
namespace
{
// The name shown with a message of the contact's history: the player's for
// speaker 0, else the contact's who speaks with that number, else the
// history's own contact's.
System::String* SpeakerName(ChatMessageRow* message, ChatContactDef* historyContact)
{
    if (message->speaker == 0)
        return Status()->playerName;
    // The scan stops at the first match: with speaker 7, the first contact whose contactNumber is
    // 7 gives the name. If none matches, the history's own contact is used.
    for (ChatContactDef* contact : *Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_ExtraTables())->contacts))
        if (contact->contactNumber == message->speaker)
            return contact->name;
    return historyContact->name;
}
} // namespace

GameGuide* GameGuide::Attach(OrvexEngine::GameObject* lineObject)
{
    GameGuide* line = Moxtar::NotNull(lineObject)->AddComponent<GameGuide>();
    line->BindChildren();
    return line;
}

void GameGuide::BindChildren()
{
    ForEachChild(get_gameObject(), [this](OrvexEngine::GameObject* child) {
        // The chain stops at the first name that fits, so one child binds to at most one field,
        // and children with other names are passed over.
        BindChild(child, kNameLabelName, nameLabel) || BindChild(child, kTextLabelName, textLabel) ||
            BindChild(child, kAvatarName, avatar);
    });
}

void GameGuide::Fill(ChatMessageRow* shown, ChatContactDef* sender)
{
    // The row and its contact are kept on the component as well as shown, and a later Fill
    // replaces both.
    message = Moxtar::NotNull(shown);
    contact = Moxtar::NotNull(sender);
    Moxtar::NotNull(nameLabel)->set_text(SpeakerName(shown, sender));
    Moxtar::NotNull(textLabel)->set_text(shown->text);
    Moxtar::NotNull(avatar)->set_sprite(ResManager::LoadSprite(sender->avatarPath));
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
