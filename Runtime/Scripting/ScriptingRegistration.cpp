/*
 * Connects the native bindings to the script runtime in two steps. RegisterScripting hands over
 * the address of the list function, and the runtime later calls it to run the registrars one after
 * another.
 */
#include "Runtime/Scripting/ScriptingRegistration.h"

#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"

void RegisterScripting()
{
    // Passes the function without calling it, so no name is registered yet at this point. It has
    // to happen before the script runtime starts, or the runtime would have no list to run.
    SetInternalCallRegistrationList(&RegisterScriptingInternalCalls);
}

// A new script class needs its registrar called here as well as declared in the header; a
// registrar that is left out compiles, but its natives are never registered.
void RegisterScriptingInternalCalls()
{
    RegisterAdvertisementsBindings();
    RegisterAnimationCurveBindings();
    RegisterAnimatorBindings();
    RegisterApplicationBindings();
    RegisterAssetBundleBindings();
    RegisterAssetBundleCreateRequestBindings();
    RegisterAsyncOperationBindings();
    RegisterBehaviourBindings();
    RegisterCameraBindings();
    RegisterCanvasBindings();
    RegisterCanvasGroupBindings();
    RegisterCanvasRendererBindings();
    RegisterComponentBindings();
    RegisterCoroutineBindings();
    RegisterCullingGroupBindings();
    RegisterDebugBindings();
    RegisterFontBindings();
    RegisterGameObjectBindings();
    RegisterGradientBindings();
    RegisterGUILayerBindings();
    // Declared in the immediate-mode GUI's own bindings header, not with the other registrars.
    RegisterIMGUIBindings();
    RegisterMaterialBindings();
    RegisterMeshBindings();
    RegisterMoxtarBehaviourBindings();
    RegisterObjectBindings();
    RegisterRectTransformBindings();
    RegisterRectTransformUtilityBindings();
    RegisterRendererBindings();
    RegisterRenderingSphericalHarmonicsL2Bindings();
    RegisterRenderTextureBindings();
    RegisterResourcesBindings();
    RegisterScriptableObjectBindings();
    RegisterShaderBindings();
    RegisterSortingLayerBindings();
    RegisterSpriteBindings();
    RegisterSpritesDataUtilityBindings();
    RegisterTextAssetBindings();
    RegisterTextGeneratorBindings();
    RegisterTextureBindings();
    RegisterTexture2DBindings();
    RegisterTransformBindings();
    RegisterUnhandledExceptionHandlerBindings();
    RegisterWWWBindings();
    // The value types' and player-wide services' natives (their own library).
    RegisterScriptingValueCalls();
}
