/*
 * Defines the engine's messages as global identifiers, each with a name, a parameter kind and
 * option flags, and keeps a list of pointers to them. A start-up callback fills the list and a
 * clean-up callback empties it. BuildMessageRegistry reads the list and writes each message's
 * index back through the pointers, so the list must be filled before the registry is built.
 * Senders and handler registration can then use the index held in the identifier instead of
 * looking up the name.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"

#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

namespace
{
// A billboard class that is not part of this build.
constexpr int kBillboardAsset = AbsentClassID(226);

// Messages with kSendToScripts can be taken by a class's generic handler; messages without it need
// a handler registered for that very message.
constexpr int kScripts = MessageIdentifier::kSendToScripts;
// The registry tests only the kSendToScripts part when it builds its bits; it carries
// kDontSendToDisabled along in the options without acting on it.
constexpr int kScriptsIfEnabled = MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled;

// Starts each message with index -1, which RegisterMessageHandler refuses, until
// BuildMessageRegistry assigns the real one.
constexpr MessageIdentifier Message(const char* name, int parameter, int options, const char* scriptParameter = nullptr)
{
    return MessageIdentifier{name, scriptParameter, -1, parameter, options};
}

// Points to the globals below and does not own them.
std::vector<MessageIdentifier*> gDefinedMessages;

void RegisterMessageIdentifiersCallback(void*)
{
    RegisterMessageIdentifiers();
}

void UnregisterMessageIdentifiersCallback(void*)
{
    UnregisterMessageIdentifiers();
}

// Constructed during static initialisation, after gDefinedMessages in this file, to hand over the
// two callbacks.
StartupCleanupRegistration gMessageRegistration(&RegisterMessageIdentifiersCallback,
                                                &UnregisterMessageIdentifiersCallback);
} // namespace

// The parameter is a class ID here. A handler that states another kind is reported when handlers
// are finalized, and its class is not marked as handling the message.
MessageIdentifier kOnTriggerEnter = Message("OnTriggerEnter", ClassID::Collider, kScripts);
MessageIdentifier kOnTriggerExit = Message("OnTriggerExit", ClassID::Collider, kScripts);
MessageIdentifier kOnTriggerStay = Message("OnTriggerStay", ClassID::Collider, kScripts);
// The parameter field also takes kMessageParameter constants, for payloads that are not described
// by a class ID. They are compared in the same way.
MessageIdentifier kOnCollisionEnter = Message("OnCollisionEnter", kMessageParameterCollision, kScripts);
MessageIdentifier kOnCollisionExit = Message("OnCollisionExit", kMessageParameterCollision, kScripts);
MessageIdentifier kOnCollisionStay = Message("OnCollisionStay", kMessageParameterCollision, kScripts);
// The 2D messages have their own names and parameter constants, so a class registers for them
// separately from the 3D ones.
MessageIdentifier kOnCollisionEnter2D = Message("OnCollisionEnter2D", kMessageParameterCollision2D, kScripts);
MessageIdentifier kOnCollisionExit2D = Message("OnCollisionExit2D", kMessageParameterCollision2D, kScripts);
MessageIdentifier kOnCollisionStay2D = Message("OnCollisionStay2D", kMessageParameterCollision2D, kScripts);
MessageIdentifier kOnTriggerEnter2D = Message("OnTriggerEnter2D", ClassID::Collider2D, kScripts);
MessageIdentifier kOnTriggerExit2D = Message("OnTriggerExit2D", ClassID::Collider2D, kScripts);
MessageIdentifier kOnTriggerStay2D = Message("OnTriggerStay2D", ClassID::Collider2D, kScripts);
MessageIdentifier kOnJointBreak = Message("OnJointBreak", kMessageParameterFloat, kScripts);
// With options 0 a generic handler does not make a class count as handling this message, so only
// classes with an own or inherited handler for it are marked.
MessageIdentifier kOnTransformChanged = Message("OnTransformChanged", kMessageParameterInt, 0);
// Parameter 0 means no argument. A handler for such a message must be registered with kind 0 too,
// because any other kind counts as a mismatch.
MessageIdentifier kOnBeforeTransformParentChanged = Message("OnBeforeTransformParentChanged", 0, kScripts);
MessageIdentifier kOnTransformParentChanged = Message("OnTransformParentChanged", 0, kScripts);
MessageIdentifier kOnTransformChildrenChanged = Message("OnTransformChildrenChanged", 0, kScripts);
MessageIdentifier kOnParticleCollision = Message("OnParticleCollision", ClassID::GameObject, kScripts);
MessageIdentifier kOnDidModifyMeshValidity = Message("OnDidModifyMeshValidity", 0, 0);
// Unlike the other mesh messages here, this one has a parameter, of the Mesh class.
MessageIdentifier kOnDidModifyMeshDelete = Message("OnDidModifyMeshDelete", ClassID::Mesh, 0);
MessageIdentifier kOnDidModifyMeshBounds = Message("OnDidModifyMeshBounds", 0, 0);
MessageIdentifier kOnDidModifyMesh = Message("OnDidModifyMesh", 0, 0);
MessageIdentifier kOnLayersChanged = Message("OnLayersChanged", 0, 0);
// Left out of the registry, so it gets no index: its messageID stays -1, HasMessage answers false
// for it and registering a handler reports an error. It is still in the list below, because the
// exclusion is applied when the registry collects the messages.
MessageIdentifier kOnDestroyedComponent = Message("OnDestroyedComponent", 0, MessageIdentifier::kExcludeFromRegistry);
MessageIdentifier kOnDidAddComponent = Message("OnDidAddComponent", ClassID::Component, 0);
MessageIdentifier kOnDidRemoveComponent = Message("OnDidRemoveComponent", ClassID::Component, 0);
MessageIdentifier kOnBecameVisible = Message("OnBecameVisible", 0, kScripts);
MessageIdentifier kOnBecameInvisible = Message("OnBecameInvisible", 0, kScripts);
MessageIdentifier kOnWillRenderObject = Message("OnWillRenderObject", 0, kScriptsIfEnabled);
MessageIdentifier kOnPreCull = Message("OnPreCull", 0, kScriptsIfEnabled);
MessageIdentifier kOnPostRender = Message("OnPostRender", 0, kScriptsIfEnabled);
MessageIdentifier kOnPreRender = Message("OnPreRender", 0, kScriptsIfEnabled);
MessageIdentifier kOnControllerColliderHit =
    Message("OnControllerColliderHit", kMessageParameterScriptObject, kScripts);
MessageIdentifier kOnAnimatorMove = Message("OnAnimatorMove", 0, kScriptsIfEnabled);
// Has a name of its own because one name can have only one parameter kind: OnAnimatorMove goes to
// scripts without an argument, while this one carries data and is closed to generic handlers.
MessageIdentifier kOnAnimatorMoveBuiltin = Message("OnAnimatorMoveBuiltin", kMessageParameterAnimatorMove, 0);
MessageIdentifier kOnAnimatorIK = Message("OnAnimatorIK", kMessageParameterInt, kScriptsIfEnabled);
MessageIdentifier kForceRecreateCollider = Message("ForceRecreateCollider", 0, 0);
// The last argument fills scriptParameterName, while the kind stays int. It is part of the
// conflict check: a second definition of OnServerInitialized without "NetworkPlayer" would be
// reported.
MessageIdentifier kOnServerInitialized =
    Message("OnServerInitialized", kMessageParameterInt, kScripts, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected = Message("OnPlayerConnected", kMessageParameterInt, kScripts, "NetworkPlayer");
MessageIdentifier kOnConnectedToServer = Message("OnConnectedToServer", 0, kScripts);
MessageIdentifier kOnPlayerDisconnected =
    Message("OnPlayerDisconnected", kMessageParameterInt, kScripts, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer =
    Message("OnDisconnectedFromServer", kMessageParameterInt, kScripts, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect =
    Message("OnFailedToConnect", kMessageParameterInt, kScripts, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer =
    Message("OnFailedToConnectToMasterServer", kMessageParameterInt, kScripts, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer =
    Message("OnDisconnectedFromMasterServer", kMessageParameterInt, kScripts, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent =
    Message("OnMasterServerEvent", kMessageParameterInt, kScripts, "MasterServerEvent");
// Has no script parameter name, so that field stays null; the conflict check accepts null only
// against null.
MessageIdentifier kOnLevelWasLoaded = Message("OnLevelWasLoaded", kMessageParameterInt, kScripts);
MessageIdentifier kOnApplicationPause = Message("OnApplicationPause", kMessageParameterBool, kScripts);
MessageIdentifier kOnApplicationFocus = Message("OnApplicationFocus", kMessageParameterBool, kScripts);
MessageIdentifier kOnApplicationQuit = Message("OnApplicationQuit", 0, kScripts);
MessageIdentifier kOnTerrainChanged =
    Message("OnTerrainChanged", kMessageParameterInt, kScripts, "TerrainChangedFlags");
MessageIdentifier kOnDidModifyAnimatorController = Message("OnDidModifyAnimatorController", 0, 0);
MessageIdentifier kOnDidModifyMotion = Message("OnDidModifyMotion", 0, 0);
MessageIdentifier kOnDidDeleteMotion = Message("OnDidDeleteMotion", 0, 0);
// Sets kDontSendToDisabled without kSendToScripts, so generic handlers stay out of it.
MessageIdentifier kOnDidVelocityChange =
    Message("OnDidVelocityChange", kMessageParameterVelocity, MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnDidModifyAvatar = Message("OnDidModifyAvatar", 0, 0);
MessageIdentifier kOnRectTransformRemoved = Message("OnRectTransformRemoved", 0, kScripts);
MessageIdentifier kOnDidModifyAudioMixer = Message("OnDidModifyAudioMixer", 0, 0);
MessageIdentifier kOnChangeAudioMixerFloat = Message("OnChangeAudioMixerFloat", kMessageParameterAudioMixerFloat, 0);
// Mute, solo and both bypass messages share one parameter kind; only the float change above uses
// another.
MessageIdentifier kOnChangeAudioMixerMute = Message("OnChangeAudioMixerMute", kMessageParameterAudioMixerValue, 0);
MessageIdentifier kOnChangeAudioMixerSolo = Message("OnChangeAudioMixerSolo", kMessageParameterAudioMixerValue, 0);
MessageIdentifier kOnChangeAudioMixerBypassGroupEffects =
    Message("OnChangeAudioMixerBypassGroupEffects", kMessageParameterAudioMixerValue, 0);
MessageIdentifier kOnChangeAudioMixerBypassSingleEffect =
    Message("OnChangeAudioMixerBypassSingleEffect", kMessageParameterAudioMixerValue, 0);
MessageIdentifier kOnRectTransformDimensionsChange = Message("OnRectTransformDimensionsChange", 0, kScripts);
MessageIdentifier kOnMovieEvent = Message("OnMovieEvent", kMessageParameterInt, kScripts);
MessageIdentifier kOnCanvasGroupChanged = Message("OnCanvasGroupChanged", 0, kScripts);
MessageIdentifier kOnCanvasHierarchyChanged = Message("OnCanvasHierarchyChanged", 0, kScripts);
// Uses the ID made by AbsentClassID, so a handler that states a kind must state that same value.
MessageIdentifier kOnDidDeleteBillboard = Message("OnDidDeleteBillboard", kBillboardAsset, 0);
// Carries the billboard kind, whereas OnDidModifyMeshBounds has no parameter.
MessageIdentifier kOnDidModifyBillboardBounds = Message("OnDidModifyBillboardBounds", kBillboardAsset, 0);

// Hands out the list itself and not a copy, with non-const pointers, because BuildMessageRegistry
// writes messageID through them.
std::vector<MessageIdentifier*>& GetDefinedMessages()
{
    return gDefinedMessages;
}

// A new message must be added here as well as defined above. Otherwise BuildMessageRegistry never
// sees it, its index stays -1 and its handlers are refused.
void RegisterMessageIdentifiers()
{
    // Assigning replaces the old content, so a second call adds no duplicates. The order here does
    // not affect the indices, which follow the sorted names; it only decides which of two
    // definitions with the same name is met first.
    gDefinedMessages = {
        &kOnTriggerEnter,
        &kOnTriggerExit,
        &kOnTriggerStay,
        &kOnCollisionEnter,
        &kOnCollisionExit,
        &kOnCollisionStay,
        &kOnCollisionEnter2D,
        &kOnCollisionExit2D,
        &kOnCollisionStay2D,
        &kOnTriggerEnter2D,
        &kOnTriggerExit2D,
        &kOnTriggerStay2D,
        &kOnJointBreak,
        &kOnTransformChanged,
        &kOnBeforeTransformParentChanged,
        &kOnTransformParentChanged,
        &kOnTransformChildrenChanged,
        &kOnParticleCollision,
        &kOnDidModifyMeshValidity,
        &kOnDidModifyMeshDelete,
        &kOnDidModifyMeshBounds,
        &kOnDidModifyMesh,
        &kOnLayersChanged,
        &kOnDestroyedComponent,
        &kOnDidAddComponent,
        &kOnDidRemoveComponent,
        &kOnBecameVisible,
        &kOnBecameInvisible,
        &kOnWillRenderObject,
        &kOnPreCull,
        &kOnPostRender,
        &kOnPreRender,
        &kOnControllerColliderHit,
        &kOnAnimatorMove,
        &kOnAnimatorMoveBuiltin,
        &kOnAnimatorIK,
        &kForceRecreateCollider,
        &kOnServerInitialized,
        &kOnPlayerConnected,
        &kOnConnectedToServer,
        &kOnPlayerDisconnected,
        &kOnDisconnectedFromServer,
        &kOnFailedToConnect,
        &kOnFailedToConnectToMasterServer,
        &kOnDisconnectedFromMasterServer,
        &kOnMasterServerEvent,
        &kOnLevelWasLoaded,
        &kOnApplicationPause,
        &kOnApplicationFocus,
        &kOnApplicationQuit,
        &kOnTerrainChanged,
        &kOnDidModifyAnimatorController,
        &kOnDidModifyMotion,
        &kOnDidDeleteMotion,
        &kOnDidVelocityChange,
        &kOnDidModifyAvatar,
        &kOnRectTransformRemoved,
        &kOnDidModifyAudioMixer,
        &kOnChangeAudioMixerFloat,
        &kOnChangeAudioMixerMute,
        &kOnChangeAudioMixerSolo,
        &kOnChangeAudioMixerBypassGroupEffects,
        &kOnChangeAudioMixerBypassSingleEffect,
        &kOnRectTransformDimensionsChange,
        &kOnMovieEvent,
        &kOnCanvasGroupChanged,
        &kOnCanvasHierarchyChanged,
        &kOnDidDeleteBillboard,
        &kOnDidModifyBillboardBounds,
    };
}

// Empties only the list. The identifiers live on with the indices they were given, and a registry
// built after this would contain no messages until the list is filled again.
void UnregisterMessageIdentifiers()
{
    gDefinedMessages.clear();
    // Clearing keeps the vector's capacity, so this asks for the memory to be released as well.
    gDefinedMessages.shrink_to_fit();
}
