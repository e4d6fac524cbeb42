#pragma once

// One message line of the chat window's history: who said it, what, and the
// contact's picture.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class GameGuide : public OrvexEngine::MoxtarBehaviour
{
public:
    // Names of the line's children (content).
    static constexpr const char16_t* kNameLabelName = u"NameLabel";
    static constexpr const char16_t* kTextLabelName = u"TextLabel";
    static constexpr const char16_t* kAvatarName = u"Avatar";

    // A new line control on the object, its children bound.
    static GameGuide* Attach(OrvexEngine::GameObject* lineObject);
    void BindChildren();
    // Shows the message as the contact's history holds it: the speaker's
    // name (the player's own for the player's lines), the text and the
    // contact's picture.
    void Fill(ChatMessageRow* message, ChatContactDef* contact);

    ChatMessageRow* message;
    ChatContactDef* contact;
    OrvexEngine::UI::Text* nameLabel;
    OrvexEngine::UI::Text* textLabel;
    OrvexEngine::UI::Image* avatar;
};
} // namespace Game
