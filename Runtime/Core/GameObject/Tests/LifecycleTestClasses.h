#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Moxtar/ScriptingBridgeTypes.h"

// Stand-ins with factories for behaviour classes of later layers, under their
// class-table IDs and names, so that the rules between them can be exercised.
template<int ClassID, int BaseClassID, const char* const& Name>
class StandInBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = ClassID;
    static constexpr int kBaseClassID = BaseClassID;
    static constexpr const char* kClassName = Name;
    static constexpr bool kIsAbstract = false;

    explicit StandInBehaviour(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

inline constexpr const char* kCameraName = "Camera";
inline constexpr const char* kFlareLayerName = "FlareLayer";
inline constexpr const char* kCanvasName = "Canvas";
inline constexpr const char* kAudioSourceName = "AudioSource";
inline constexpr const char* kSpriteRendererName = "SpriteRenderer";

typedef StandInBehaviour<20, 8, kCameraName> StandInCamera;
typedef StandInBehaviour<124, 8, kFlareLayerName> StandInFlareLayer;
typedef StandInBehaviour<223, 8, kCanvasName> StandInCanvas;
typedef StandInBehaviour<82, 180, kAudioSourceName> StandInAudioSource;
typedef StandInBehaviour<212, 25, kSpriteRendererName> StandInSpriteRenderer;

// The script-backed behaviour as the script runtime would keep it: its
// script's class and its destroy-in-progress flag, which its destroy
// notification sets before running the script's OnDestroy (gScriptOnDestroy).
class StandInScriptBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 114;
    static constexpr int kBaseClassID = 8;
    static constexpr const char* kClassName = "MoxtarBehaviour";
    static constexpr bool kIsAbstract = false;

    explicit StandInScriptBehaviour(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void WillDestroyGameObject() override;

    ScriptingClassPtr m_ScriptClass = nullptr;
    bool m_BeingDestroyed = false;
};

inline void (*gScriptOnDestroy)(StandInScriptBehaviour& behaviour) = nullptr;

// A script asset: the class it defines, its status code and editor flag.
class StandInScript : public NamedObject
{
public:
    static constexpr int kClassID = 115;
    static constexpr int kBaseClassID = 49;
    static constexpr const char* kClassName = "MoxtarScript";
    static constexpr bool kIsAbstract = false;

    explicit StandInScript(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }

    ScriptingClassPtr m_Class = nullptr;
    int m_Status = 0;
    bool m_IsEditorScript = false;
};
