#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "TestSupport/SceneTestSupport.h"

// A component with a value and two references, for copies and reference walks.
class ReferenceComponent : public Component
{
public:
    static constexpr int kClassID = 270;
    static constexpr int kBaseClassID = Component::kClassID;
    static constexpr const char* kClassName = "ReferenceComponent";
    static constexpr bool kIsAbstract = false;

    explicit ReferenceComponent(MemoryLabel label) : Component(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Component::Serialize(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Other, "m_Other");
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;
};

// A class derived from the script-backed behaviour class (114, which has no
// factory in this build), so that copies take the script-behaviour path.
class ScriptBehaviourStandIn : public ReferenceComponent
{
public:
    static constexpr int kClassID = 274;
    static constexpr int kBaseClassID = 114;
    static constexpr const char* kClassName = "ScriptBehaviourStandIn";

    explicit ScriptBehaviourStandIn(MemoryLabel label) : ReferenceComponent(label) {}
    int GetClassID() const override { return kClassID; }
};

// A named asset with a value and a reference to another asset.
class TestAsset : public NamedObject
{
public:
    static constexpr int kClassID = 273;
    static constexpr int kBaseClassID = NamedObject::kClassID;
    static constexpr const char* kClassName = "TestAsset";
    static constexpr bool kIsAbstract = false;

    explicit TestAsset(MemoryLabel label) : NamedObject(label) {}
    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        NamedObject::Serialize(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Reference, "m_Reference");
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Reference;
};

// The scene model plus the classes above, once per test program.
void EnsureCloningTestModel();

// A new asset created from code, named.
TestAsset* NewTestAsset(const char* name);
