#pragma once

#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <map>
#include <string>

class Shader;

// The global map of the shaders that code asks for by name. Old shader names
// find the shaders that replaced them through a fixed rename table.
class ScriptMapper : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(ScriptMapper)

    explicit ScriptMapper(MemoryLabel label) : GlobalGameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    // Of the shaders stored under the name (or else under its replacement
    // name), the last one that resolves; a hidden built-in one never replaces
    // an earlier one. Null when none resolves.
    Shader* FindShader(const std::string& name) const;
    // The replacement of an old shader name, or null.
    static const std::string* GetRenamedShaderName(const std::string& name);

    // For building main data files. A shader already stored keeps its first name.
    void AddShader(PPtr<Shader> shader, const std::string& name);
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // The stored map from shader to name; the name index is rebuilt from it.
    struct NameToObjectMap
    {
        std::map<PPtr<Shader>, std::string, PPtrInstanceIDLess> m_ObjectToName;

        static const char* GetTypeString() { return "NameToObjectMap"; }
        template<class TransferFunction>
        void Serialize(TransferFunction& transfer)
        {
            transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        }
    };

    Shader* FindStoredShader(const std::string& name) const;
    void RebuildNameIndex();

    NameToObjectMap m_Shaders;
    // Byte-wise name order; equal names in reference order.
    std::multimap<std::string, PPtr<Shader>> m_NameIndex;
    bool m_PreloadShaders = false;
};

// The manager in its context slot, or null.
inline ScriptMapper* GetScriptMapper()
{
    return static_cast<ScriptMapper*>(GetManagerFromContext(ManagerContext::kScriptMapper));
}
