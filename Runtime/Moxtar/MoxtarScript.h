#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/TextAsset.h"

#include <cstdint>
#include <string_view>

// The asset that names a script class by assembly, namespace and class name.
// Behaviours and scriptable objects refer to it; it finds the class in the
// loaded script assemblies, holds the class's shared method cache and gives
// the execution order that places its behaviours in the update lists.
class MoxtarScript : public TextAsset
{
public:
    DECLARE_CLASS_CONSTANTS(MoxtarScript)

    explicit MoxtarScript(MemoryLabel label) : TextAsset(label) {}

    DECLARE_OBJECT_SERIALIZE()
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    bool ExcludeFromReferenceTracing() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // Null until the class was looked up, and when no loaded assembly has it.
    ScriptClass* GetScriptClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->m_Class : nullptr; }
    // kScriptTypeNotInitialized until the class was looked up.
    int GetScriptType() const
    {
        return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptType : kScriptTypeNotInitialized;
    }
    MoxtarScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // Releases the cache of the previous class and takes the one of this class.
    void SetScriptClass(ScriptClass* klass);
    // A script asset made at run time: its text and the class it names, with
    // no stored properties; enters it into the scripting manager's list.
    void Init(std::string_view text, const char* className, const char* nameSpace, const char* assemblyName,
              bool isEditorScript);

    // "Namespace.ClassName", or the class name in the global namespace.
    EngineString GetScriptFullClassName() const;
    const EngineString& GetScriptClassName() const override { return m_ClassName; }
    const EngineString& GetNamespace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Finds the class the asset names; also run by a behaviour bound to an
    // asset that is not awake yet.
    void LookUpScriptClass();

private:
    // The assembly name of data written before assemblies were named by file:
    // the stored assembly identifier becomes the file name (and, for the
    // engine's own assemblies, the namespace).
    void ConvertAssemblyIdentifier();

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash{};
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript = false;
    MoxtarScriptCache* m_ScriptCache = nullptr;
};

// A new script asset for a class that has none (a component added from script
// code by type): named after the class, its class looked up and cached. Null
// for no class.
MoxtarScript* CreateMoxtarScriptForClass(ScriptClass* klass);

// The scripting manager's script assets; without a manager there are none.
void RegisterMoxtarScript(MoxtarScript& script);
// The first asset whose class name (namespace not considered) is the name.
MoxtarScript* FindMoxtarScriptByClassName(const char* className);
MoxtarScript* FindMoxtarScriptByClass(ScriptClass* klass);

// The component types the class requires, as script code lists them: an
// array of type objects, or null.
ScriptArray* GetRequiredComponentsOfClass(ScriptClass* klass);
