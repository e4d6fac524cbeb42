#pragma once

// One message line of the chat window's history: the name of the contact
// who sent it, its text and the contact's avatar.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class GameGuide : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kNameLabel = u"nameLabel";
    static constexpr const char16_t* kTextLabel = u"textLabel";
    static constexpr const char16_t* kAvatar = u"avatar";
    // A line's avatar: the contact's avatar sprite, the one its row shows.
    static constexpr const char16_t* kAvatarSuffix = u"";

    // Adds a line to the object and binds its children.
    static GameGuide* Attach(OrvexEngine::GameObject* lineObject);
    void BindChildren();
    // Shows a message the contact sent.
    void Fill(ChatMessageRow* shownMessage, ChatContactDef* sender);

    ChatMessageRow* message;
    ChatContactDef* contact;
    OrvexEngine::UI::Text* nameLabel;
    OrvexEngine::UI::Text* textLabel;
    OrvexEngine::UI::Image* avatar;
};
} // namespace Game
