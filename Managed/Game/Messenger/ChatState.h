#pragma once

// The messenger's per-player state: the contacts, the state of each, which of
// their messages have arrived and been read, and whether anything is new.
// Saved as JSON in the second save file.

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
class ChatMessageState : public System::Object
{
public:
    void _ctor();

    int32_t id;
    int32_t read; // 0 = unread
    System::String* timeText;
};

class ChatContactState : public System::Object
{
public:
    void _ctor();
    // Whether the contact has something new; sets pendingCount to the
    // scripted messages not yet delivered.
    bool HasNewMessages();

    int32_t id;
    int32_t state; // 2 and 3 are the states the rules look at
    List<ChatMessageState*>* messages;
    int32_t deliveredCount;
    int32_t pendingCount;
};

class ChatState : public System::Object
{
public:
    // Contacts in state 2 count as new only from this player level on.
    static constexpr int32_t kLevelForStateTwo = 7;
    enum ContactState : int32_t
    {
        kContactStateOpen = 2,
        kContactStateWaiting = 3,
    };

    void _ctor();
    void InitFromTables(List<ChatContactDef*>* definitions);
    // Adds a contact for every definition the state lacks, as InitFromTables
    // makes it (for a state saved by an older table set).
    void AddMissingContacts(List<ChatContactDef*>* definitions);
    bool HasNewContent();
    // Gives every contact in state 2 its initial messages again.
    void SeedInitialMessages();
    // The clock text of a message: the hour of the day on a 12-hour dial
    // (0 stays 0) and the minute, in the afternoon or the morning form as
    // the default date text shows the time.
    static System::String* FormatMessageTime();

    List<ChatContactState*>* contacts;
};
} // namespace Game
