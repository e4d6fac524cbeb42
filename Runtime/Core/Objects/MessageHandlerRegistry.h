#pragma once

#include "Runtime/Core/Objects/MessageIdentifier.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Object;

typedef void (*MessageHandler)(Object* receiver, int messageIndex, MessageData& data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageIndex);

// The handlers of one class, indexed by message index.
struct ClassMessageHandlers
{
    std::vector<MessageHandler> m_Handlers;
    // The argument kind each handler was registered with (0 = not stated).
    std::vector<int> m_HandlerParameterKinds;
    // For every message the class has no own handler for.
    MessageHandler m_GenericHandler = nullptr;
    // Asked per object whether the generic handler will really handle a message.
    CanHandleMessageCallback m_CanHandle = nullptr;

    MessageHandler HandlerAt(int messageIndex) const
    {
        return size_t(messageIndex) < m_Handlers.size() ? m_Handlers[size_t(messageIndex)] : nullptr;
    }
};

// Which class handles which message, answered with one bit test, and the
// handlers themselves. Built at start-up, read-only afterwards.
class MessageHandlerRegistry
{
public:
    // False for messages without an index and classes beyond the tables.
    bool HasMessage(int messageIndex, int classID) const
    {
        if (unsigned(messageIndex) >= unsigned(m_MessageCount) || unsigned(classID) >= unsigned(m_ClassCount))
            return false;
        size_t bit = size_t(messageIndex) * size_t(m_ClassCount) + size_t(classID);
        return (m_SupportedMessages[bit / 32] >> (bit % 32)) & 1u;
    }
    // Mutes or restores one class's own handling of a message (the physics
    // step mutes transform messages while it writes poses). A class without
    // its own handler for the message is never marked as handling it.
    void SetMessageHandled(int messageIndex, int classID, bool handled);
    // Only for a pair whose HasMessage bit is set.
    void HandleMessage(int classID, Object* receiver, int messageIndex, MessageData& data) const;
    bool WillHandle(Object* receiver, int classID, int messageIndex) const;

    const char* GetMessageName(int messageIndex) const { return m_Messages[size_t(messageIndex)].messageName; }
    int GetMessageParameterKind(int messageIndex) const { return m_Messages[size_t(messageIndex)].parameterClassID; }
    MessageIdentifier GetMessageIdentifier(int messageIndex) const { return m_Messages[size_t(messageIndex)]; }
    // The index of a registered message name, or -1.
    int MessageNameToIndex(const char* name) const;

    std::vector<uint32_t> m_SupportedMessages;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<ClassMessageHandlers> m_Classes;
    std::vector<MessageIdentifier> m_Messages;
    std::map<std::string, int> m_MessageNameToIndex;
};

// Engine initialisation: after the class registry, before class callbacks run.
// Building again starts a new registry (handlers must be registered again).
void BuildMessageRegistry();
// From class initialisation callbacks. parameterKind 0 states no kind.
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandler handler, int parameterKind);
void RegisterAllMessagesHandler(int classID, MessageHandler genericHandler, CanHandleMessageCallback canHandle);
// Second start-up stage: inherits handlers and builds the supported-message bits.
void FinalizeMessageHandlers();
MessageHandlerRegistry& GetMessageHandlerRegistry();
// Shutdown: frees the registry.
void CleanupMessageHandlerRegistry();
