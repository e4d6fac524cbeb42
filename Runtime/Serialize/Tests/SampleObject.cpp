/*
 * Creates sample objects in storage labelled kMemBaseObject and gives each an instance ID before
 * handing it out.
 */
#include "Runtime/Serialize/Tests/SampleObject.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(SampleObject)

SampleObject* NewSampleObject()
{
    SampleObject* object =
        new (AllocateObjectStorage(sizeof(SampleObject), kMemBaseObject)) SampleObject(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(object);
    return object;
}
