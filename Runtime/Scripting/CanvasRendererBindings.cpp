/*
 * Lets scripts drive a native canvas renderer and convert UI geometry between two layouts: one
 * list of whole vertices, or separate lists for each attribute. The renderer natives resolve self
 * and forward a single call. The stream natives touch no renderer; they read script lists through
 * untyped views, check their arguments, and write script lists back. Splitting gives one entry per
 * vertex in each attribute list, and creating a stream goes the other way, picking attributes by
 * index. Both directions depend on the element types matching the script side byte for byte.
 */
#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cstdarg>
#include <initializer_list>

namespace
{
// Self is required by every renderer native. The dereference is untested because the conversion is
// expected to raise for an object without a native renderer.
UI::CanvasRenderer& CanvasRendererOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<UI::CanvasRenderer>(self);
}

// The colour comes in by address, while GetColor below returns it by value; each form must agree
// with its script declaration.
void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptObject* self, const ColorRGBAf* color)
{
    CanvasRendererOf(self).SetColor(*color);
}

ColorRGBAf CanvasRenderer_GetColor(ScriptObject* self)
{
    return CanvasRendererOf(self).GetColor();
}

void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(ScriptObject* self, const Rectf* rect)
{
    CanvasRendererOf(self).EnableRectClipping(*rect);
}

void CanvasRenderer_DisableRectClipping(ScriptObject* self)
{
    CanvasRendererOf(self).DisableRectClipping();
}

void CanvasRenderer_set_hasPopInstruction(ScriptObject* self, bool value)
{
    CanvasRendererOf(self).SetHasPopInstruction(value);
}

int32_t CanvasRenderer_get_materialCount(ScriptObject* self)
{
    return CanvasRendererOf(self).GetMaterialCount();
}

// Counts and indices in the material natives are passed on as given, so their valid range is
// decided by the renderer and not here.
void CanvasRenderer_set_materialCount(ScriptObject* self, int32_t count)
{
    CanvasRendererOf(self).SetMaterialCount(count);
}

// The material may be absent: its cached pointer goes on even when it is null, whereas a missing
// renderer raises. The pop material, texture and mesh natives follow the same rule.
void CanvasRenderer_SetMaterial(ScriptObject* self, ScriptObject* material, int32_t index)
{
    CanvasRendererOf(self).SetMaterial(static_cast<Material*>(ScriptObjectCachedPtr(material)), index);
}

void CanvasRenderer_set_popMaterialCount(ScriptObject* self, int32_t count)
{
    CanvasRendererOf(self).SetPopMaterialCount(count);
}

void CanvasRenderer_SetPopMaterial(ScriptObject* self, ScriptObject* material, int32_t index)
{
    CanvasRendererOf(self).SetPopMaterial(static_cast<Material*>(ScriptObjectCachedPtr(material)), index);
}

void CanvasRenderer_SetTexture(ScriptObject* self, ScriptObject* texture)
{
    CanvasRendererOf(self).SetTexture(static_cast<Texture*>(ScriptObjectCachedPtr(texture)));
}

void CanvasRenderer_SetMesh(ScriptObject* self, ScriptObject* mesh)
{
    CanvasRendererOf(self).SetMesh(static_cast<Mesh*>(ScriptObjectCachedPtr(mesh)));
}

void CanvasRenderer_Clear(ScriptObject* self)
{
    CanvasRendererOf(self).Clear();
}

bool CanvasRenderer_get_cull(ScriptObject* self)
{
    return CanvasRendererOf(self).GetCull();
}

void CanvasRenderer_set_cull(ScriptObject* self, bool cull)
{
    CanvasRendererOf(self).SetCull(cull);
}

int32_t CanvasRenderer_get_absoluteDepth(ScriptObject* self)
{
    return CanvasRendererOf(self).GetAbsoluteDepth();
}

bool CanvasRenderer_get_hasMoved(ScriptObject* self)
{
    return CanvasRendererOf(self).HasMoved();
}

// Declared apart from its definition because GCC does not accept a trailing attribute on a
// definition. The attribute makes the compiler check the arguments from the third parameter on
// against the format in the second.
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The function promises not to return, so RaiseScriptExceptionV must leave by raising. InputList
// and the index check below count on this and have no code for carrying on after a failure.
void RaiseSystemException(const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseScriptExceptionV("System", className, format, arguments);
}

// The stream calls read lists the caller passes; a missing one is refused
// rather than read.
template<class T>
ScriptListView InputList(ScriptObject* list, const char* name)
{
    // The name goes into the message: a null list named "uv0s" is reported as "The uv0s list
    // cannot be null".
    if (list == nullptr)
        RaiseSystemException("ArgumentNullException", "The %s list cannot be null", name);
    // The view knows its items only as raw memory, so T must be the list's real element type. The
    // size passed here and the cast in Element have to agree.
    return ScriptListItems(list, sizeof(T));
}

// Has no bounds check of its own. Callers keep the index below view.count, either through a loop
// bound or through the limit test in CreateUIVertexStreamInternal.
template<class T>
const T& Element(const ScriptListView& view, uint32_t index)
{
    return static_cast<const T*>(view.items)[index];
}

// The output lists are checked before anything is written.
void CheckResultLists(std::initializer_list<ScriptObject*> lists)
{
    for (ScriptObject* list : lists)
    {
        // Raises at the first null, before the caller has resized or filled a list.
        if (list == nullptr)
            RaiseArgumentException("The results list cannot be null");
    }
}

// Makes the list exactly as long as the vertex list, then writes the attribute that read picks
// from each vertex straight into the list's storage. The vertex view was taken before this resize,
// so the vertex list must not also be an output.
template<class T, class Read>
void FillAttributeList(ScriptObject* list, const ScriptListView& vertices, Read read)
{
    auto* values = static_cast<T*>(ResizeScriptValueList(list, sizeof(T), int(vertices.count)));
    // A null from the resize ends the loop before the first write, so nothing is stored through
    // it.
    for (uint32_t i = 0; values != nullptr && i < vertices.count; ++i)
        values[i] = read(Element<UIVertex>(vertices, i));
}

// Entry i of each output comes from vertex i. With 4 vertices, all six lists end up with 4
// entries, whatever they held before.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptObject* vertices, ScriptObject* positions, ScriptObject* colors,
                                                 ScriptObject* uv0s, ScriptObject* uv1s, ScriptObject* normals,
                                                 ScriptObject* tangents)
{
    const ScriptListView source = InputList<UIVertex>(vertices, "vertices");
    // All six are checked before the first is resized, so a null tangents list leaves positions
    // and the others untouched.
    CheckResultLists({positions, colors, uv0s, uv1s, normals, tangents});
    FillAttributeList<Vector3f>(positions, source, [](const UIVertex& v) { return v.position; });
    FillAttributeList<ColorRGBA32>(colors, source, [](const UIVertex& v) { return v.color; });
    FillAttributeList<Vector2f>(uv0s, source, [](const UIVertex& v) { return v.uv0; });
    FillAttributeList<Vector2f>(uv1s, source, [](const UIVertex& v) { return v.uv1; });
    FillAttributeList<Vector3f>(normals, source, [](const UIVertex& v) { return v.normal; });
    FillAttributeList<Vector4f>(tangents, source, [](const UIVertex& v) { return v.tangent; });
}

// Writes the identity order: 3 vertices give the indices 0, 1, 2. Used with the lists from the
// split above, these make CreateUIVertexStreamInternal rebuild the same vertices in the same
// order.
void CanvasRenderer_SplitIndiciesStreamsInternal(ScriptObject* vertices, ScriptObject* indices)
{
    const ScriptListView source = InputList<UIVertex>(vertices, "vertices");
    auto* values = static_cast<int32_t*>(ResizeScriptValueList(indices, sizeof(int32_t), int(source.count)));
    for (uint32_t i = 0; values != nullptr && i < source.count; ++i)
        values[i] = int32_t(i);
}

// Every index must name an element of all six attribute lists.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptObject* vertices, ScriptObject* positions, ScriptObject* colors,
                                                 ScriptObject* uv0s, ScriptObject* uv1s, ScriptObject* normals,
                                                 ScriptObject* tangents, ScriptObject* indices)
{
    // The output is checked before the inputs, so when both are null the results list is the one
    // reported.
    CheckResultLists({vertices});
    const ScriptListView position = InputList<Vector3f>(positions, "positions");
    const ScriptListView color = InputList<ColorRGBA32>(colors, "colors");
    const ScriptListView uv0 = InputList<Vector2f>(uv0s, "uv0s");
    const ScriptListView uv1 = InputList<Vector2f>(uv1s, "uv1s");
    const ScriptListView normal = InputList<Vector3f>(normals, "normals");
    const ScriptListView tangent = InputList<Vector4f>(tangents, "tangents");
    const ScriptListView index = InputList<int32_t>(indices, "indices");
    // The shortest list sets the limit, because one index reads all six. With five lists of 4 and
    // a tangents list of 3, index 3 is refused although the other five could serve it.
    const uint32_t limit = std::min({position.count, color.count, uv0.count, uv1.count, normal.count, tangent.count});

    // The vertices are gathered in temporary memory first, so a bad index halfway through leaves
    // the script's vertex list as it was. The length follows the indices and not the attributes: 4
    // corners with 6 indices make 6 vertices.
    dynamic_array<UIVertex> stream(index.count, kMemTempAlloc);
    for (uint32_t i = 0; i < index.count; ++i)
    {
        const int32_t k = Element<int32_t>(index, i);
        if (k < 0 || uint32_t(k) >= limit)
            RaiseSystemException("ArgumentOutOfRangeException",
                                 "Index %d is outside the attribute lists, which hold %u vertices", k, limit);
        const uint32_t at = uint32_t(k);
        // The values are positional and follow the order of UIVertex, where the normal comes
        // straight after the position. The script call passes its lists in another order, with
        // normals after both uv lists.
        stream[i] =
            UIVertex{Element<Vector3f>(position, at), Element<Vector3f>(normal, at), Element<ColorRGBA32>(color, at),
                     Element<Vector2f>(uv0, at),      Element<Vector2f>(uv1, at),    Element<Vector4f>(tangent, at)};
    }
    // Reached only when every index has passed. An empty index list gives an empty vertex list.
    FillScriptValueList(vertices, sizeof(UIVertex), int(stream.size()), stream.data());
}
} // namespace

// The names are matched as text, so the spelling "Indicies" has to stay as the script side
// declares it.
void RegisterCanvasRendererBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor", &CanvasRenderer_INTERNAL_CALL_SetColor},
        {"OrvexEngine.CanvasRenderer::GetColor", &CanvasRenderer_GetColor},
        {"OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
         &CanvasRenderer_INTERNAL_CALL_EnableRectClipping},
        {"OrvexEngine.CanvasRenderer::DisableRectClipping", &CanvasRenderer_DisableRectClipping},
        {"OrvexEngine.CanvasRenderer::set_hasPopInstruction", &CanvasRenderer_set_hasPopInstruction},
        {"OrvexEngine.CanvasRenderer::get_materialCount", &CanvasRenderer_get_materialCount},
        {"OrvexEngine.CanvasRenderer::set_materialCount", &CanvasRenderer_set_materialCount},
        {"OrvexEngine.CanvasRenderer::SetMaterial", &CanvasRenderer_SetMaterial},
        {"OrvexEngine.CanvasRenderer::set_popMaterialCount", &CanvasRenderer_set_popMaterialCount},
        {"OrvexEngine.CanvasRenderer::SetPopMaterial", &CanvasRenderer_SetPopMaterial},
        {"OrvexEngine.CanvasRenderer::SetTexture", &CanvasRenderer_SetTexture},
        {"OrvexEngine.CanvasRenderer::SetMesh", &CanvasRenderer_SetMesh},
        {"OrvexEngine.CanvasRenderer::Clear", &CanvasRenderer_Clear},
        {"OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal", &CanvasRenderer_SplitUIVertexStreamsInternal},
        {"OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal", &CanvasRenderer_SplitIndiciesStreamsInternal},
        {"OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal", &CanvasRenderer_CreateUIVertexStreamInternal},
        {"OrvexEngine.CanvasRenderer::get_cull", &CanvasRenderer_get_cull},
        {"OrvexEngine.CanvasRenderer::set_cull", &CanvasRenderer_set_cull},
        {"OrvexEngine.CanvasRenderer::get_absoluteDepth", &CanvasRenderer_get_absoluteDepth},
        {"OrvexEngine.CanvasRenderer::get_hasMoved", &CanvasRenderer_get_hasMoved},
    });
}
