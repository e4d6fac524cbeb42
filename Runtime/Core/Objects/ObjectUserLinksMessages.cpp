// Kept apart from the link bookkeeping: sending goes through the game-object
// message path, which only programs that link the serialization library have.
#include "Runtime/Core/Objects/ObjectUserLinks.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"

#include <algorithm>

void UserList::SendMessage(const MessageIdentifier& message)
{
    for (size_t i = m_Links.size(); i > 0;)
    {
        --i;
        MessageData data;
        SendMessageToObject(m_Links[i].PeerOwner(), message, data);
        i = std::min(i, m_Links.size());
    }
}
