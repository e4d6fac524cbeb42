#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Argument kinds of a message: 0 none, 1..320 an engine object of that class
// (or a derived one), and the native kinds below.
enum MessageParameterKind
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterScriptObject = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocity = 100005,
    kMessageParameterAnimatorMove = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerValue = 100009,
};

// A named engine message. Records are static plain data; the message
// registry gives every record it keeps a dense index at start-up.
struct MessageIdentifier
{
    enum Options
    {
        kSendToScripts = 1,
        // Defined but left out of the registry: no index, no handler.
        kExcludeFromRegistry = 2,
        kDontSendToDisabled = 4,
    };

    const char* messageName;
    // Script-side type of an integer argument ("NetworkPlayer", ...), or null.
    const char* scriptParameterName;
    // The registry index; -1 until the registry is built, and for left-out messages.
    int messageID;
    int parameterClassID;
    int options;
};

// The message data a sender hands to handlers: the argument kind, then an
// object pointer, integer, boolean or float in the first 8-byte word.
struct MessageData
{
    int parameterKind = kMessageParameterNone;
    uint64_t data = 0;
    uint64_t extra = 0;

    template<class T>
    void SetData(T value, int kind)
    {
        static_assert(sizeof(T) <= sizeof(data));
        parameterKind = kind;
        data = 0;
        memcpy(&data, &value, sizeof(T));
    }

    template<class T>
    T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(data));
        T value;
        memcpy(&value, &data, sizeof(T));
        return value;
    }
};

// The messages of the engine, in definition order.
extern MessageIdentifier kOnTriggerEnter, kOnTriggerExit, kOnTriggerStay, kOnCollisionEnter, kOnCollisionExit,
    kOnCollisionStay, kOnCollisionEnter2D, kOnCollisionExit2D, kOnCollisionStay2D, kOnTriggerEnter2D, kOnTriggerExit2D,
    kOnTriggerStay2D, kOnJointBreak, kOnTransformChanged, kOnBeforeTransformParentChanged, kOnTransformParentChanged,
    kOnTransformChildrenChanged, kOnParticleCollision, kOnDidModifyMeshValidity, kOnDidModifyMeshDelete,
    kOnDidModifyMeshBounds, kOnDidModifyMesh, kOnLayersChanged, kOnDestroyedComponent, kOnDidAddComponent,
    kOnDidRemoveComponent, kOnBecameVisible, kOnBecameInvisible, kOnWillRenderObject, kOnPreCull, kOnPostRender,
    kOnPreRender, kOnControllerColliderHit, kOnAnimatorMove, kOnAnimatorMoveBuiltin, kOnAnimatorIK,
    kForceRecreateCollider, kOnServerInitialized, kOnPlayerConnected, kOnConnectedToServer, kOnPlayerDisconnected,
    kOnDisconnectedFromServer, kOnFailedToConnect, kOnFailedToConnectToMasterServer, kOnDisconnectedFromMasterServer,
    kOnMasterServerEvent, kOnLevelWasLoaded, kOnApplicationPause, kOnApplicationFocus, kOnApplicationQuit,
    kOnTerrainChanged, kOnDidModifyAnimatorController, kOnDidModifyMotion, kOnDidDeleteMotion, kOnDidVelocityChange,
    kOnDidModifyAvatar, kOnRectTransformRemoved, kOnDidModifyAudioMixer, kOnChangeAudioMixerFloat,
    kOnChangeAudioMixerMute, kOnChangeAudioMixerSolo, kOnChangeAudioMixerBypassGroupEffects,
    kOnChangeAudioMixerBypassSingleEffect, kOnRectTransformDimensionsChange, kOnMovieEvent, kOnCanvasGroupChanged,
    kOnCanvasHierarchyChanged, kOnDidDeleteBillboard, kOnDidModifyBillboardBounds;

// The list of defined messages: built by the start-up pass (all engine
// messages in definition order), emptied at clean-up.
std::vector<MessageIdentifier*>& GetDefinedMessages();
void RegisterMessageIdentifiers();
void UnregisterMessageIdentifiers();
