#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Hash/Hash128.h"

#include <cstdint>

// A script asset as its file stores it today, written field by field apart
// from the class, so that the class's reader cannot agree with a wrong layout.
struct StoredScript
{
    EngineString m_Name;
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash{};
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript = false;

    static const char* GetTypeString() { return "MoxtarScript"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyName, "m_AssemblyName");
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    }
};
