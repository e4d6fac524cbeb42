/*
 * Implements what a component does through its game object: it shares the object's name, forwards
 * messages to it and stores the link back to it. Each operation tolerates a detached component,
 * whose link is null.
 */
#include "Runtime/Core/GameObject/Component.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/TransferFunctions.h"

void Component::CheckConsistency()
{
    // Only a one-sided link is repaired: this component points at a game object whose list does
    // not hold it. Adding it there makes both sides agree again.
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    EngineString message =
        Format("CheckConsistency: GameObject does not reference component %s. Fixing.", ClassIDToName(GetClassID()));
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, m_GameObject->GetInstanceID());
    m_GameObject->AddComponentInternal(this);
}

const char* Component::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : ClassIDToName(GetClassID());
}

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessage(message, data);
}

template<class TransferFunction>
void Component::Serialize(TransferFunction& transfer)
{
    EditorExtension::Serialize(transfer);
    // The link is left out when cloning, so a clone does not take over the source's game object
    // from this data.
    if (!transfer.HasFlag(kSerializeClone))
    {
        CheckedObjectPointer<GameObject> gameObject{m_GameObject};
        transfer.Transfer(gameObject, "m_GameObject", SceneGraphSerialization::kOwnedReferenceMeta);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Component)
INSTANTIATE_OBJECT_SERIALIZE(Component)
