/*
 * Keeps the messenger's state for one player and decides whether the chat has something new to
 * show. InitFromTables builds the contacts from their definitions, while AddMissingContacts
 * repairs and extends a loaded state; both create contacts through NewContact. HasNewContent scans
 * all contacts, and HasNewMessages answers for one contact and also works out its pending count.
 * Both compare the player's state with the message tables, so the tables and the player data must
 * be loaded before either is called.
 */
#include "Managed/Game/Messenger/ChatState.h"

#include "Managed/Game/Data/RuntimeData.h"
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
namespace
{
// Content of the player's locale: the marker of the default date text in the
// afternoon, and the two forms of a message's time.
constexpr const char16_t* kAfternoonMarker = u"PM";
constexpr const char16_t* kAfternoonFormat = u"PM {0}:{1:D2}";
constexpr const char16_t* kMorningFormat = u"AM {0}:{1:D2}";
// The thread of the contact whose selector is kSelectorFirstThread.
constexpr int32_t kFirstThread = 1;
constexpr int32_t kSelectorFirstThread = -1;
// Selectors from this one on open their thread at a level.
constexpr int32_t kSelectorLevelThread = 2;

// Linear search that returns the first definition with the id, or null when there is none; the
// callers here wrap the result in NotNull.
ChatContactDef* FindDefinition(int32_t id)
{
    for (ChatContactDef* definition : *Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_ExtraTables())->contacts))
        if (definition->id == id)
            return definition;
    return nullptr;
}

// Counts by scanning the whole message table on each call, so it costs a full pass per contact
// checked.
int32_t CountThreadMessages(int32_t threadId)
{
    int32_t count = 0;
    for (ChatMessageRow* message : *Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_ExtraTables())->messages))
        count += message->threadId == threadId ? 1 : 0;
    return count;
}

// The same messageIds list is read in two ways: AddInitialMessages takes its entries as message
// ids, while here the first entry is a thread id. The list must hold at least one entry.
int32_t FirstThreadOf(ChatContactDef* definition)
{
    return (*Moxtar::NotNull(definition->messageIds))[0];
}

// Appends without looking at what the contact already holds. The messages start unread and are
// stamped with the current clock time.
void AddInitialMessages(ChatContactState* contact, ChatContactDef* definition)
{
    for (int32_t messageId : *Moxtar::NotNull(definition->messageIds))
    {
        ChatMessageState* message = Moxtar::New<ChatMessageState>();
        message->id = messageId;
        message->read = 0;
        message->timeText = ChatState::FormatMessageTime();
        contact->messages->Add(message);
    }
}

ChatContactState* NewContact(ChatContactDef* definition)
{
    ChatContactState* contact = Moxtar::New<ChatContactState>();
    contact->id = definition->id;
    contact->state = definition->initialState;
    // Only contacts that start in state 2 get messages here; others begin with an empty list.
    if (contact->state == ChatState::kContactStateOpen)
        AddInitialMessages(contact, definition);
    return contact;
}

bool AnyUnread(ChatContactState* contact)
{
    for (ChatMessageState* message : *Moxtar::NotNull(contact->messages))
        if (Moxtar::NotNull(message)->read == 0)
            return true;
    return false;
}
} // namespace

void ChatMessageState::_ctor()
{
    timeText = u""_s;
}

void ChatContactState::_ctor()
{
    messages = List<ChatMessageState*>::New();
}

// An unread message settles the answer at once. Otherwise contactNumber picks the thread: 2 or
// more uses the contact's own thread once the player's level is reached, -1 uses thread 1, and
// other values have nothing to deliver. With 9 scripted messages and 4 delivered, pendingCount
// becomes 5 and the result is true; with 9 delivered it becomes 0 and the result is false. Each
// earlier return leaves pendingCount as it was, so read it only after a true result with nothing
// unread.
bool ChatContactState::HasNewMessages()
{
    if (AnyUnread(this))
        return true;
    ChatContactDef* definition = Moxtar::NotNull(FindDefinition(id));
    int32_t available = 0;
    if (definition->contactNumber >= kSelectorLevelThread)
    {
        // The first level row whose contactKey matches gives the level needed. A contact of this
        // kind must have such a row, because NotNull is applied to the result.
        LevelRow* unlock = nullptr;
        for (LevelRow* row : *Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_Tables())->levels))
        {
            if (row->contactKey == definition->requirementKey)
            {
                unlock = row;
                break;
            }
        }
        if (Moxtar::NotNull(RuntimeData::get_PlayerData())->level < Moxtar::NotNull(unlock)->level)
            return false;
        available = CountThreadMessages(FirstThreadOf(definition));
    }
    else if (definition->contactNumber == kSelectorFirstThread)
        available = CountThreadMessages(kFirstThread);
    else
        return false;
    // A table with fewer messages than were already delivered counts as nothing new, which keeps
    // pendingCount from going negative.
    if (available < deliveredCount)
        return false;
    pendingCount = available - deliveredCount;
    return pendingCount > 0;
}

void ChatState::_ctor()
{
    contacts = List<ChatContactState*>::New();
}

// Starts over: the previous list, with its read marks and counts, is dropped.
void ChatState::InitFromTables(List<ChatContactDef*>* definitions)
{
    contacts = List<ChatContactState*>::New();
    for (ChatContactDef* definition : *Moxtar::NotNull(definitions))
        contacts->Add(NewContact(Moxtar::NotNull(definition)));
}

void ChatState::AddMissingContacts(List<ChatContactDef*>* definitions)
{
    if (contacts == nullptr)
        contacts = List<ChatContactState*>::New();
    // Null entries are left out by copying into a new list, since removing them while looping over
    // the old one would disturb the loop. Contacts without a definition are kept.
    List<ChatContactState*>* kept = List<ChatContactState*>::New();
    for (ChatContactState* contact : *contacts)
    {
        if (contact == nullptr)
            continue;
        // HasNewMessages and HasNewContent use the message list directly, so a contact loaded
        // without one gets an empty list.
        if (contact->messages == nullptr)
            contact->messages = List<ChatMessageState*>::New();
        kept->Add(contact);
    }
    contacts = kept;
    for (ChatContactDef* definition : *Moxtar::NotNull(definitions))
    {
        bool found = false;
        // The search also covers contacts added earlier in this loop, so two definitions with one
        // id add a single contact.
        for (ChatContactState* contact : *contacts)
            found = found || contact->id == definition->id;
        if (!found)
            contacts->Add(NewContact(definition));
    }
}

// Stops at the first contact that qualifies. A contact in state 2 needs an unread message and a
// player of level 7 or more. One in state 3 needs its character unlocked and fewer messages held
// than its thread has: 3 held of 10 scripted counts as new. Contacts in other states are passed
// over.
bool ChatState::HasNewContent()
{
    Game::PlayerData* player = Moxtar::NotNull(RuntimeData::get_PlayerData());
    for (ChatContactState* contact : *Moxtar::NotNull(contacts))
    {
        if (contact->state == kContactStateOpen)
        {
            if (player->level >= kLevelForStateTwo && AnyUnread(contact))
                return true;
        }
        else if (contact->state == kContactStateWaiting)
        {
            ChatContactDef* definition = Moxtar::NotNull(FindDefinition(contact->id));
            const int32_t scripted = CountThreadMessages(FirstThreadOf(definition));
            for (CharacterEntry* photo : *Moxtar::NotNull(player->characters))
            {
                if (photo->id != definition->requirementKey)
                    continue;
                if (photo->unlocked && contact->messages->get_Count() < scripted)
                    return true;
                // Leaves only the search through the characters; the outer loop goes on with the
                // next contact.
                break;
            }
        }
    }
    return false;
}

// Existing messages stay and the initial ones are added behind them, so a contact that already
// holds its two initial messages ends up with four.
void ChatState::SeedInitialMessages()
{
    for (ChatContactState* contact : *Moxtar::NotNull(contacts))
        if (contact->state == kContactStateOpen)
            AddInitialMessages(contact, Moxtar::NotNull(FindDefinition(contact->id)));
}

System::String* ChatState::FormatMessageTime()
{
    // One reading of the clock supplies the marker, hour and minute, so they cannot disagree when
    // the minute changes between steps.
    const System::DateTime now = System::DateTime::get_Now();
    System::String* literal = now.ToString()->Contains(Moxtar::NewString(kAfternoonMarker))
                                  ? Moxtar::NewString(kAfternoonFormat)
                                  : Moxtar::NewString(kMorningFormat);
    int32_t hour = now.get_Hour();
    // Only hours above 12 are reduced: 15:07 becomes 3:07 and 12:30 keeps its 12. The D2 in the
    // format pads the minute to two digits.
    if (hour > 12)
        hour -= 12;
    return Moxtar::Format(literal, hour, now.get_Minute());
}

namespace
{
const auto s_ChatMessageState = Moxtar::ClassBuilder<ChatMessageState>(kGameAssemblyName, "", "ChatMessageState")
                                    .Field("id", &ChatMessageState::id)
                                    .Field("read", &ChatMessageState::read)
                                    .Field("timeText", &ChatMessageState::timeText)
                                    .Constructor<&ChatMessageState::_ctor>();
const auto s_ChatContactState = Moxtar::ClassBuilder<ChatContactState>(kGameAssemblyName, "", "ChatContactState")
                                    .Field("id", &ChatContactState::id)
                                    .Field("state", &ChatContactState::state)
                                    .Field("messages", &ChatContactState::messages)
                                    .Field("deliveredCount", &ChatContactState::deliveredCount)
                                    .Field("pendingCount", &ChatContactState::pendingCount)
                                    .Constructor<&ChatContactState::_ctor>()
                                    .Method<&ChatContactState::HasNewMessages>("HasNewMessages");
// Built during static initialisation, and the language leaves the order of that open between
// source files.
const auto s_ChatState = Moxtar::ClassBuilder<ChatState>(kGameAssemblyName, "", "ChatState")
                             .Field("contacts", &ChatState::contacts)
                             .Constructor<&ChatState::_ctor>()
                             .Method<&ChatState::HasNewContent>("HasNewContent")
                             .Method<&ChatState::SeedInitialMessages>("SeedInitialMessages")
                             .Method<&ChatState::FormatMessageTime>("FormatMessageTime");
} // namespace
} // namespace Game
