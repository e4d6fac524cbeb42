/*
 * Gives every registered message an index, collects handlers per class, and turns both into a bit
 * table that tells which class handles which message. BuildMessageRegistry must come first, since
 * handlers are stored by message index. The register functions then fill the pending tables, and
 * FinalizeMessageHandlers completes them from the base classes, moves them into the registry and
 * sets the bits. From then on lookups read the registry alone.
 */
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
std::unique_ptr<MessageHandlerRegistry> gRegistry;
// Handler tables while classes register, before FinalizeMessageHandlers.
std::vector<ClassMessageHandlers> gPendingHandlers;
// -1 means not computed yet; LargestComponentClassID fills it on first use and
// BuildMessageRegistry resets it.
int gLargestComponentClassID = -1;

// Two nulls count as equal and one null as different, so strcmp never gets a null pointer.
bool SameText(const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

void ReportError(const std::string& message)
{
    ReportMessage(message.c_str(), 0, "", 0, kLogModeError);
}

// Keeps one definition per name; reports definitions that disagree.
std::map<std::string, const MessageIdentifier*> CollectRegisteredMessages()
{
    std::map<std::string, const MessageIdentifier*> byName;
    for (const MessageIdentifier* message : GetDefinedMessages())
    {
        if (message->options & MessageIdentifier::kExcludeFromRegistry)
            continue;
        auto [it, inserted] = byName.emplace(message->messageName, message);
        if (inserted)
            continue;
        // The definition met first stays in the map; later ones of the same name are only compared
        // with it. A pair that differs in both parameter kind and script parameter name is
        // reported twice.
        const MessageIdentifier& first = *it->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") +
                                     message->messageName +
                                     ". The parameter of one message has to be the same across all definitions of "
                                     "that message.";
        if (first.parameterClassID != message->parameterClassID)
            ReportError(conflict);
        if (!SameText(first.scriptParameterName, message->scriptParameterName))
            ReportError(conflict);
        if (first.options != message->options)
            ReportError(std::string("There are conflicting options of the message: ") + message->messageName);
    }
    return byName;
}

int LargestComponentClassID()
{
    if (gLargestComponentClassID < 0)
    {
        std::vector<int> components;
        FindAllDerivedClasses(ClassID::Component, components, false);
        // Takes the last entry as the largest ID, so this relies on the list being in ascending
        // order.
        gLargestComponentClassID = components.empty() ? 0 : components.back();
    }
    return gLargestComponentClassID;
}

// Sizes the table for the largest component class at once, so that registering component classes
// one by one does not keep resizing it: with a largest ID of 200, a first call for class 5 makes
// 201 entries. A later call may still grow the vector, so the returned reference must not be kept
// across calls. classID must not be negative.
ClassMessageHandlers& PendingHandlersOf(int classID)
{
    size_t count = size_t(std::max(LargestComponentClassID(), classID)) + 1;
    if (gPendingHandlers.size() < count)
        gPendingHandlers.resize(count);
    return gPendingHandlers[size_t(classID)];
}

// Fills only the gaps of the derived class, so its own handlers win over those of the base.
void InheritHandlers(ClassMessageHandlers& derived, const ClassMessageHandlers& base)
{
    if (derived.m_Handlers.size() < base.m_Handlers.size())
    {
        // Both vectors keep the same length, because a handler's index is also used to read its
        // parameter kind.
        derived.m_Handlers.resize(base.m_Handlers.size(), nullptr);
        derived.m_HandlerParameterKinds.resize(base.m_Handlers.size(), 0);
    }
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        if (derived.m_Handlers[i] == nullptr && base.m_Handlers[i] != nullptr)
        {
            derived.m_Handlers[i] = base.m_Handlers[i];
            derived.m_HandlerParameterKinds[i] = base.m_HandlerParameterKinds[i];
        }
    }
    // The generic handler and its can-handle question go together.
    if (derived.m_GenericHandler == nullptr)
    {
        derived.m_GenericHandler = base.m_GenericHandler;
        derived.m_CanHandle = base.m_CanHandle;
    }
}

// Decides one bit of the support table. An own or inherited handler counts if it states no
// parameter kind or the message's kind; a mismatch is reported and leaves the message unsupported,
// even if the class has a generic handler.
bool ClassHandlesMessage(const ClassMessageHandlers& handlers, int classID, int messageIndex,
                         const MessageIdentifier& message)
{
    if (handlers.HandlerAt(messageIndex) != nullptr)
    {
        int kind = handlers.m_HandlerParameterKinds[size_t(messageIndex)];
        if (kind != 0 && kind != message.parameterClassID)
        {
            char text[512];
            snprintf(text, sizeof(text),
                     "The message: %s in the class with classID: %d uses a parameter type that is different from "
                     "the message's parameter type: %d != %d.",
                     message.messageName, classID, kind, message.parameterClassID);
            ReportError(text);
            return false;
        }
        return true;
    }
    // The generic handler stands in only for messages that may go to scripts.
    return handlers.m_GenericHandler != nullptr && (message.options & MessageIdentifier::kSendToScripts);
}
} // namespace

// Does no checks of its own: the HasMessage bit guarantees that the class is in range and that a
// specific or a generic handler exists.
void MessageHandlerRegistry::HandleMessage(int classID, Object* receiver, int messageIndex, MessageData& data) const
{
    const ClassMessageHandlers& handlers = m_Classes[size_t(classID)];
    MessageHandler handler = handlers.HandlerAt(messageIndex);
    (handler ? handler : handlers.m_GenericHandler)(receiver, messageIndex, data);
}

bool MessageHandlerRegistry::WillHandle(Object* receiver, int classID, int messageIndex) const
{
    if (size_t(classID) >= m_Classes.size())
        return false;
    const ClassMessageHandlers& handlers = m_Classes[size_t(classID)];
    if (handlers.HandlerAt(messageIndex) != nullptr)
        return true;
    // Reads m_Messages unchecked, so once a class has a generic handler, messageIndex must be a
    // valid index.
    if (handlers.m_GenericHandler == nullptr ||
        !(m_Messages[size_t(messageIndex)].options & MessageIdentifier::kSendToScripts))
        return false;
    return handlers.m_CanHandle != nullptr && handlers.m_CanHandle(receiver, messageIndex);
}

int MessageHandlerRegistry::MessageNameToIndex(const char* name) const
{
    auto it = m_MessageNameToIndex.find(name);
    return it == m_MessageNameToIndex.end() ? -1 : it->second;
}

void BuildMessageRegistry()
{
    // Frees any earlier registry, so references obtained from GetMessageHandlerRegistry before
    // this call become invalid.
    gRegistry = std::make_unique<MessageHandlerRegistry>();
    gPendingHandlers.clear();
    gLargestComponentClassID = -1;

    std::map<std::string, const MessageIdentifier*> byName = CollectRegisteredMessages();
    gRegistry->m_Messages.resize(byName.size());
    int index = 0;
    // The map iterates in name order, so indices follow the sorted names and not the order of
    // definition.
    for (const auto& [name, message] : byName)
    {
        gRegistry->m_MessageNameToIndex[name] = index;
        gRegistry->m_Messages[size_t(index)] = *message;
        gRegistry->m_Messages[size_t(index)].messageID = index;
        ++index;
    }
    gRegistry->m_MessageCount = index;
    // Writes the index back into the shared identifiers, by name, so duplicate definitions all get
    // the same one. Excluded messages are not found and keep their messageID.
    for (MessageIdentifier* message : GetDefinedMessages())
    {
        int found = gRegistry->MessageNameToIndex(message->messageName);
        if (found >= 0)
            message->messageID = found;
    }
}

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandler handler, int parameterKind)
{
    // A message without an index (registry not built yet, or left out of it)
    // has no slot in the handler table.
    if (message.messageID < 0)
    {
        ReportError(std::string("Cannot register a handler for the message: ") + message.messageName +
                    " in the class with classID: " + std::to_string(classID) +
                    ". The message has no index in the message registry.");
        return;
    }
    ClassMessageHandlers& handlers = PendingHandlersOf(classID);
    size_t index = size_t(message.messageID);
    // Grows the table just far enough: index 7 in an empty table gives eight entries, the first
    // seven null. Registering the same message again replaces the earlier handler.
    if (handlers.m_Handlers.size() < index + 1)
    {
        handlers.m_Handlers.resize(index + 1, nullptr);
        handlers.m_HandlerParameterKinds.resize(index + 1, 0);
    }
    handlers.m_Handlers[index] = handler;
    handlers.m_HandlerParameterKinds[index] = parameterKind;
}

void RegisterAllMessagesHandler(int classID, MessageHandler genericHandler, CanHandleMessageCallback canHandle)
{
    ClassMessageHandlers& handlers = PendingHandlersOf(classID);
    handlers.m_GenericHandler = genericHandler;
    handlers.m_CanHandle = canHandle;
}

void FinalizeMessageHandlers()
{
    std::vector<int> classes;
    FindAllDerivedClasses(Object::kClassID, classes, false);
    size_t classCount = classes.empty() ? 0 : size_t(classes.back()) + 1;
    // Every class up to the largest ID needs an entry, since the loops below index by class ID
    // without checks.
    gPendingHandlers.resize(classCount);

    for (int classID : classes)
    {
        // Walks from the nearest base upwards, so the closest handler fills a gap first. The walk
        // stops before Object, whose own handlers are therefore not inherited.
        for (int base = GetBaseClassID(classID); base != Object::kClassID; base = GetBaseClassID(base))
            InheritHandlers(gPendingHandlers[size_t(classID)], gPendingHandlers[size_t(base)]);
    }

    // Needs BuildMessageRegistry to have run; there is no fallback for a missing registry here.
    MessageHandlerRegistry& registry = *gRegistry;
    registry.m_Classes = std::move(gPendingHandlers);
    gPendingHandlers.clear();
    registry.m_ClassCount = int(classCount);
    size_t bitCount = classCount * size_t(registry.m_MessageCount);
    // Rounds up to whole 32-bit words: 33 bits take two words.
    registry.m_SupportedMessages.assign((bitCount + 31) / 32, 0u);
    for (size_t classID = 0; classID < classCount; ++classID)
    {
        for (int messageIndex = 0; messageIndex < registry.m_MessageCount; ++messageIndex)
        {
            if (!ClassHandlesMessage(registry.m_Classes[classID], int(classID), messageIndex,
                                     registry.m_Messages[size_t(messageIndex)]))
                continue;
            // Must match the layout HasMessage reads, one row of classes per message. With 300
            // classes, message 2 and class 10 give bit 610, which is bit 2 of word 19.
            size_t bit = size_t(messageIndex) * classCount + classID;
            registry.m_SupportedMessages[bit / 32] |= 1u << (bit % 32);
        }
    }
}

void MessageHandlerRegistry::SetMessageHandled(int messageIndex, int classID, bool handled)
{
    // The unsigned casts also reject negatives, since -1 becomes the largest unsigned value.
    if (unsigned(messageIndex) >= unsigned(m_MessageCount) || unsigned(classID) >= unsigned(m_ClassCount))
        return;
    if (handled && m_Classes[size_t(classID)].HandlerAt(messageIndex) == nullptr)
        return;
    const size_t bit = size_t(messageIndex) * size_t(m_ClassCount) + size_t(classID);
    if (handled)
        m_SupportedMessages[bit / 32] |= 1u << (bit % 32);
    else
        m_SupportedMessages[bit / 32] &= ~(1u << (bit % 32));
}

// The reference is valid only until the registry is rebuilt or cleaned up, so fetch it again after
// either.
MessageHandlerRegistry& GetMessageHandlerRegistry()
{
    // Messages sent before start-up (or after clean-up) find no handler.
    static MessageHandlerRegistry emptyRegistry;
    return gRegistry ? *gRegistry : emptyRegistry;
}

void CleanupMessageHandlerRegistry()
{
    gRegistry.reset();
    gPendingHandlers.clear();
}
