/*
 * Fills the messenger's contact rows and plays out the scripted conversation behind a row. Both
 * controls work on the same saved contact state: the row derives its preview and badge from it,
 * and the view advances its delivered and pending counts. A row is created, then set up, and its
 * badge is refreshed by a separate call. The view takes its contact from a row in Create, lays out
 * the delivered messages in Open, and then adds one bubble per press of the next button while Tick
 * moves the scroll. Bubbles are clones of two hidden templates and are removed by Clear.
 */
#include "Managed/Game/Controls/ControlChat.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Misc/ResManager.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Sound/SoundPlayer.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/OrvexEngine/Debug.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

namespace
{
// Contact numbers: the contact of the first conversation, and one without
// a conversation of its own; positive numbers key their own.
constexpr int32_t kFirstConversationContact = -1;
constexpr int32_t kNoConversation = 0;
constexpr int32_t kFirstConversation = 1;
// A contact whose list kind is this previews from the main message list.
constexpr int32_t kMainListKind = 0;
constexpr int32_t kHorizontalAxis = 0;

MessengerTables* Messenger()
{
    return Moxtar::NotNull(RuntimeData::get_ExtraTables());
}

// A contact without saved state is noticed only where the result is used: Setup stores it as it
// comes and ShowLastMessage checks it, while Open checks it at once.
ChatContactState* ProgressOf(int32_t contactId)
{
    return FindById(Moxtar::NotNull(RuntimeData::get_MessengerState())->contacts, contactId);
}

void PlayChatSound()
{
    OrvexEngine::AudioClip* clip =
        ResManager::Load<OrvexEngine::AudioClip>((*GameAssets::get_SoundClips())[GameAssets::SoundChatMessage]);
    SoundPlayer2D::get_Instance()->PlaySound(clip, 0.0f);
}

// The message rows of a conversation, in table order.
List<ChatMessageRow*>* ConversationMessages(int32_t conversation)
{
    // The saved delivered count is an index into this list, so table order is part of the save's
    // meaning: a count of 3 stands for the first three rows of the thread. Reordering the rows or
    // inserting one early changes what existing saves show.
    auto* found = List<ChatMessageRow*>::New();
    for (ChatMessageRow* message : *Moxtar::NotNull(Messenger()->messages))
        if (message->threadId == conversation)
            found->Add(message);
    return found;
}

// Whether the player's level has reached the one that opens the contact's conversation.
bool IsUnlocked(ChatContactDef* contact)
{
    // The first level row that names the contact decides, and later ones are not looked at. With a
    // row for level 5, a player at level 5 passes and one at level 4 does not. A contact that no
    // row names is an error, not a locked contact.
    for (LevelRow* row : *Moxtar::NotNull(Tables()->levels))
        if (row->contactKey == contact->contactNumber)
            return CurrentPlayer()->level >= row->level;
    Moxtar::ThrowNullReference();
}

// Gives null when no contact carries the speaker's number; FillBubble insists on a result when the
// bubble has an avatar.
ChatContactDef* SpeakerOf(ChatMessageRow* message)
{
    for (ChatContactDef* contact : *Moxtar::NotNull(Messenger()->contacts))
        if (contact->contactNumber == message->speaker)
            return contact;
    return nullptr;
}
} // namespace

Moxtar::Class* ControlChatContact::ContactEvent::BuildClass()
{
    return BuildRowEventClass<ContactEvent, ControlChatContact>("ContactEvent");
}

ControlChatContact* ControlChatContact::Create(GameObject* row, ContactEvent* selected)
{
    static constexpr ChildWidget<ControlChatContact> kWidgets[] = {
        Widget<&ControlChatContact::avatarImage>(kAvatarImage),
        Widget<&ControlChatContact::nameText>(kNameText),
        Widget<&ControlChatContact::previewText>(kPreviewText),
        Widget<&ControlChatContact::logText>(kLogText),
        Widget<&ControlChatContact::badge>(kBadge),
        Widget<&ControlChatContact::badgeCountText>(kBadgeCountText),
    };
    // A component is added on every call, so a row should go through here once; showing another
    // contact in it is Setup's work.
    ControlChatContact* control = Moxtar::NotNull(row)->AddComponent<ControlChatContact>();
    control->contactSelected = selected;
    BindChildWidgets(control, row, kWidgets);
    control->rowButton = row->GetComponent<OrvexEngine::UI::Button>();
    return control;
}

void ControlChatContact::Setup(ChatContactDef* definition)
{
    contact = Moxtar::NotNull(definition);
    // Contact and progress must both be set before ShowLastMessage, which reads them. The badge is
    // not touched here and needs its own UpdateBadge call.
    progress = ProgressOf(definition->id);
    Moxtar::NotNull(nameText)->set_text(definition->name);
    ShowLastMessage();
    Moxtar::NotNull(avatarImage)->set_sprite(ResManager::Load<OrvexEngine::Sprite>(definition->avatarPath));
    GridListControl::BindButtonClickIfUnbound(rowButton, ButtonCallback::Create<&ControlChatContact::OnClick>(this));
}

void ControlChatContact::ShowLastMessage()
{
    List<ChatMessageState*>* log = Moxtar::NotNull(Moxtar::NotNull(progress)->messages);
    // Both texts start blank and are written even for an empty log, so a row set up again does not
    // keep the previous contact's preview.
    System::String* preview = u""_s;
    System::String* time = u""_s;
    if (log->get_Count() > 0)
    {
        // The last log entry supplies both texts. Its id is looked up in one of two tables, chosen
        // by the contact's list kind, while its time comes from the log and is shown even when the
        // id finds no message.
        ChatMessageState* last = Moxtar::NotNull((*log)[log->get_Count() - 1]);
        List<ChatMessageRow*>* list =
            contact->listKind == kMainListKind ? Messenger()->messages : Messenger()->sideMessages;
        // The log is saved data: an id without a message previews nothing.
        if (ChatMessageRow* message = FindById(list, last->id))
            preview = message->text;
        time = last->timeText;
    }
    Moxtar::NotNull(previewText)->set_text(preview);
    Moxtar::NotNull(logText)->set_text(time);
}

void ControlChatContact::UpdateBadge()
{
    int32_t shown = 0;
    for (ChatMessageState* message : *Moxtar::NotNull(Moxtar::NotNull(progress)->messages))
        shown += Moxtar::NotNull(message)->read == 0 ? 1 : 0;
    // The pending count replaces the unread count and is not added to it: 2 unread with 3 pending
    // shows 3, not 5. At 0 or below, the unread count stands.
    if (progress->pendingCount >= 1)
        shown = progress->pendingCount;
    Moxtar::NotNull(badge)->SetActive(shown != 0);
    if (shown != 0)
        Moxtar::NotNull(badgeCountText)->set_text(FormatText(u"{0}", shown));
}

void ControlChatContact::OnClick()
{
    // The read marks come first because the badge below is counted from them. The pending count is
    // left alone, so a tapped row can still show a badge for messages not yet revealed.
    for (ChatMessageState* message : *Moxtar::NotNull(Moxtar::NotNull(progress)->messages))
        Moxtar::NotNull(message)->read = 1;
    // The street scene need not exist while the messenger is open, so its badge is refreshed only
    // when there is an instance.
    if (SceneHandbill* street = SceneHandbill::get_Instance(); OrvexEngine::Object::op_Implicit(street))
        street->UpdateChatBadge();
    UpdateBadge();
    // Listeners are called last and so find the messages marked and the badge already up to date.
    Moxtar::NotNull(contactSelected)->Invoke(this);
}

ControlChatView* ControlChatView::Create(GameObject* root, ControlChatContact* row)
{
    static constexpr ChildWidget<ControlChatView> kWidgets[] = {
        Widget<&ControlChatView::contactBubble>(kContactBubble),
        Widget<&ControlChatView::playerBubble>(kPlayerBubble),
        Widget<&ControlChatView::content>(kContent),
        Widget<&ControlChatView::viewport>(kViewport),
        Widget<&ControlChatView::nextButton>(kNextButton),
    };
    // A view already on the root is reused and only its contact changes; the rest of its state
    // stays from the earlier conversation until Open runs. Binding and hiding the templates are
    // needed only for a new component.
    ControlChatView* view = Moxtar::NotNull(root)->GetComponent<ControlChatView>();
    const bool added = view == nullptr;
    if (added)
        view = root->AddComponent<ControlChatView>();
    view->contact = Moxtar::NotNull(row)->contact;
    if (!added)
        return view;
    BindChildWidgets(view, root, kWidgets);
    GridListControl::BindButtonClickIfUnbound(view->nextButton,
                                              ButtonCallback::Create<&ControlChatView::ShowNext>(view));
    // The templates stay in the list as sources for the clones, hidden so that only the clones are
    // seen.
    Moxtar::NotNull(view->contactBubble)->get_gameObject()->SetActive(false);
    Moxtar::NotNull(view->playerBubble)->get_gameObject()->SetActive(false);
    return view;
}

void ControlChatView::Open()
{
    PlayChatSound();
    progress = Moxtar::NotNull(ProgressOf(Moxtar::NotNull(contact)->id));
    // Numbers such as 0 and -2 stop here, while -1 and the positive ones go on to a conversation.
    if (contact->contactNumber == kNoConversation || contact->contactNumber < kFirstConversationContact)
        return;
    if (contact->contactNumber == kFirstConversationContact)
    {
        messages = ConversationMessages(kFirstConversation);
        OrvexEngine::Debug::Log(Moxtar::NewString(kFirstConversationLine));
    }
    else
    {
        // The first entry of the contact's ids is used as a thread number, and that thread's rows
        // form the conversation. Later entries are not read here.
        messages = ConversationMessages((*Moxtar::NotNull(contact->messageIds))[0]);
        // A locked contact leaves the view inactive, which makes ShowNext and Tick do nothing. The
        // first conversation has no level check.
        if (!IsUnlocked(contact))
        {
            active = false;
            return;
        }
    }
    active = true;
    // The first message is always shown. The count is saved data: it shows
    // at most the conversation.
    progress->deliveredCount = std::min(std::max(progress->deliveredCount, 1), messages->get_Count());
    // In a conversation of 5 messages a saved count of 0 has become 1 and a saved 9 has become 5,
    // while an empty conversation gives 0, so the loop stays inside the list. The old list is
    // replaced without destroying its bubbles; Clear has to run before this when a conversation is
    // already laid out.
    items = List<GameObject*>::New();
    for (int32_t i = 0; i < progress->deliveredCount; ++i)
        AddBubble((*messages)[i]);
    // The content gets its height for the new item count before the scroll to the last item, which
    // depends on the same count.
    FitContent();
    GridListControl::ScrollToItem(content, items->get_Count(), viewport);
}

void ControlChatView::AddBubble(ChatMessageRow* message)
{
    // Speaker 0 is the player; any other number uses the contact's template.
    OrvexEngine::UI::Button* bubble = message->speaker != 0 ? contactBubble : playerBubble;
    // Both kinds of bubble go under the contact template's parent, so they form one list in the
    // order they are added.
    GameObject* clone = GenericHelper::InstantiateUnder(Moxtar::NotNull(contactBubble)->get_transform()->get_parent(),
                                                        Moxtar::NotNull(bubble)->get_gameObject(), false);
    FillBubble(clone, message);
    items->Add(clone);
}

void ControlChatView::FitContent()
{
    // The height is worked out from the number of items, so a new bubble must be in the list
    // before this is called.
    GridListControl::FitContentHeight(Moxtar::NotNull(content)->get_gameObject(), items->get_Count(), viewport);
}

void ControlChatView::Clear()
{
    // There is no list until a conversation has been laid out for the first time.
    if (items == nullptr)
        return;
    for (GameObject* item : *items)
        OrvexEngine::Object::Destroy(item);
}

void ControlChatView::Tick()
{
    // The scroll step runs only while both flags are set. Once it reports arrival the flag drops,
    // and later ticks are idle until ShowNext sets a new target.
    if (active && scrolling && GridListControl::SmoothScrollTo(content, scrollTarget, kScrollSpeed))
        scrolling = false;
}

void ControlChatView::ShowNext()
{
    if (!active)
        return;
    if (progress->deliveredCount < messages->get_Count())
    {
        // The number delivered is also the index of the next message: after 3 delivered, index 3
        // is the fourth. The bubble is therefore added before the count goes up.
        AddBubble((*messages)[progress->deliveredCount]);
        progress->deliveredCount += 1;
        progress->pendingCount -= 1;
        FitContent();
        // The target is taken after the new bubble is counted and the content resized. Open moves
        // to the newest bubble itself, whereas here Tick carries the scroll over the following
        // frames.
        scrollTarget = GridListControl::ScrollTarget(content, items->get_Count(), viewport);
        scrolling = true;
        PlayChatSound();
        return;
    }
    // Reached only by a press after the last message: with 4 messages and 1 shown, three presses
    // reveal the rest and the fourth gets here. It then matters only to an active guide tip.
    GameGuideTxt* guide = GameGuideTxt::get_Instance();
    if (!OrvexEngine::Object::op_Implicit(guide) || !guide->tipActive)
        return;
    Moxtar::NotNull(WndChat::get_Instance())->HandBackWayOut();
}

void ControlChatView::FillBubble(GameObject* bubble, ChatMessageRow* message)
{
    // The clone comes from a hidden template and has to be switched on. Its parts are then found
    // by child name among all descendants, inactive ones included, so renaming a child in the
    // content disconnects it from this code.
    Moxtar::NotNull(bubble)->SetActive(true);
    Text* text = nullptr;
    Image* frame = nullptr;
    bool marked = false;
    auto* transforms = List<OrvexEngine::Transform*>::New();
    bubble->GetComponentsInChildren<OrvexEngine::Transform>(true, transforms);
    for (OrvexEngine::Transform* transform : *transforms)
    {
        const std::u16string_view name = transform->get_name()->View();
        // The text child matches by prefix and the others by their full name. If several children
        // match, each gets the text but the last one found is used for the sizing below.
        if (name.starts_with(kBubbleTextPrefix))
        {
            text = transform->GetComponent<Text>();
            Moxtar::NotNull(text)->set_text(message->text);
        }
        else if (name == kBubbleAvatar)
        {
            // A bubble with an avatar child needs a contact row for its speaker, and that includes
            // number 0 if the player's template has one.
            ChatContactDef* speaker = Moxtar::NotNull(SpeakerOf(message));
            Moxtar::NotNull(transform->GetComponent<Image>())->set_sprite(ResManager::LoadSprite(speaker->avatarPath));
        }
        else if (name == kBubbleMarker)
        {
            Moxtar::NotNull(transform->GetComponent<Image>())
                ->set_sprite(ResManager::LoadSprite(Moxtar::NewString(kMarkerSprite)));
            // Only noted here, since the walk may meet the marker before the text; the alignment
            // is decided after the loop.
            marked = true;
        }
        else if (name == kBubbleImages[0] || name == kBubbleImages[1])
            frame = transform->GetComponent<Image>();
    }
    // Without both a text and a frame there is nothing to size, but the texts and sprites set
    // above remain.
    if (text == nullptr || frame == nullptr)
        return;
    // The frame follows the text up to the text's own width. With room for 300, a text that
    // prefers 120 gives a frame of 170, and one that prefers 420 is held at 300 and gives 350.
    float width = text->get_preferredWidth();
    const float room = text->Graphic::get_rectTransform()->get_rect().width;
    if (width > room)
    {
        width = room;
        // Only a marked bubble whose text is wider than its room changes alignment; shorter ones
        // keep the template's.
        if (marked)
            text->set_alignment(OrvexEngine::TextAnchor::MiddleLeft);
    }
    // Only the width is set; the height stays as the template has it.
    frame->Graphic::get_rectTransform()->SetSizeWithCurrentAnchors(kHorizontalAxis, width + kBubblePadding);
}

namespace
{
// This runs during static initialisation and ties each managed name to a member. The names are
// plain strings, so renaming a C++ member does not rename them. The contact id is the one field
// here without the private flag, as the window that makes the row sets it.
const auto s_ControlChatContact =
    Moxtar::ClassBuilder<ControlChatContact>(kGameAssemblyName, "", "ControlChatContact")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Field("contactSelected", &ControlChatContact::contactSelected, Moxtar::kFieldPrivate)
        .Field("contact", &ControlChatContact::contact, Moxtar::kFieldPrivate)
        .Field("progress", &ControlChatContact::progress, Moxtar::kFieldPrivate)
        .Field("contactId", &ControlChatContact::contactId)
        .Field("avatarImage", &ControlChatContact::avatarImage, Moxtar::kFieldPrivate)
        .Field("nameText", &ControlChatContact::nameText, Moxtar::kFieldPrivate)
        .Field("previewText", &ControlChatContact::previewText, Moxtar::kFieldPrivate)
        .Field("logText", &ControlChatContact::logText, Moxtar::kFieldPrivate)
        .Field("badge", &ControlChatContact::badge, Moxtar::kFieldPrivate)
        .Field("badgeCountText", &ControlChatContact::badgeCountText, Moxtar::kFieldPrivate)
        .Field("rowButton", &ControlChatContact::rowButton, Moxtar::kFieldPrivate)
        .Method<&ControlChatContact::Create>("Create")
        .Method<&ControlChatContact::Setup>("Setup")
        .Method<&ControlChatContact::UpdateBadge>("UpdateBadge")
        .Method<&ControlChatContact::OnClick>("OnClick");
// The fields are registered as private although the C++ class leaves them public. AddBubble and
// FitContent have no entry, being helpers of Open and ShowNext.
const auto s_ControlChatView = Moxtar::ClassBuilder<ControlChatView>(kGameAssemblyName, "", "ControlChatView")
                                   .Parent<OrvexEngine::MoxtarBehaviour>()
                                   .Field("contact", &ControlChatView::contact, Moxtar::kFieldPrivate)
                                   .Field("progress", &ControlChatView::progress, Moxtar::kFieldPrivate)
                                   .Field("messages", &ControlChatView::messages, Moxtar::kFieldPrivate)
                                   .Field("items", &ControlChatView::items, Moxtar::kFieldPrivate)
                                   .Field("active", &ControlChatView::active, Moxtar::kFieldPrivate)
                                   .Field("scrolling", &ControlChatView::scrolling, Moxtar::kFieldPrivate)
                                   .Field("scrollTarget", &ControlChatView::scrollTarget, Moxtar::kFieldPrivate)
                                   .Field("contactBubble", &ControlChatView::contactBubble, Moxtar::kFieldPrivate)
                                   .Field("playerBubble", &ControlChatView::playerBubble, Moxtar::kFieldPrivate)
                                   .Field("content", &ControlChatView::content, Moxtar::kFieldPrivate)
                                   .Field("viewport", &ControlChatView::viewport, Moxtar::kFieldPrivate)
                                   .Field("nextButton", &ControlChatView::nextButton, Moxtar::kFieldPrivate)
                                   .Method<&ControlChatView::Create>("Create")
                                   .Method<&ControlChatView::Open>("Open")
                                   .Method<&ControlChatView::Clear>("Clear")
                                   .Method<&ControlChatView::Tick>("Tick")
                                   .Method<&ControlChatView::ShowNext>("ShowNext")
                                   .Method<&ControlChatView::FillBubble>("FillBubble");
} // namespace
} // namespace Game
