#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

// A small object class exercising every kind of field: a bool followed by
// padding, primitives of every width, math value types, a string, a plain
// array, a Hash128, a reference and a direct object pointer.
class SampleObject : public EditorExtension
{
public:
    static constexpr int kClassID = 300;
    static constexpr int kBaseClassID = EditorExtension::kClassID;
    static constexpr const char* kClassName = "SampleObject";
    static constexpr bool kIsAbstract = false;

    explicit SampleObject(MemoryLabel label) : EditorExtension(label) {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        EditorExtension::Serialize(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Target, "m_Target", kMetaStrongReference);
        transfer.TransferObjectPointer(m_Owner, "m_Owner", 0x10001);
    }

    bool m_Enabled = false;
    int32_t m_Layer = 0;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    EngineString m_Name;
    dynamic_array<float> m_Weights = dynamic_array<float>(kMemDefault);
    int16_t m_Short = 0;
    int64_t m_Long = 0;
    Hash128 m_Hash;
    PPtr<Object> m_Target;
    Object* m_Owner = nullptr;
};

SampleObject* NewSampleObject();
