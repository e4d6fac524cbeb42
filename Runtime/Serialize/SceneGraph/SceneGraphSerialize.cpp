/*
 * Defines the serialization entry points of four scene classes, one per back-end.
 */
#include "Runtime/Serialize/SceneGraph/SceneGraphSerialize.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Component)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)
IMPLEMENT_OBJECT_SERIALIZE(Transform)
IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
