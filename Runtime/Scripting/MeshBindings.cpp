/*
 * Gives scripts access to a mesh's vertex channels, UVs, colours and triangle indices. Channel
 * getters go through ChannelArray, which checks access, reads into temporary memory and builds a
 * new script array. Setters resolve the mesh, check readability, then view the script list's items
 * and hand pointer and count to the mesh. A refused access is logged and yields an empty array or
 * no change, while a null or destroyed mesh raises in MeshOf.
 */
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// Raises for a null or destroyed mesh, so the bindings can use the reference without a check of
// their own. The cast to Mesh is unchecked.
Mesh& MeshOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Mesh>(self);
}

// Script access to a mesh that is not readable is refused with an error
// naming the mesh; `refusal` has one %s for the name. Refusals of the
// bindings carry no file name, only the line of the refusing binding.
bool CheckReadable(const Mesh& mesh, const char* refusal, int line)
{
    if (mesh.IsReadable())
        return true;
    // The line comes in as a parameter because __LINE__ written here would be the same for every
    // refusal. For a mesh named Rock, the vertices refusal reads "Not allowed to access vertices
    // on mesh 'Rock'". The instance ID ties the message to that mesh.
    ReportMessage(Format(refusal, mesh.GetName()).c_str(), 0, "", line, kLogModeError, mesh.GetInstanceID());
    return false;
}

// A new array of one value per vertex of the channel, or an empty one when
// the mesh is not readable or lacks the channel.
template<class T, class Read>
ScriptArray* ChannelArray(ScriptObject* self, ScriptClass* elementClass, int channel, const char* refusal, int line,
                          Read read)
{
    const Mesh& mesh = MeshOf(self);
    // Readability is tested first, so an unreadable mesh is reported even when it also lacks the
    // channel. A readable mesh without the channel gives the empty array silently. Both cases
    // return a zero-length array rather than null, which script code can loop over without a null
    // check.
    if (!CheckReadable(mesh, refusal, line) || (mesh.GetChannelMask() & ChannelBit(channel)) == 0)
        return ScriptArrayNew(elementClass, sizeof(T), 0);
    // Temporary storage that ends with this call. T must have the size and layout of
    // elementClass's values, since sizeof(T) is the element size given for the script array:
    // Vector3f goes with vector3, ColorRGBA32 with color32.
    dynamic_array<T> values(kMemTempAlloc);
    // Runs only once both checks have passed, so the read callbacks need no checks of their own.
    // The length of the result is whatever the callback leaves in values.
    read(mesh, values);
    return NewScriptValueArray(elementClass, sizeof(T), int(values.size()), values.data());
}

void Mesh_Internal_Create(ScriptObject* self)
{
    // The order matters: the mesh is constructed, then bound to the script object, and only then
    // awakened, so that it already has its script object when AwakeAfterLoad runs.
    Mesh* mesh = ConstructObjectForScript<Mesh>(kMemBaseObject);
    BindScriptObject(self, mesh);
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Makes no readability check here, unlike the setters. The flag is passed on unchanged for the
// mesh to act on.
void Mesh_Clear(ScriptObject* self, bool keepVertexLayout)
{
    MeshOf(self).Clear(keepVertexLayout);
}

// The getters from here on differ in element type, channel, refusal text and read callback; the
// checks and the array building are ChannelArray's.
ScriptArray* Mesh_get_vertices(ScriptObject* self)
{
    return ChannelArray<Vector3f>(self, CommonClasses().vector3, kShaderChannelVertex,
                                  "Not allowed to access vertices on mesh '%s'", __LINE__,
                                  [](const Mesh& mesh, dynamic_array<Vector3f>& values) { mesh.GetVertices(values); });
}

ScriptArray* Mesh_get_normals(ScriptObject* self)
{
    return ChannelArray<Vector3f>(self, CommonClasses().vector3, kShaderChannelNormal,
                                  "Not allowed to access normals on mesh '%s'", __LINE__,
                                  [](const Mesh& mesh, dynamic_array<Vector3f>& values) { mesh.GetNormals(values); });
}

ScriptArray* Mesh_get_tangents(ScriptObject* self)
{
    return ChannelArray<Vector4f>(self, CommonClasses().vector4, kShaderChannelTangent,
                                  "Not allowed to access tangents on mesh '%s'", __LINE__,
                                  [](const Mesh& mesh, dynamic_array<Vector4f>& values) { mesh.GetTangents(values); });
}

// Shared by uv and uv2. The index both selects the mask bit, as an offset from
// kShaderChannelTexCoord0, and names the set that GetUV reads, so the two can't drift apart. The
// refusal text and line come from the calling getter, so that an error points at the property the
// script used.
ScriptArray* UVArray(ScriptObject* self, int uvIndex, const char* refusal, int line)
{
    return ChannelArray<Vector2f>(self, CommonClasses().vector2, kShaderChannelTexCoord0 + uvIndex, refusal, line,
                                  [uvIndex](const Mesh& mesh, dynamic_array<Vector2f>& values) {
                                      dynamic_array<float> floats(kMemTempAlloc);
                                      mesh.GetUV(uvIndex, floats, 2);
                                      // GetUV fills a flat float array with two components per
                                      // vertex, which is regrouped into pairs. Three vertices give
                                      // 6 floats and so 3 values; the last one, at i = 2, takes
                                      // floats[4] and floats[5].
                                      values.resize(floats.size() / 2);
                                      for (size_t i = 0; i < values.size(); ++i)
                                          values[i] = Vector2f(floats[2 * i], floats[2 * i + 1]);
                                  });
}

ScriptArray* Mesh_get_uv(ScriptObject* self)
{
    return UVArray(self, 0, "Not allowed to access uv on mesh '%s'", __LINE__);
}

ScriptArray* Mesh_get_uv2(ScriptObject* self)
{
    return UVArray(self, 1, "Not allowed to access uv2 on mesh '%s'", __LINE__);
}

ScriptArray* Mesh_get_colors32(ScriptObject* self)
{
    return ChannelArray<ColorRGBA32>(
        self, CommonClasses().color32, kShaderChannelColor, "Not allowed to access colors on mesh '%s'", __LINE__,
        [](const Mesh& mesh, dynamic_array<ColorRGBA32>& values) { mesh.GetColors32(values); });
}

// The pattern of the list setters: the mesh is resolved and checked before the list is looked at,
// so a refused call leaves both the list unread and the mesh unchanged. The item size passed to
// ScriptListItems must match the type its pointer is then cast to.
void Mesh_SetVerticesInternal(ScriptObject* self, ScriptObject* list)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to access vertices on mesh '%s'", __LINE__))
        return;
    const ScriptListView view = ScriptListItems(list, sizeof(Vector3f));
    mesh.SetVertices(static_cast<const Vector3f*>(view.items), view.count);
}

void Mesh_SetNormalsInternal(ScriptObject* self, ScriptObject* list)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to access normals on mesh '%s'", __LINE__))
        return;
    const ScriptListView view = ScriptListItems(list, sizeof(Vector3f));
    mesh.SetNormals(static_cast<const Vector3f*>(view.items), view.count);
}

void Mesh_SetTangentsInternal(ScriptObject* self, ScriptObject* list)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to access tangents on mesh '%s'", __LINE__))
        return;
    const ScriptListView view = ScriptListItems(list, sizeof(Vector4f));
    mesh.SetTangents(static_cast<const Vector4f*>(view.items), view.count);
}

// No list clears the channel, as SetUV does with no data.
void Mesh_SetUVInternal(ScriptObject* self, ScriptObject* list, int32_t channel, int32_t dimension)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to access uvs on mesh '%s'", __LINE__))
        return;
    // Any other component count is dropped without a message. This comes before the item size is
    // computed from it, so that size stays between 4 and 16 bytes.
    if (dimension < 1 || dimension > 4)
        return;
    // The item size follows the dimension: 2 gives 8 bytes per list item, 3 gives 12. SetUV
    // receives the items as plain floats, so it needs the dimension next to the count to know
    // where one vertex ends.
    const ScriptListView view = ScriptListItems(list, int(dimension * sizeof(float)));
    mesh.SetUV(channel, static_cast<const float*>(view.items), dimension, view.count);
}

void Mesh_SetColors32Internal(ScriptObject* self, ScriptObject* list)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to access colors on mesh '%s'", __LINE__))
        return;
    const ScriptListView view = ScriptListItems(list, sizeof(ColorRGBA32));
    mesh.SetColors32(static_cast<const ColorRGBA32*>(view.items), view.count);
}

// On a refusal the bounds stay as they were and the script gets a logged error, not an exception.
void Mesh_RecalculateBounds(ScriptObject* self)
{
    Mesh& mesh = MeshOf(self);
    if (CheckReadable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'", __LINE__))
        mesh.RecalculateBounds();
}

void Mesh_SetTrianglesInternal(ScriptObject* self, ScriptObject* list, int32_t submesh)
{
    Mesh& mesh = MeshOf(self);
    if (!CheckReadable(mesh, "Not allowed to call SetTriangles() on mesh '%s'", __LINE__))
        return;
    const ScriptListView view = ScriptListItems(list, sizeof(int32_t));
    // Script indices are signed 32-bit integers and the mesh takes unsigned ones of the same
    // width, so the items are reinterpreted in place without a conversion pass.
    mesh.SetTriangles(static_cast<const uint32_t*>(view.items), view.count, uint32_t(submesh));
}

// Does not use ChannelArray, as indices belong to a submesh and have no channel bit to test. On a
// refusal the local array stays empty and the script gets a zero-length array, not null.
ScriptArray* Mesh_GetIndices(ScriptObject* self, int32_t submesh)
{
    const Mesh& mesh = MeshOf(self);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    if (CheckReadable(mesh, "Not allowed to call GetIndices() on mesh '%s'", __LINE__))
        mesh.GetIndices(uint32_t(submesh), indices);
    return NewScriptValueArray(CommonClasses().systemInt32, sizeof(int32_t), int(indices.size()), indices.data());
}
} // namespace

// Each entry stores its function as an untyped pointer, so the compiler can't compare a native's
// parameters with the script declaration. Change both together.
void RegisterMeshBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Mesh::Internal_Create", &Mesh_Internal_Create},
        {"OrvexEngine.Mesh::Clear", &Mesh_Clear},
        {"OrvexEngine.Mesh::get_vertices", &Mesh_get_vertices},
        {"OrvexEngine.Mesh::SetVerticesInternal", &Mesh_SetVerticesInternal},
        {"OrvexEngine.Mesh::get_normals", &Mesh_get_normals},
        {"OrvexEngine.Mesh::SetNormalsInternal", &Mesh_SetNormalsInternal},
        {"OrvexEngine.Mesh::get_tangents", &Mesh_get_tangents},
        {"OrvexEngine.Mesh::SetTangentsInternal", &Mesh_SetTangentsInternal},
        {"OrvexEngine.Mesh::get_uv", &Mesh_get_uv},
        {"OrvexEngine.Mesh::get_uv2", &Mesh_get_uv2},
        {"OrvexEngine.Mesh::SetUVInternal", &Mesh_SetUVInternal},
        {"OrvexEngine.Mesh::get_colors32", &Mesh_get_colors32},
        {"OrvexEngine.Mesh::SetColors32Internal", &Mesh_SetColors32Internal},
        {"OrvexEngine.Mesh::RecalculateBounds", &Mesh_RecalculateBounds},
        {"OrvexEngine.Mesh::SetTrianglesInternal", &Mesh_SetTrianglesInternal},
        {"OrvexEngine.Mesh::GetIndices", &Mesh_GetIndices},
    });
}
