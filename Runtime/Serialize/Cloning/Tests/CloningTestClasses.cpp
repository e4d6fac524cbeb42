/*
 * Supplies the serialization entry points, class registration and asset factory helper for the
 * cloning test classes.
 */
#include "Runtime/Serialize/Cloning/Tests/CloningTestClasses.h"

#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Serialize/TransferFunctions.h"

// ScriptBehaviourStandIn has no line here: it adds no fields and inherits ReferenceComponent's
// entry points.
IMPLEMENT_OBJECT_SERIALIZE(ReferenceComponent)
IMPLEMENT_OBJECT_SERIALIZE(TestAsset)

void RegisterCloningTestClasses()
{
    RegisterObjectClassCallbacks<ReferenceComponent>();
    RegisterObjectClassCallbacks<TestAsset>();
    RegisterObjectClassCallbacks<ScriptBehaviourStandIn>();
}

TestAsset* NewTestAsset(const char* name)
{
    auto* asset =
        static_cast<TestAsset*>(CreateObjectOfClass(TestAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName(name);
    return asset;
}
