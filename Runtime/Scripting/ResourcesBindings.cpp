#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Moxtar/ComponentSearch.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The entry's object when its script object is of the class, else the
// component of the class on it when it is a game object.
ScriptObject* ResourceOfType(Object& object, ScriptObject* type, ScriptClass* klass)
{
    ScriptObject* scriptObject = GetOrCreateScriptObject(&object);
    if (scriptObject != nullptr && ScriptClassIsSubclassOf(ScriptObjectClass(scriptObject), klass))
        return scriptObject;
    if (object.GetClassID() != GameObject::kClassID)
        return nullptr;
    return GetComponentOfScriptType(*static_cast<GameObject*>(&object), type);
}

ScriptObject* Resources_Load(ScriptString* path, ScriptObject* type)
{
    ScriptCheckNotNull(type);
    ScriptClass* klass = ScriptClassFromSystemType(type);
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return nullptr;
    // The manager lowers the path's ASCII capitals: resource paths are stored in lower case.
    const ResourceManager::Range range = resources->GetPathRange(ScriptStringRefToUTF8(&path));
    ScriptObject* result = nullptr;
    for (auto entry = range.first; entry != range.second && result == nullptr; ++entry)
    {
        if (entry->second.IsNull())
            continue;
        resources->PreloadDependencies(entry->second.GetInstanceID());
        Object* object = entry->second;
        if (object != nullptr)
            result = ResourceOfType(*object, type, klass);
    }
    // A loaded procedural material's textures are generated before it is handed out.
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->WaitForPendingWork();
    return result;
}
} // namespace

void RegisterResourcesBindings()
{
    RegisterInternalCalls({{"OrvexEngine.Resources::Load", &Resources_Load}});
}

namespace
{
// The text ends at its first zero byte, as the text of a zero-terminated string.
ScriptString* TextAsset_get_text(ScriptObject* self)
{
    return TextAssetText(*ScriptingObjectToNativeOrThrow<TextAsset>(self));
}
} // namespace

void RegisterTextAssetBindings()
{
    RegisterInternalCalls({{"OrvexEngine.TextAsset::get_text", &TextAsset_get_text}});
}
