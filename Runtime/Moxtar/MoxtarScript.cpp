/*
 * Ties a script asset to the class it names and keeps a reference to that class's shared method
 * cache. Loading or Init fills in the three names, awaking looks the class up by them, and
 * SetScriptClass swaps the cache reference. The free functions below create assets for classes and
 * search the scripting manager's list, and they give null when there is no manager.
 */
#include "Runtime/Moxtar/MoxtarScript.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
constexpr int kLastVersionWithAssemblyIdentifier = 1;
} // namespace

void MoxtarScript::CleanupBeforeDelete()
{
    // Gives back the reference taken by SetScriptClass. Clearing the pointer keeps a later release
    // from giving it back twice.
    MoxtarScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
    TextAsset::CleanupBeforeDelete();
}

void MoxtarScript::AwakeAfterLoad(int mode)
{
    TextAsset::AwakeAfterLoad(mode);
    // A threaded load looked the class up on the loading thread already.
    if ((mode & 2) == 0)
        LookUpScriptClass();
}

void MoxtarScript::AwakeOnLoadingThread()
{
    LookUpScriptClass();
}

void MoxtarScript::LookUpScriptClass()
{
    // The lookup goes by name alone, so the names must be in place before this runs. Running it
    // again replaces the cache with one for whatever class the names give now.
    SetScriptClass(FindScriptClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

void MoxtarScript::SetScriptClass(ScriptClass* klass)
{
    // The old cache goes first: when this asset was its last user, the class
    // is built again and its script errors are reported again.
    MoxtarScriptCache::Release(m_ScriptCache);
    m_ScriptCache = MoxtarScriptCache::Acquire(klass, this);
}

void MoxtarScript::Init(std::string_view text, const char* className, const char* nameSpace, const char* assemblyName,
                        bool isEditorScript)
{
    // Only the names are set here; the class is not looked up until the asset awakes or
    // LookUpScriptClass is called.
    SetScript(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128{};
    // Registered last, so that the asset enters the manager's list with its names already set.
    RegisterMoxtarScript(*this);
}

EngineString MoxtarScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

void MoxtarScript::ConvertAssemblyIdentifier()
{
    // The two engine identifiers also replace the namespace. Any other keeps the namespace as read
    // and only has its name wrapped: "CSharp" becomes "Assembly - CSharp.dll".
    if (m_AssemblyName == "Orvex Engine Special")
    {
        m_AssemblyName = "OrvexEngine.dll";
        m_Namespace = "OrvexEngine";
    }
    else if (m_AssemblyName == "Orvex Editor Special")
    {
        m_AssemblyName = "OrvexEditor.dll";
        m_Namespace = "OrvexEditor";
    }
    else
        m_AssemblyName = "Assembly - " + m_AssemblyName + ".dll";
}

template<class TransferFunction>
void MoxtarScript::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_Namespace, "m_Namespace");
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    // Back-ends that cannot tell the stored version drop this step at compile time.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithAssemblyIdentifier); })
    {
        // The old identifier is read straight into m_AssemblyName and then converted in place.
        // Conversion depends on the field having been found, since a name that is already a file
        // name would be wrapped a second time.
        if (transfer.IsStoredVersionAtMost(kLastVersionWithAssemblyIdentifier) &&
            transfer.TransferIfStored(m_AssemblyName, "m_AssemblyIdentifier"))
            ConvertAssemblyIdentifier();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MoxtarScript)

// Images are named by their assembly's file name, so the image name is the
// asset's assembly name as it stands.
MoxtarScript* CreateMoxtarScriptForClass(ScriptClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    auto* script = static_cast<MoxtarScript*>(
        CreateObjectOfClass(MoxtarScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Not there in a program that did not register the script bridge.
    if (script == nullptr)
        return nullptr;
    script->Reset();
    // Only the names of klass are handed over; the awake call below finds the class again through
    // them, so it has to follow Init.
    script->Init("", ScriptClassName(klass), ScriptClassNamespace(klass), ScriptClassImageName(klass), false);
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

void RegisterMoxtarScript(MoxtarScript& script)
{
    if (MoxtarManager* manager = GetMoxtarManager())
        manager->AddScript(script);
}

MoxtarScript* FindMoxtarScriptByClassName(const char* className)
{
    MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return nullptr;
    // The string_view makes this a comparison of characters, not of pointers. It is exact and
    // case-sensitive, and className must not be null.
    return manager->FindScript(
        [&](const MoxtarScript& script) { return std::string_view(script.GetScriptClassName()) == className; });
}

MoxtarScript* FindMoxtarScriptByClass(ScriptClass* klass)
{
    MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return nullptr;
    // Compares the class held in the cache, so an asset that has not been looked up yet is not
    // found for its class.
    return manager->FindScript([&](const MoxtarScript& script) { return script.GetScriptClass() == klass; });
}

ScriptArray* GetRequiredComponentsOfClass(ScriptClass* klass)
{
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return nullptr;
    // The cast gives null both for a null result and for an object that is not an array.
    return dynamic_cast<ScriptArray*>(
        RunScriptMethodWithTypeArgument(manager->GetCommonScriptingClasses().getRequiredComponents, klass));
}
