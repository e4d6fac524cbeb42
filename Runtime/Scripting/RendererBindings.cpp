/*
 * Exposes renderer sorting, GUI layer hit tests and sorting layer lookups to scripts. Renderer and
 * GUILayer calls resolve a script object first and raise when it is null or destroyed, while the
 * sorting layer lookup is static and asks the global tag manager. Each of the three script classes
 * has its own registrar.
 */
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The cast is to the base Renderer, so these bindings serve script objects of any renderer type
// derived from it.
Renderer& RendererOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Renderer>(self);
}

int32_t Renderer_get_sortingLayerID(ScriptObject* self)
{
    return RendererOf(self).GetSortingLayerID();
}

int32_t Renderer_get_sortingOrder(ScriptObject* self)
{
    return RendererOf(self).GetSortingOrder();
}

// Cut to 16 bits by the renderer, which recomputes its sort key on a change.
void Renderer_set_sortingOrder(ScriptObject* self, int32_t order)
{
    RendererOf(self).SetSortingOrder(order);
}

// The element's script object; a null or destroyed layer raises.
ScriptObject* GUILayer_INTERNAL_CALL_HitTest(ScriptObject* self, const Vector3f* screenPosition)
{
    OverlayElement* element = ScriptingObjectToNativeOrThrow<GUILayer>(self)->HitTest(*screenPosition);
    // No element under the position is an ordinary result and comes back as null, without asking
    // for a script object.
    return element != nullptr ? GetOrCreateScriptObject(element) : nullptr;
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // Script integers are signed and the tag manager's IDs unsigned, so the cast keeps the 32
    // bits: -1 is looked up as 4294967295. Without a tag manager the value is 0.
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(unsigned(id)) : 0;
}
} // namespace

void RegisterRendererBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Renderer::get_sortingLayerID", &Renderer_get_sortingLayerID},
        {"OrvexEngine.Renderer::get_sortingOrder", &Renderer_get_sortingOrder},
        {"OrvexEngine.Renderer::set_sortingOrder", &Renderer_set_sortingOrder},
    });
}

void RegisterGUILayerBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.GUILayer::INTERNAL_CALL_HitTest", &GUILayer_INTERNAL_CALL_HitTest},
    });
}

void RegisterSortingLayerBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.SortingLayer::GetLayerValueFromID", &SortingLayer_GetLayerValueFromID},
    });
}
