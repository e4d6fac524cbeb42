#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"
#include "TestSupport/StandInBehaviour.h"

// Stand-ins for behaviour classes of later layers, so that the rules between
// them can be exercised.
typedef StandInBehaviour<ClassID::Camera> StandInCamera;
typedef StandInBehaviour<ClassID::FlareLayer> StandInFlareLayer;
typedef StandInBehaviour<ClassID::Canvas> StandInCanvas;
typedef StandInBehaviour<ClassID::AudioSource> StandInAudioSource;
typedef StandInBehaviour<ClassID::SpriteRenderer> StandInSpriteRenderer;

// A concrete 3D collider and a 2D rigid body, classes absent from this build,
// so that the rule that keeps the two physics kinds apart can be exercised.
class StandInBoxCollider : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(65);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "BoxCollider";
    static constexpr bool kIsAbstract = false;

    explicit StandInBoxCollider(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
};

class StandInRigidbody2D : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(50);
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "Rigidbody2D";
    static constexpr bool kIsAbstract = false;

    explicit StandInRigidbody2D(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
};

// An asset bundle, which only its own unloading may destroy.
class StandInAssetBundle : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(AssetBundle)

    explicit StandInAssetBundle(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }
};

// The script-backed behaviour as the script runtime would keep it: its
// script's class and its destroy-in-progress flag, which its destroy
// notification sets before running the script's OnDestroy (gScriptOnDestroy).
class StandInScriptBehaviour : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(MoxtarBehaviour)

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
    DECLARE_CLASS_CONSTANTS(MoxtarScript)

    explicit StandInScript(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }

    ScriptingClassPtr m_Class = nullptr;
    int m_Status = 0;
    bool m_IsEditorScript = false;
};

// Installs the stand-ins as the registrars of their classes; for the test program's registerProgram.
void RegisterLifecycleTestClasses();
