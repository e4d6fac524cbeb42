/*
 * Two row lists drive both the declaration and the lookup of the table. Each list takes a macro as
 * its argument and applies it to every row: the struct expands the rows into fields, and
 * FindCommonScriptingClasses expands the same rows into assignments. Adding a row therefore adds
 * the field and its lookup together, and the two cannot drift apart. The fields written out by
 * hand in the struct have no row, so each needs its own line in that function. The class pointers
 * are null until the function has run, so it must be called before the table is read.
 */
#pragma once

// The script classes and methods that native code needs by name, looked up
// once when the scripting manager wakes up and only read afterwards. A
// required entry that is missing is reported; every missing entry stays null,
// and code that needs one checks for null.

#include "Runtime/Moxtar/ScriptingTypes.h"

// CLASS(member, required, assembly, namespace, class name), in lookup order.
// Event is looked up into two entries of its own.
#define COMMON_SCRIPTING_CLASS_LIST(CLASS)                                                                             \
    CLASS(moxtarBehaviour, true, "OrvexEngine.dll", "OrvexEngine", "MoxtarBehaviour")                                  \
    CLASS(component, true, "OrvexEngine.dll", "OrvexEngine", "Component")                                              \
    CLASS(scriptableObject, true, "OrvexEngine.dll", "OrvexEngine", "ScriptableObject")                                \
    CLASS(vector3, true, "OrvexEngine.dll", "OrvexEngine", "Vector3")                                                  \
    CLASS(vector4, true, "OrvexEngine.dll", "OrvexEngine", "Vector4")                                                  \
    CLASS(rect, true, "OrvexEngine.dll", "OrvexEngine", "Rect")                                                        \
    CLASS(quaternion, true, "OrvexEngine.dll", "OrvexEngine", "Quaternion")                                            \
    CLASS(matrix4x4, true, "OrvexEngine.dll", "OrvexEngine", "Matrix4x4")                                              \
    CLASS(bounds, true, "OrvexEngine.dll", "OrvexEngine", "Bounds")                                                    \
    CLASS(resolution, true, "OrvexEngine.dll", "OrvexEngine", "Resolution")                                            \
    CLASS(particle, true, "OrvexEngine.dll", "OrvexEngine", "Particle")                                                \
    CLASS(color, true, "OrvexEngine.dll", "OrvexEngine", "Color")                                                      \
    CLASS(camera, true, "OrvexEngine.dll", "OrvexEngine", "Camera")                                                    \
    CLASS(renderTexture, true, "OrvexEngine.dll", "OrvexEngine", "RenderTexture")                                      \
    CLASS(layerMask, true, "OrvexEngine.dll", "OrvexEngine", "LayerMask")                                              \
    CLASS(waitForSeconds, true, "OrvexEngine.dll", "OrvexEngine", "WaitForSeconds")                                    \
    CLASS(waitForFixedUpdate, true, "OrvexEngine.dll", "OrvexEngine", "WaitForFixedUpdate")                            \
    CLASS(waitForEndOfFrame, true, "OrvexEngine.dll", "OrvexEngine", "WaitForEndOfFrame")                              \
    CLASS(coroutine, true, "OrvexEngine.dll", "OrvexEngine", "Coroutine")                                              \
    CLASS(object, true, "OrvexEngine.dll", "OrvexEngine", "Object")                                                    \
    CLASS(serializeField, true, "OrvexEngine.dll", "OrvexEngine", "SerializeField")                                    \
    CLASS(iSerializationCallbackReceiver, true, "OrvexEngine.dll", "OrvexEngine", "ISerializationCallbackReceiver")    \
    CLASS(animationCurve, true, "OrvexEngine.dll", "OrvexEngine", "AnimationCurve")                                    \
    CLASS(boneWeight, true, "OrvexEngine.dll", "OrvexEngine", "BoneWeight")                                            \
    CLASS(assetBundleRequest, true, "OrvexEngine.dll", "OrvexEngine", "AssetBundleRequest")                            \
    CLASS(asyncOperation, true, "OrvexEngine.dll", "OrvexEngine", "AsyncOperation")                                    \
    CLASS(resourceRequest, true, "OrvexEngine.dll", "OrvexEngine", "ResourceRequest")                                  \
    CLASS(assetBundleCreateRequest, true, "OrvexEngine.dll", "OrvexEngine", "AssetBundleCreateRequest")                \
    CLASS(cacheIndex, true, "OrvexEngine.dll", "OrvexEngine", "CacheIndex")                                            \
    CLASS(keyframe, true, "OrvexEngine.dll", "OrvexEngine", "Keyframe")                                                \
    CLASS(assemblyIsEditorAssembly, true, "OrvexEngine.dll", "OrvexEngine", "AssemblyIsEditorAssembly")                \
    CLASS(gradient, true, "OrvexEngine.dll", "OrvexEngine", "Gradient")                                                \
    CLASS(gradientColorKey, true, "OrvexEngine.dll", "OrvexEngine", "GradientColorKey")                                \
    CLASS(gradientAlphaKey, true, "OrvexEngine.dll", "OrvexEngine", "GradientAlphaKey")                                \
    CLASS(sharedBetweenAnimatorsAttribute, true, "OrvexEngine.dll", "OrvexEngine", "SharedBetweenAnimatorsAttribute")  \
    CLASS(stateMachineBehaviour, true, "OrvexEngine.dll", "OrvexEngine", "StateMachineBehaviour")                      \
    CLASS(display, true, "OrvexEngine.dll", "OrvexEngine", "Display")                                                  \
    CLASS(sphericalHarmonicsL2, true, "OrvexEngine.dll", "OrvexEngine.Rendering", "SphericalHarmonicsL2")              \
    CLASS(reflectionProbeBlendInfo, true, "OrvexEngine.dll", "OrvexEngine.Rendering", "ReflectionProbeBlendInfo")      \
    CLASS(gameCenterPlatform, true, "OrvexEngine.dll", "OrvexEngine.SocialPlatforms.GameCenter", "GameCenterPlatform") \
    CLASS(gcScoreData, true, "OrvexEngine.dll", "OrvexEngine.SocialPlatforms.GameCenter", "GcScoreData")               \
    CLASS(gcAchievementData, true, "OrvexEngine.dll", "OrvexEngine.SocialPlatforms.GameCenter", "GcAchievementData")   \
    CLASS(gcAchievementDescriptionData, true, "OrvexEngine.dll", "OrvexEngine.SocialPlatforms.GameCenter",             \
          "GcAchievementDescriptionData")                                                                              \
    CLASS(gcUserProfileData, true, "OrvexEngine.dll", "OrvexEngine.SocialPlatforms.GameCenter", "GcUserProfileData")   \
    CLASS(systemObject, true, "mscorlib.dll", "System", "Object")                                                      \
    CLASS(systemString, true, "mscorlib.dll", "System", "String")                                                      \
    CLASS(systemInt32, true, "mscorlib.dll", "System", "Int32")                                                        \
    CLASS(systemSingle, true, "mscorlib.dll", "System", "Single")                                                      \
    CLASS(systemDouble, true, "mscorlib.dll", "System", "Double")                                                      \
    CLASS(systemByte, true, "mscorlib.dll", "System", "Byte")                                                          \
    CLASS(systemChar, true, "mscorlib.dll", "System", "Char")                                                          \
    CLASS(systemIntPtr, true, "mscorlib.dll", "System", "IntPtr")                                                      \
    CLASS(systemUInt16, true, "mscorlib.dll", "System", "UInt16")                                                      \
    CLASS(systemUInt32, true, "mscorlib.dll", "System", "UInt32")                                                      \
    CLASS(systemInt16, true, "mscorlib.dll", "System", "Int16")                                                        \
    CLASS(systemInt64, true, "mscorlib.dll", "System", "Int64")                                                        \
    CLASS(systemBoolean, true, "mscorlib.dll", "System", "Boolean")                                                    \
    CLASS(systemMulticastDelegate, true, "mscorlib.dll", "System", "MulticastDelegate")                                \
    CLASS(systemDateTime, true, "mscorlib.dll", "System", "DateTime")                                                  \
    CLASS(systemEnum, true, "mscorlib.dll", "System", "Enum")                                                          \
    CLASS(iEnumerator, true, "mscorlib.dll", "System.Collections", "IEnumerator")                                      \
    CLASS(hashtable, true, "mscorlib.dll", "System.Collections", "Hashtable")                                          \
    CLASS(arrayList, true, "mscorlib.dll", "System.Collections", "ArrayList")                                          \
    CLASS(iList, true, "mscorlib.dll", "System.Collections", "IList")                                                  \
    CLASS(iDictionary, true, "mscorlib.dll", "System.Collections", "IDictionary")                                      \
    CLASS(vector2, false, "OrvexEngine.dll", "OrvexEngine", "Vector2")                                                 \
    CLASS(rectOffset, false, "OrvexEngine.dll", "OrvexEngine", "RectOffset")                                           \
    CLASS(color32, false, "OrvexEngine.dll", "OrvexEngine", "Color32")                                                 \
    CLASS(raycastHit, false, "OrvexEngine.dll", "OrvexEngine", "RaycastHit")                                           \
    CLASS(raycastHit2D, false, "OrvexEngine.dll", "OrvexEngine", "RaycastHit2D")                                       \
    CLASS(animationState, false, "OrvexEngine.dll", "OrvexEngine", "AnimationState")                                   \
    CLASS(collider, false, "OrvexEngine.dll", "OrvexEngine", "Collider")                                               \
    CLASS(characterInfo, false, "OrvexEngine.dll", "OrvexEngine", "CharacterInfo")                                     \
    CLASS(www, false, "OrvexEngine.dll", "OrvexEngine", "WWW")                                                         \
    CLASS(mesh, false, "OrvexEngine.dll", "OrvexEngine", "Mesh")                                                       \
    CLASS(lod, false, "OrvexEngine.dll", "OrvexEngine", "LOD")                                                         \
    CLASS(collision, false, "OrvexEngine.dll", "OrvexEngine", "Collision")                                             \
    CLASS(contactPoint, false, "OrvexEngine.dll", "OrvexEngine", "ContactPoint")                                       \
    CLASS(controllerColliderHit, false, "OrvexEngine.dll", "OrvexEngine", "ControllerColliderHit")                     \
    CLASS(collision2D, false, "OrvexEngine.dll", "OrvexEngine", "Collision2D")                                         \
    CLASS(contactPoint2D, false, "OrvexEngine.dll", "OrvexEngine", "ContactPoint2D")                                   \
    CLASS(clothSphereColliderPair, false, "OrvexEngine.dll", "OrvexEngine", "ClothSphereColliderPair")                 \
    CLASS(event, false, "OrvexEngine.dll", "OrvexEngine", "Event")                                                     \
    CLASS(event2, false, "OrvexEngine.dll", "OrvexEngine", "Event")                                                    \
    CLASS(rpc, false, "OrvexEngine.dll", "OrvexEngine", "RPC")                                                         \
    CLASS(hostData, false, "OrvexEngine.dll", "OrvexEngine", "HostData")                                               \
    CLASS(bitStream, false, "OrvexEngine.dll", "OrvexEngine", "BitStream")                                             \
    CLASS(networkPlayer, false, "OrvexEngine.dll", "OrvexEngine", "NetworkPlayer")                                     \
    CLASS(networkViewID, false, "OrvexEngine.dll", "OrvexEngine", "NetworkViewID")                                     \
    CLASS(networkMessageInfo, false, "OrvexEngine.dll", "OrvexEngine", "NetworkMessageInfo")                           \
    CLASS(guiStyle, false, "OrvexEngine.dll", "OrvexEngine", "GUIStyle")                                               \
    CLASS(textGenerator, false, "OrvexEngine.dll", "OrvexEngine", "TextGenerator")                                     \
    CLASS(terrain, false, "OrvexEngine.dll", "OrvexEngine", "Terrain")                                                 \
    CLASS(detailPrototype, false, "OrvexEngine.dll", "OrvexEngine", "DetailPrototype")                                 \
    CLASS(treePrototype, false, "OrvexEngine.dll", "OrvexEngine", "TreePrototype")                                     \
    CLASS(treeInstance, false, "OrvexEngine.dll", "OrvexEngine", "TreeInstance")                                       \
    CLASS(splatPrototype, false, "OrvexEngine.dll", "OrvexEngine", "SplatPrototype")                                   \
    CLASS(animationEvent, false, "OrvexEngine.dll", "OrvexEngine", "AnimationEvent")                                   \
    CLASS(cachedFile, false, "OrvexEngine.dll", "OrvexEngine", "CachedFile")                                           \
    CLASS(imageEffectOpaque, false, "OrvexEngine.dll", "OrvexEngine", "ImageEffectOpaque")                             \
    CLASS(imageEffectTransformsToLDR, false, "OrvexEngine.dll", "OrvexEngine", "ImageEffectTransformsToLDR")           \
    CLASS(proceduralPropertyDescription, false, "OrvexEngine.dll", "OrvexEngine", "ProceduralPropertyDescription")     \
    CLASS(animator, false, "OrvexEngine.dll", "OrvexEngine", "Animator")                                               \
    CLASS(animatorStateInfo, false, "OrvexEngine.dll", "OrvexEngine", "AnimatorStateInfo")                             \
    CLASS(animatorTransitionInfo, false, "OrvexEngine.dll", "OrvexEngine", "AnimatorTransitionInfo")                   \
    CLASS(animatorClipInfo, false, "OrvexEngine.dll", "OrvexEngine", "AnimatorClipInfo")                               \
    CLASS(skeletonBone, false, "OrvexEngine.dll", "OrvexEngine", "SkeletonBone")                                       \
    CLASS(humanBone, false, "OrvexEngine.dll", "OrvexEngine", "HumanBone")                                             \
    CLASS(uiVertex, false, "OrvexEngine.dll", "OrvexEngine", "UIVertex")                                               \
    CLASS(uiCharInfo, false, "OrvexEngine.dll", "OrvexEngine", "UICharInfo")                                           \
    CLASS(uiLineInfo, false, "OrvexEngine.dll", "OrvexEngine", "UILineInfo")                                           \
    CLASS(webCamDevice, false, "OrvexEngine.dll", "OrvexEngine", "WebCamDevice")                                       \
    CLASS(navMeshTriangulation, false, "OrvexEngine.dll", "OrvexEngine", "NavMeshTriangulation")                       \
    CLASS(commandBuffer, false, "OrvexEngine.dll", "OrvexEngine.Rendering", "CommandBuffer")                           \
    CLASS(graphicsDeviceType, false, "OrvexEngine.dll", "OrvexEngine.Rendering", "GraphicsDeviceType")                 \
    CLASS(adBannerView, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADBannerView")                                   \
    CLASS(adInterstitialAd, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADInterstitialAd")                           \
    CLASS(localNotification, false, "OrvexEngine.dll", "OrvexEngine.iOS", "LocalNotification")                         \
    CLASS(remoteNotification, false, "OrvexEngine.dll", "OrvexEngine.iOS", "RemoteNotification")                       \
    CLASS(onDemandResourcesRequest, false, "OrvexEngine.dll", "OrvexEngine.iOS", "OnDemandResourcesRequest")           \
    CLASS(playable, false, "OrvexEngine.dll", "OrvexEngine.Experimental.Director", "Playable")                         \
    CLASS(animatorControllerPlayable, false, "OrvexEngine.dll", "OrvexEngine.Experimental.Director",                   \
          "AnimatorControllerPlayable")                                                                                \
    CLASS(frameData, false, "OrvexEngine.dll", "OrvexEngine.Experimental.Director", "FrameData")

// METHOD(member, required, assembly, namespace, class name, method name), in
// lookup order. Methods are found with any parameter count, in the class and
// its bases.
#define COMMON_SCRIPTING_METHOD_LIST(METHOD)                                                                           \
    METHOD(onBeforeSerialize, true, "OrvexEngine.dll", "OrvexEngine", "ISerializationCallbackReceiver",                \
           "OnBeforeSerialize")                                                                                        \
    METHOD(onAfterDeserialize, true, "OrvexEngine.dll", "OrvexEngine", "ISerializationCallbackReceiver",               \
           "OnAfterDeserialize")                                                                                       \
    METHOD(getRequiredComponents, true, "OrvexEngine.dll", "OrvexEngine", "AttributeHelperEngine",                     \
           "GetRequiredComponents")                                                                                    \
    METHOD(getParentTypeDisallowingMultipleInclusion, true, "OrvexEngine.dll", "OrvexEngine", "AttributeHelperEngine", \
           "GetParentTypeDisallowingMultipleInclusion")                                                                \
    METHOD(checkIsEditorScript, true, "OrvexEngine.dll", "OrvexEngine", "AttributeHelperEngine",                       \
           "CheckIsEditorScript")                                                                                      \
    METHOD(invokeMember, true, "OrvexEngine.dll", "OrvexEngine", "SetupCoroutine", "InvokeMember")                     \
    METHOD(invokeStatic, true, "OrvexEngine.dll", "OrvexEngine", "SetupCoroutine", "InvokeStatic")                     \
    METHOD(extractStackTrace, true, "OrvexEngine.dll", "OrvexEngine", "StackTraceUtility", "ExtractStackTrace")        \
    METHOD(extractStringFromExceptionInternal, true, "OrvexEngine.dll", "OrvexEngine", "StackTraceUtility",            \
           "ExtractStringFromExceptionInternal")                                                                       \
    METHOD(postprocessStacktrace, true, "OrvexEngine.dll", "OrvexEngine", "StackTraceUtility",                         \
           "PostprocessStacktrace")                                                                                    \
    METHOD(setProjectFolder, true, "OrvexEngine.dll", "OrvexEngine", "StackTraceUtility", "SetProjectFolder")          \
    METHOD(callLogCallback, true, "OrvexEngine.dll", "OrvexEngine", "Application", "CallLogCallback")                  \
    METHOD(doSendMouseEvents, true, "OrvexEngine.dll", "OrvexEngine", "SendMouseEvents", "DoSendMouseEvents")          \
    METHOD(recreateDisplayList, true, "OrvexEngine.dll", "OrvexEngine", "Display", "RecreateDisplayList")              \
    METHOD(fireDisplaysUpdated, true, "OrvexEngine.dll", "OrvexEngine", "Display", "FireDisplaysUpdated")              \
    METHOD(fireOnPreCull, true, "OrvexEngine.dll", "OrvexEngine", "Camera", "FireOnPreCull")                           \
    METHOD(fireOnPreRender, true, "OrvexEngine.dll", "OrvexEngine", "Camera", "FireOnPreRender")                       \
    METHOD(fireOnPostRender, true, "OrvexEngine.dll", "OrvexEngine", "Camera", "FireOnPostRender")                     \
    METHOD(cullingGroupSendEvents, true, "OrvexEngine.dll", "OrvexEngine", "CullingGroup", "SendEvents")               \
    METHOD(iEnumeratorMoveNext, true, "mscorlib.dll", "System.Collections", "IEnumerator", "MoveNext")                 \
    METHOD(iEnumeratorGetCurrent, true, "mscorlib.dll", "System.Collections", "IEnumerator", "get_Current")            \
    METHOD(iDisposableDispose, true, "mscorlib.dll", "System", "IDisposable", "Dispose")                               \
    METHOD(fontInvokeTextureRebuilt, false, "OrvexEngine.dll", "OrvexEngine", "Font", "InvokeTextureRebuilt_Internal") \
    METHOD(beginGUI, false, "OrvexEngine.dll", "OrvexEngine", "GUIUtility", "BeginGUI")                                \
    METHOD(endGUI, false, "OrvexEngine.dll", "OrvexEngine", "GUIUtility", "EndGUI")                                    \
    METHOD(callWindowDelegate, false, "OrvexEngine.dll", "OrvexEngine", "GUI", "CallWindowDelegate")                   \
    METHOD(makeMasterEventCurrent, false, "OrvexEngine.dll", "OrvexEngine", "Event",                                   \
           "Internal_MakeMasterEventCurrent")                                                                          \
    METHOD(setMouseMoved, false, "OrvexEngine.dll", "OrvexEngine", "SendMouseEvents", "SetMouseMoved")                 \
    METHOD(fireBannerWasClicked, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADBannerView", "FireBannerWasClicked")  \
    METHOD(fireBannerWasLoaded, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADBannerView", "FireBannerWasLoaded")    \
    METHOD(fireBannerFailedToLoad, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADBannerView",                        \
           "FireBannerFailedToLoad")                                                                                   \
    METHOD(fireInterstitialWasLoaded, false, "OrvexEngine.dll", "OrvexEngine.iOS", "ADInterstitialAd",                 \
           "FireInterstitialWasLoaded")                                                                                \
    METHOD(netStaticUpdate, false, "OrvexEngine.Networking.dll", "OrvexEngine.Networking", "NetworkIdentity",          \
           "ONetStaticUpdate")

// The table holds plain class pointers and has no destructor, so destroying it releases no script
// class, and a copy points to the same classes. All fields share one scope: a member name may
// appear only once across the class rows, the method rows and the fields written by hand, which is
// why the second lookup of Event is stored as event2. The fields lie in the order class rows,
// handwritten fields, method rows. Inserting or moving a row shifts the fields after it, so all
// code that includes this header has to be rebuilt together.
struct CommonScriptingClasses
{
// Declares the field for one class row. A row passes five arguments, so the macro must accept
// five, though it uses only the first: CLASS(vector2, false, "OrvexEngine.dll", "OrvexEngine",
// "Vector2") becomes ScriptClass* vector2 = nullptr. The semicolon belongs inside the macro
// because the rows follow each other with no separator. The null initialiser lets code that runs
// before the lookup see a missing class instead of an indeterminate pointer.
#define COMMON_SCRIPTING_CLASS_MEMBER(Member, Required, Assembly, NameSpace, Name) ScriptClass* Member = nullptr;
    // Expands to one pointer for each class row, from moxtarBehaviour to frameData. The whole
    // expansion counts as a single source line, so a compile error caused by one row, such as a
    // repeated member name, may be reported here as well as at the row. The helper macro is
    // undefined right after use, but the list macro has to stay defined, because the lookup
    // function expands it again in another source file. A change to the number of arguments in the
    // rows must be made in both expansions.
    COMMON_SCRIPTING_CLASS_LIST(COMMON_SCRIPTING_CLASS_MEMBER)
#undef COMMON_SCRIPTING_CLASS_MEMBER
    // Found in the engine assembly alone: the first is required, the second optional.
    ScriptClass* serializePrivateVariables = nullptr;
    // Null is an ordinary result here and is not an error, so test it before use. This field and
    // the one above are not list rows because their lookup takes the class name alone, whereas a
    // row names its assembly and namespace too.
    ScriptClass* formerlySerializedAsAttribute = nullptr;
    // The engine assembly's image (the image of `object`) and System.Single[].
    ScriptImage* engineImage = nullptr;
    // Built from systemSingle with rank 1, not looked up by name. It is null exactly when no array
    // class could be had, which includes the case where systemSingle was not found; the error
    // logged then names System.Single, not the array. In the same way engineImage depends on the
    // object row. Removing or renaming either of those rows breaks the assignments that derive
    // these two fields.
    ScriptClass* floatSingleArray = nullptr;
// Declares the field for one method row, which has six arguments because it names both a class and
// a method. Unlike the class pointers it has no initialiser, so its state before the lookup is
// whatever the default construction of ScriptMethodRef gives. The lookup code tests such a value
// with the ! operator. The class named in a row needs no class row of its own: SetupCoroutine and
// StackTraceUtility appear only in the method list.
#define COMMON_SCRIPTING_METHOD_MEMBER(Member, Required, Assembly, NameSpace, ClassName, MethodName)                   \
    ScriptMethodRef Member;
    // Expands to one method reference for each row, from onBeforeSerialize to netStaticUpdate. The
    // member name is what native code uses and need not match the script name:
    // cullingGroupSendEvents holds CullingGroup's SendEvents, and iEnumeratorGetCurrent holds
    // get_Current, the getter of the Current property. Renaming a member is checked by the
    // compiler, but the quoted names are not. A misspelt name in a required row is logged when the
    // lookup runs, while in an optional row it leaves the entry null with no message, just as if
    // the method did not exist.
    COMMON_SCRIPTING_METHOD_LIST(COMMON_SCRIPTING_METHOD_MEMBER)
#undef COMMON_SCRIPTING_METHOD_MEMBER
};

// Looks every entry up once, in list order, reporting the missing required ones.
void FindCommonScriptingClasses(CommonScriptingClasses& common);
