#include "Runtime/Scripting/ScriptingRegistration.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"

void RegisterScripting()
{
    SetInternalCallRegistrationList(&RegisterScriptingInternalCalls);
}

void RegisterScriptingInternalCalls()
{
    RegisterAdvertisementsBindings();
    RegisterApplicationBindings();
    RegisterAssetBundleBindings();
    RegisterAssetBundleCreateRequestBindings();
    RegisterAsyncOperationBindings();
    RegisterBehaviourBindings();
    RegisterCameraBindings();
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
    RegisterWWWBindings();
    // The value types' and player-wide services' natives (their own library).
    RegisterScriptingValueCalls();
}
