/*
 * Walks the object graph by letting a PPtrRemapper report each object's references back to the
 * same functor, which recurses into the strong ones.
 */
#include "Runtime/Serialize/IDCollectorFunctor.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/PPtrRemapper.h"

InstanceID IDCollectorFunctor::GenerateInstanceID(InstanceID instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaStrongReference) == 0)
        return instanceID;
    Object* object = PPtrToObject(instanceID);
    // Inserting before descending ends cycles: if A and B reference each other, the second visit
    // to A stops here.
    if (object == nullptr || !m_Collected->insert(instanceID).second)
        return instanceID;
    PPtrRemapper remapper(kSerializeNoFlags, false);
    remapper.SetGenerateIDFunctor(this);
    object->VirtualSerialize(remapper);
    return instanceID;
}

void CollectPPtrs(Object& object, std::set<InstanceID>& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(object.GetInstanceID(), kMetaStrongReference);
}
