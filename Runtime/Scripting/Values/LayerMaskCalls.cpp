// Layer names and numbers for the script layer mask, from the tag manager.

#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// The index is compared unsigned, so negative layers are out of bounds too
// (the tag manager reports them).
ScriptString* LayerMask_LayerToName(int32_t layer)
{
    const EngineString& name = GetTagManager()->LayerToName(static_cast<unsigned>(layer));
    return ScriptStringNewLength(name.c_str(), static_cast<int>(name.size()));
}

int32_t LayerMask_NameToLayer(ScriptString* name)
{
    return GetTagManager()->NameToLayer(EngineString(ScriptStringToUTF8(name).c_str()));
}
} // namespace

void RegisterLayerMaskCalls()
{
    RegisterInternalCall("OrvexEngine.LayerMask::LayerToName", reinterpret_cast<const void*>(&LayerMask_LayerToName));
    RegisterInternalCall("OrvexEngine.LayerMask::NameToLayer", reinterpret_cast<const void*>(&LayerMask_NameToLayer));
}
