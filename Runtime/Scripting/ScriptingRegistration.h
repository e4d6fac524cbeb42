#pragma once

// Installs the scripting API's internal-call list, which the script runtime
// runs once when it starts, before any script code.
void RegisterScripting();

// The list itself: this library's registrars in the order of their class
// names compared without regard to case (the immediate-mode GUI's among them
// at "GUI"), then those of the value types and player-wide services, which
// their own library groups by topic. The order has no effect: every name is
// registered once.
void RegisterScriptingInternalCalls();

// One registrar per script class of the API (namespace and class in the name).
void RegisterAdvertisementsBindings();
void RegisterAnimationCurveBindings();
void RegisterAnimatorBindings();
void RegisterApplicationBindings();
void RegisterAssetBundleBindings();
void RegisterAssetBundleCreateRequestBindings();
void RegisterAsyncOperationBindings();
void RegisterBehaviourBindings();
void RegisterCameraBindings();
void RegisterCanvasBindings();
void RegisterCanvasGroupBindings();
void RegisterCanvasRendererBindings();
void RegisterComponentBindings();
void RegisterCoroutineBindings();
void RegisterCullingGroupBindings();
void RegisterDebugBindings();
void RegisterFontBindings();
void RegisterGameObjectBindings();
void RegisterGradientBindings();
void RegisterGUILayerBindings();
void RegisterMaterialBindings();
void RegisterMeshBindings();
void RegisterMoxtarBehaviourBindings();
void RegisterObjectBindings();
void RegisterRectTransformBindings();
void RegisterRectTransformUtilityBindings();
void RegisterRendererBindings();
void RegisterRenderingSphericalHarmonicsL2Bindings();
void RegisterRenderTextureBindings();
void RegisterResourcesBindings();
void RegisterScriptableObjectBindings();
void RegisterShaderBindings();
void RegisterSortingLayerBindings();
void RegisterSpriteBindings();
void RegisterSpritesDataUtilityBindings();
void RegisterTextAssetBindings();
void RegisterTextGeneratorBindings();
void RegisterTextureBindings();
void RegisterTexture2DBindings();
void RegisterTransformBindings();
void RegisterUnhandledExceptionHandlerBindings();
void RegisterWWWBindings();
