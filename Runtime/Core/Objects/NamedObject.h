#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Serialize/SerializeMacros.h"

// The base of every asset class that carries its own name. "m_Name" is the
// first field of every such asset.
class NamedObject : public EditorExtension
{
public:
    DECLARE_CLASS_CONSTANTS(NamedObject)

    explicit NamedObject(MemoryLabel label) : EditorExtension(label) {}

    DECLARE_OBJECT_SERIALIZE()

    const char* GetName() const override { return m_Name.c_str(); }
    // An unchanged text keeps the current storage.
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        EditorExtension::Serialize(transfer);
        EngineString name = m_Name.c_str();
        transfer.Transfer(name, "m_Name", 1);
        // A name read from a file lives under the String label; a common
        // name takes no memory at all. A name that was not stored stays.
        if (TransferFunction::IsReading() && name != m_Name.c_str())
            m_Name.Assign(name.c_str(), kMemString);
    }

private:
    ConstantString m_Name;
};
