#pragma once

// The game's chat messenger: a contact row of the messenger window's list,
// and the conversation view, which reveals a contact's scripted messages
// one at a time in speech bubbles sized to their texts and scrolls to the
// newest. What the player has seen and read is the messenger state's, saved
// with it; the controls only mirror it.

#include "Managed/Game/Messenger/ChatState.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Platform/Moxtar/Delegate.h"

namespace Game
{
class ControlChatContact : public OrvexEngine::MoxtarBehaviour
{
public:
    class ContactEvent : public Moxtar::TypedDelegate<ContactEvent, void(ControlChatContact*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    // Child names of the row (content); the row's own button is on the row.
    static constexpr const char16_t* kAvatarImage = u"Avatar";
    static constexpr const char16_t* kNameText = u"Name";
    static constexpr const char16_t* kPreviewText = u"Preview";
    static constexpr const char16_t* kLogText = u"Log";
    static constexpr const char16_t* kBadge = u"Badge";
    static constexpr const char16_t* kBadgeCountText = u"BadgeCount";

    static ControlChatContact* Create(OrvexEngine::GameObject* row, ContactEvent* selected);
    void Setup(ChatContactDef* definition);
    // The number of unread messages, or the pending count when there is one;
    // the badge hides at 0.
    void UpdateBadge();
    // Marks the contact's messages read and reports the tap.
    void OnClick();

    ContactEvent* contactSelected;
    ChatContactDef* contact;
    ChatContactState* progress;
    // Set by the window that makes the row.
    int32_t contactId;
    OrvexEngine::UI::Image* avatarImage;
    OrvexEngine::UI::Text* nameText;
    OrvexEngine::UI::Text* previewText;
    OrvexEngine::UI::Text* logText;
    OrvexEngine::GameObject* badge;
    OrvexEngine::UI::Text* badgeCountText;
    OrvexEngine::UI::Button* rowButton;

private:
    void ShowLastMessage();
};

class ControlChatView : public OrvexEngine::MoxtarBehaviour
{
public:
    // Child names of the view (content): the bubble templates (objects with
    // a button) for the contacts' messages and the player's, the list's
    // content and viewport, and the next button.
    static constexpr const char16_t* kContactBubble = u"ContactBubble";
    static constexpr const char16_t* kPlayerBubble = u"PlayerBubble";
    static constexpr const char16_t* kContent = u"Content";
    static constexpr const char16_t* kViewport = u"Viewport";
    static constexpr const char16_t* kNextButton = u"NextButton";
    // Child names of a bubble (content): its text begins with the prefix.
    static constexpr const char16_t* kBubbleTextPrefix = u"MessageText";
    static constexpr const char16_t* kBubbleAvatar = u"Avatar";
    static constexpr const char16_t* kBubbleMarker = u"Marker";
    static constexpr const char16_t* kBubbleImages[] = {u"BubbleImage", u"BubbleFrame"};
    static constexpr const char16_t* kMarkerSprite = u"Sprites/Chat/Marker";
    // Logged when the first conversation opens (content).
    static constexpr const char16_t* kFirstConversationLine = u"Chat: the first conversation opens";
    // What a bubble is wider than its text.
    static constexpr float kBubblePadding = 50.0f;
    // Units per second of the scroll to the newest bubble.
    static constexpr float kScrollSpeed = 200.0f;

    // The view on the root, added and bound when there is none, showing the
    // row's contact.
    static ControlChatView* Create(OrvexEngine::GameObject* root, ControlChatContact* row);
    // Lays out the messages seen so far, always the first one among them.
    void Open();
    void Clear();
    // Once a frame from the messenger window: the scroll to the newest bubble.
    void Tick();
    // Reveals the next message, if any.
    void ShowNext();
    static void FillBubble(OrvexEngine::GameObject* bubble, ChatMessageRow* message);

    ChatContactDef* contact;
    ChatContactState* progress;
    List<ChatMessageRow*>* messages;
    List<OrvexEngine::GameObject*>* items;
    bool active;
    bool scrolling;
    float scrollTarget;
    OrvexEngine::UI::Button* contactBubble;
    OrvexEngine::UI::Button* playerBubble;
    OrvexEngine::UI::GridLayoutGroup* content;
    OrvexEngine::GameObject* viewport;
    OrvexEngine::UI::Button* nextButton;

private:
    void AddBubble(ChatMessageRow* message);
    void FitContent();
};
} // namespace Game
