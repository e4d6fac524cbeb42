#include "Runtime/Scripting/ScriptingRegistration.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"

void RegisterScripting()
{
    SetInternalCallRegistrationList(&RegisterScriptingInternalCalls);
}

void RegisterScriptingInternalCalls()
{
    RegisterAdvertisementsBindings();
    RegisterAssetBundleBindings();
    RegisterAssetBundleCreateRequestBindings();
    RegisterAsyncOperationBindings();
    RegisterBehaviourBindings();
    RegisterComponentBindings();
    RegisterCoroutineBindings();
    RegisterDebugBindings();
    RegisterGameObjectBindings();
    RegisterMoxtarBehaviourBindings();
    RegisterObjectBindings();
    RegisterRectTransformBindings();
    RegisterResourcesBindings();
    RegisterScriptableObjectBindings();
    RegisterTextAssetBindings();
    RegisterTransformBindings();
    RegisterUnhandledExceptionHandlerBindings();
}
