/*
 * Replays a recorded byte stream of rendering commands against the graphics device, and keeps per
 * camera event lists of the buffers to replay. Execute walks the stream: FindCommandEnd checks
 * that a command fits, then CommandExecutor reads its fields at fixed offsets and runs it. Bound
 * targets, matrices and the pass stencil switch are saved before the walk, and targets are put
 * back only if a command changed them. Temporary textures are kept in the buffer's own list, so
 * they outlive Execute until a free command or ReleaseTemporaryRenderTextures hands them back.
 * Plugin callbacks run only while registered.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshDrawNow.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/PassState.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Bytes of each command from its id to its end; the draws with a property
// block add the block, the plugin callback is laid out apart (8-aligned).
constexpr size_t kCommandSizes[] = {16, 88, 96, 96, 24, 124, 36, 32, 36, 8, 12, 24, 72, 20};
// Upper bound for ids that index kCommandSizes. A new command needs an entry in that table, and
// this limit has to cover it.
constexpr int32_t kLastCommand = RenderingCommandBuffer::kPluginCallback;
// Bytes of one property record in the stream; the block's values follow directly after the last
// record.
constexpr size_t kPropertyRecordSize = 16;
// Pass value that selects the whole material. It is stored as 16 bits in some draws and 32 in
// others, and stays -1 when widened.
constexpr int16_t kAllPasses = -1;
// A multiple-target command keeps textures at 8, built-in types at 40 and temporary names at 72.
// Each run is 32 bytes long, which is room for eight 4-byte entries.
constexpr int kMaxStreamColorTargets = 8;

// The list is built on the first call, so registering does not depend on the order in which static
// objects are initialized.
std::vector<RenderingCommandBuffer::PluginEventCallback>& PluginCallbacks()
{
    static std::vector<RenderingCommandBuffer::PluginEventCallback> callbacks;
    return callbacks;
}

// Works only for alignments that are powers of two, because the mask clears the low bits.
// AlignUp(13, 8) gives 20 & ~7 = 16, and a value already aligned is returned as it is.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The command's bytes, read at offsets from its id.
struct CommandView
{
    // Points into the buffer's own stream and owns nothing, so the stream must not change while a
    // view is in use.
    const uint8_t* data;
    // Of the id in the stream, for the alignment of the plugin callback.
    size_t position;

    // Copies the bytes instead of casting the pointer, since commands are only 4-aligned and T may
    // need more. There is no bounds check here: the offsets rely on FindCommandEnd having accepted
    // the command first.
    template<class T>
    T At(size_t offset) const
    {
        T value;
        std::memcpy(&value, data + offset, sizeof(T));
        return value;
    }
    int32_t Int(size_t offset) const { return At<int32_t>(offset); }
    float Float(size_t offset) const { return At<float>(offset); }
};

// Where the property block's counts sit and where the block starts.
struct PropertyBlockLayout
{
    // The record count is stored here and the value count 4 bytes after it.
    size_t countsOffset;
    size_t blockOffset;
};

// DrawMesh and DrawProcedural pass these same offsets as literals to ReadPropertyBlock, so the two
// places must change together. When the result is false the layout is left unset.
bool GetPropertyBlockLayout(int32_t id, PropertyBlockLayout& layout)
{
    if (id == RenderingCommandBuffer::kDrawMesh)
        layout = {80, 88};
    else if (id == RenderingCommandBuffer::kDrawProcedural || id == RenderingCommandBuffer::kDrawProceduralIndirect)
        layout = {88, 96};
    else
        return false;
    return true;
}

// The end of the command at the position, or 0 when it is unknown or runs
// past the end of the stream.
size_t FindCommandEnd(const uint8_t* data, size_t size, size_t position, int32_t id)
{
    // The range test comes before the table lookup, because the id is raw stream data and would
    // otherwise index outside kCommandSizes.
    if (id < 0 || id > kLastCommand)
        return 0;
    uint64_t end = 0;
    // The 8-byte pointer starts at the next multiple of 8 after the id, and 16 bytes hold it, the
    // event number and padding. With the id at 8 or at 12, the payload starts at 16 and the
    // command ends at 32.
    if (id == RenderingCommandBuffer::kPluginCallback)
        end = AlignUp(position + 4, 8) + 16;
    else
        end = position + kCommandSizes[id];
    // The fixed part has to fit before the block's counts are read from it, or the counts
    // themselves could lie past the end.
    if (end > size)
        return 0;
    PropertyBlockLayout layout;
    if (GetPropertyBlockLayout(id, layout))
    {
        const CommandView command{data + position, position};
        // Both counts are widened to 64 bits so that the products below cannot wrap around and
        // make a huge block look as if it fits.
        const uint64_t records = command.At<uint32_t>(layout.countsOffset);
        const uint64_t values = command.At<uint32_t>(layout.countsOffset + 4);
        // A mesh draw at position 0 with 2 records and 5 values ends at 88 + 2 * 16 + 5 * 4 = 140.
        end = position + layout.blockOffset + records * kPropertyRecordSize + values * 4;
        if (end > size)
            return 0;
    }
    // A valid end is greater than the position, so 0 is free to stand for failure.
    return size_t(end);
}

// The live object of the ID when it is of the class (or derived), else null.
template<class T>
T* FindObjectOfClass(InstanceID id)
{
    Object* object = PPtrToObject(id);
    // static_cast does no check of its own, so the class test has to pass first. An ID of another
    // class gives the same null as one without an object.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// Rebuilds a property name from the index stored in the stream, without any string lookup.
FastPropertyName NameOf(int32_t index)
{
    FastPropertyName name;
    name.index = index;
    return name;
}

// The property block of a draw, copied from the stream. Records whose values
// lie outside the block's values are left out.
void ReadPropertyBlock(const CommandView& command, const PropertyBlockLayout& layout, ShaderPropertyBlock& block)
{
    // Sizes are taken from the stream as they are; FindCommandEnd has already made sure that this
    // many records and values are present.
    const uint32_t recordCount = command.At<uint32_t>(layout.countsOffset);
    const uint32_t valueCount = command.At<uint32_t>(layout.countsOffset + 4);
    const uint8_t* records = command.data + layout.blockOffset;
    std::vector<uint32_t> values(valueCount);
    if (valueCount != 0)
        std::memcpy(values.data(), records + size_t(recordCount) * kPropertyRecordSize, size_t(valueCount) * 4);
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        ShaderPropertyBlock::Property record;
        std::memcpy(&record, records + size_t(i) * kPropertyRecordSize, sizeof(record));
        // Number of 4-byte values the record covers. A negative count is taken as 0 and the record
        // is then skipped. With 4 rows, 1 column and a count of 2 it covers 8 values, so at offset
        // 4 the block must hold at least 12.
        const uint64_t words = uint64_t(record.rows) * record.cols * uint64_t(std::max(record.count, 0));
        if (record.offset < 0 || words == 0 || uint64_t(record.offset) + words > valueCount)
            continue;
        // A texture record uses a single value at its offset, while the others pass the address of
        // their first value together with the shape.
        if (record.textureDimension != 0)
            block.AddTexture(NameOf(record.name), record.textureDimension, values[size_t(record.offset)]);
        else
            block.AddProperty(NameOf(record.name), &values[size_t(record.offset)], record.rows, record.cols,
                              record.count);
    }
}

// The passes a draw uses: all of them, or the one given when it exists.
// False (reported) for a pass outside the material's.
bool GetPassRange(const Material& material, int pass, const char* command, int& first, int& last)
{
    const int count = material.GetPassCount();
    if (pass == kAllPasses)
    {
        // A material without passes gives first 0 and last -1, so the callers' loops run zero
        // times and nothing is reported.
        first = 0;
        last = count - 1;
        return true;
    }
    // On failure first and last stay unset, so a caller has to return without reading them.
    if (pass < 0 || pass >= count)
    {
        ReportMessageOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command).c_str(),
                          kLogModeScriptingError);
        return false;
    }
    first = last = pass;
    return true;
}

int ActiveSubShaderOf(const Material& material)
{
    // DrawMesh and DrawProcedural do not test for a shader before calling this, so a material
    // without one falls back to index 0.
    const Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

Camera* CurrentCamera()
{
    // Null when there is no manager, or when the manager has no current camera;
    // GetBuiltinTargetTexture accepts both.
    const CameraRenderManager* manager = GetCameraRenderManager();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

// The texture a built-in target type names for the camera; none without one.
RenderTexture* GetBuiltinTargetTexture(Camera* camera, int type)
{
    // This test comes first, so without a camera even the current active target gives null,
    // although that lookup does not use the camera.
    if (camera == nullptr)
        return nullptr;
    if (type == kBuiltinTargetCurrentActive)
        return GetActiveRenderTexture();
    if (type == kBuiltinTargetCameraTarget)
        return camera->GetCurrentTargetTexture();
    return camera->GetRenderPathContext().GetTemporaryTexture(type);
}

// The data must point to exactly the pair type that PluginCallback builds, since the cast from
// void* cannot check it.
void CallPluginCallback(void* data)
{
    const auto* call = static_cast<const std::pair<RenderingCommandBuffer::PluginEventCallback, int>*>(data);
    call->first(call->second);
}

// What Execute saves of the bound targets and puts back when a command changed them.
struct SavedTargets
{
    explicit SavedTargets(GfxDevice& device)
    {
        // At least one slot is read even when the device reports none, and at most as many as the
        // arrays can hold.
        count = std::clamp(device.GetActiveRenderTargetCount(), 1, kMaxColorRenderTargets);
        for (int i = 0; i < count; ++i)
        {
            colors[i] = device.GetActiveRenderColorSurface(i);
            textures[i] = GetActiveRenderTextureAt(i);
        }
        depth = device.GetActiveRenderDepthSurface();
    }

    void Restore() const
    {
        // Without a first color surface there is nothing recorded to bind again, so the current
        // targets stay.
        if (colors[0] != nullptr)
            SetActiveRenderTargets(count, colors, depth, textures, 0, -1, kRTKeepViewport);
    }

    int count = 1;
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
};

// One walk of a buffer's stream.
class CommandExecutor
{
public:
    // Takes references to the buffer, the shader state and the device, all of which must outlive
    // the executor. Execute creates one per walk, so the changed flag starts out false each time.
    CommandExecutor(RenderingCommandBuffer& buffer, Lumacode::GlobalShaderState& passContext)
        : m_Buffer(buffer), m_State(passContext), m_Device(GetGfxDevice())
    {
    }

    // False ends the walk.
    void Run(int32_t id, const CommandView& command);
    bool TargetsChanged() const { return m_TargetsChanged; }

private:
    bool ResolveTarget(int builtinType, int32_t temporaryName, const char* command, RenderTexture*& texture) const;
    bool ResolveTargetAt(const CommandView& command, size_t offset, const char* name, RenderTexture*& texture) const;
    void DrawRenderer(const CommandView& command);
    void DrawMesh(const CommandView& command);
    void DrawProcedural(int32_t id, const CommandView& command);
    void SetRenderTarget(const CommandView& command);
    void SetRenderTargetMultiple(const CommandView& command);
    void Blit(const CommandView& command);
    void AcquireTemporaryTexture(const CommandView& command);
    void FreeTemporaryTexture(FastPropertyName name);
    void SetGlobalTexture(const CommandView& command);
    void PluginCallback(const CommandView& command);

    RenderingCommandBuffer& m_Buffer;
    Lumacode::GlobalShaderState& m_State;
    GfxDevice& m_Device;
    // Set by the single and multiple target commands and by Blit once they get as far as binding
    // or drawing. It is not cleared during the walk.
    bool m_TargetsChanged = false;
};

// The texture is both input and output: it keeps the caller's value when neither a built-in type
// nor a temporary name is given. A built-in type takes precedence over a temporary name. On false
// a warning was reported and the caller should drop its command.
bool CommandExecutor::ResolveTarget(int builtinType, int32_t temporaryName, const char* command,
                                    RenderTexture*& texture) const
{
    if (builtinType >= kBuiltinTargetCurrentActive && builtinType <= kBuiltinTargetLastSlot)
    {
        texture = GetBuiltinTargetTexture(CurrentCamera(), builtinType);
        // Null is a valid answer for the active and camera targets and is passed on as such. For
        // the later types it means that the render path has no such texture now.
        if (texture != nullptr || builtinType <= kBuiltinTargetCameraTarget)
            return true;
        ReportMessageOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                                 builtinType, m_Buffer.m_Name.c_str(), command)
                              .c_str(),
                          kLogModeScriptingWarning);
        return false;
    }
    // A temporary name of -1 means that none was given, so a directly named texture, or null,
    // stands.
    if (temporaryName == -1)
        return true;
    for (const RenderingCommandBuffer::TemporaryTexture& entry : m_Buffer.m_TemporaryRenderTextures)
    {
        // The first entry with the name wins. Entries whose allocation gave no texture are passed
        // over, so such a name ends in the warning below.
        if (entry.name.index == temporaryName && entry.texture != nullptr)
        {
            texture = entry.texture;
            return true;
        }
    }
    ReportMessageOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                             NameOf(temporaryName).GetName(), m_Buffer.m_Name.c_str(), command)
                          .c_str(),
                      kLogModeScriptingWarning);
    return false;
}

// The identifier (texture, built-in type, temporary name) at the offset.
bool CommandExecutor::ResolveTargetAt(const CommandView& command, size_t offset, const char* name,
                                      RenderTexture*& texture) const
{
    // The directly named texture is looked up first, because ResolveTarget leaves it in place when
    // the identifier names nothing else.
    texture = FindObjectOfClass<RenderTexture>(command.Int(offset));
    return ResolveTarget(command.Int(offset + 4), command.Int(offset + 8), name, texture);
}

void CommandExecutor::Run(int32_t id, const CommandView& command)
{
    switch (id)
    {
    case RenderingCommandBuffer::kDrawRenderer: DrawRenderer(command); break;
    case RenderingCommandBuffer::kDrawMesh: DrawMesh(command); break;
    case RenderingCommandBuffer::kDrawProcedural:
    case RenderingCommandBuffer::kDrawProceduralIndirect: DrawProcedural(id, command); break;
    case RenderingCommandBuffer::kSetRenderTarget: SetRenderTarget(command); break;
    case RenderingCommandBuffer::kSetRenderTargetMultiple: SetRenderTargetMultiple(command); break;
    case RenderingCommandBuffer::kBlit: Blit(command); break;
    case RenderingCommandBuffer::kClearTarget:
    {
        const float color[4] = {command.Float(4), command.Float(8), command.Float(12), command.Float(16)};
        // Only the lowest three flag bits reach the device; a stored 15 is passed as 7.
        m_Device.Clear(uint32_t(command.Int(20)) & 7u, color, command.Float(24), command.Int(28));
        break;
    }
    case RenderingCommandBuffer::kAcquireTemporaryTexture: AcquireTemporaryTexture(command); break;
    case RenderingCommandBuffer::kFreeTemporaryTexture: FreeTemporaryTexture(NameOf(command.Int(4))); break;
    case RenderingCommandBuffer::kSetGlobalScalar:
        // Global properties go into the sheet of the shader state handed to Execute; without a
        // sheet the command has no effect.
        if (m_State.sheet != nullptr)
            m_State.sheet->SetFloat(NameOf(command.Int(4)), command.Float(8));
        break;
    case RenderingCommandBuffer::kSetGlobalFloat4:
        if (m_State.sheet != nullptr)
            m_State.sheet->SetVector(NameOf(command.Int(4)), Vector4f(command.Float(8), command.Float(12),
                                                                      command.Float(16), command.Float(20)));
        break;
    case RenderingCommandBuffer::kSetGlobalFloat4x4:
        if (m_State.sheet != nullptr)
        {
            float matrix[16];
            // The matrix takes the 64 bytes from 8 to 72, where the command ends.
            std::memcpy(matrix, command.data + 8, sizeof(matrix));
            m_State.sheet->SetMatrix(NameOf(command.Int(4)), matrix);
        }
        break;
    case RenderingCommandBuffer::kSetGlobalTexture: SetGlobalTexture(command); break;
    case RenderingCommandBuffer::kPluginCallback: PluginCallback(command); break;
    default: break;
    }
}

void CommandExecutor::DrawRenderer(const CommandView& command)
{
    Material* material = FindObjectOfClass<Material>(command.Int(8));
    Renderer* renderer = material != nullptr ? FindObjectOfClass<Renderer>(command.Int(4)) : nullptr;
    // The renderer is looked up only when the material exists, so this one test also covers a
    // missing material and guards the shader access after it.
    if (renderer == nullptr || material->GetShader() == nullptr)
        return;
    // Has to come before the placement is read, so that the draw uses the refreshed transform.
    renderer->RefreshTransformInfo();
    const RendererPlacement& placement = renderer->GetTransformInfo();
    m_Device.SetWorldMatrixAndType(placement.worldMatrix, placement.transformType);
    int first, last;
    if (!GetPassRange(*material, command.At<int16_t>(14), "DrawRenderer", first, last))
        return;
    const int subset = renderer->GetSubsetIndex(command.At<uint16_t>(12));
    const int subShader = ActiveSubShaderOf(*material);
    for (int pass = first; pass <= last; ++pass)
    {
        // A null result means the pass cannot be drawn now; the loop goes on with the next one.
        if (const VertexChannelBindings* channels = material->SetPass(pass, m_State, subShader))
            renderer->Render(subset, *channels);
    }
}

void CommandExecutor::DrawMesh(const CommandView& command)
{
    ShaderPropertyBlock properties;
    ReadPropertyBlock(command, {80, 88}, properties);
    Material* material = FindObjectOfClass<Material>(command.Int(72));
    Mesh* mesh = FindObjectOfClass<Mesh>(command.Int(68));
    // Either object may be gone since the command was recorded; the draw is then dropped silently.
    if (material == nullptr || mesh == nullptr)
        return;
    Matrix4x4f world;
    std::memcpy(world.m_Data, command.data + 4, sizeof(world.m_Data));
    m_Device.SetWorldMatrixAndType(world, 1);
    int first, last;
    if (!GetPassRange(*material, command.At<int16_t>(78), "DrawMesh", first, last))
        return;
    const int subShader = ActiveSubShaderOf(*material);
    for (int pass = first; pass <= last; ++pass)
    {
        if (const VertexChannelBindings* channels = material->SetPass(pass, m_State, subShader))
        {
            // Handed to the device after each successful SetPass and right before the draw, so
            // every pass drawn gets the block.
            m_Device.SetShaderProperties(properties);
            DrawMeshSubMeshNow(*channels, *mesh, command.At<uint16_t>(76));
        }
    }
}

void CommandExecutor::DrawProcedural(int32_t id, const CommandView& command)
{
    ShaderPropertyBlock properties;
    ReadPropertyBlock(command, {88, 96}, properties);
    Material* material = FindObjectOfClass<Material>(command.Int(68));
    if (material == nullptr)
        return;
    Matrix4x4f world;
    std::memcpy(world.m_Data, command.data + 4, sizeof(world.m_Data));
    m_Device.SetWorldMatrixAndType(world, 1);
    const bool indirect = id == RenderingCommandBuffer::kDrawProceduralIndirect;
    int first, last;
    // The pass is a full 32-bit value here, unlike the 16-bit one in the renderer and mesh draws.
    if (!GetPassRange(*material, command.Int(72), indirect ? "DrawProceduralIndirect" : "DrawProcedural", first, last))
        return;
    const int32_t topology = command.Int(76);
    // Topologies outside the device's set draw nothing.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
        return;
    const int subShader = ActiveSubShaderOf(*material);
    for (int pass = first; pass <= last; ++pass)
    {
        // The channel bindings are used only as a sign of success, since a procedural draw has no
        // mesh to bind.
        if (material->SetPass(pass, m_State, subShader) == nullptr)
            continue;
        m_Device.SetShaderProperties(properties);
        // The same two words at 80 and 84 are read as unsigned for the indirect draw and signed
        // for the direct one. The leading :: is needed because the member DrawProcedural hides the
        // free function.
        if (indirect)
            ::DrawProceduralIndirect(GfxPrimitiveType(topology), uint32_t(command.Int(80)), uint32_t(command.Int(84)));
        else
            ::DrawProcedural(GfxPrimitiveType(topology), command.Int(80), command.Int(84));
    }
}

void CommandExecutor::SetRenderTarget(const CommandView& command)
{
    RenderTexture* texture = nullptr;
    // A target that cannot be resolved leaves the current binding and the changed flag as they
    // were.
    if (!ResolveTargetAt(command, 4, "SetRenderTarget", texture))
        return;
    SetActiveRenderTarget(texture, command.Int(16), command.Int(20), 0);
    m_TargetsChanged = true;
}

// A texture of a multiple-target binding made ready on the GPU; null when it
// cannot be (render textures off, or no surfaces).
RenderTexture* ReadyForBinding(RenderTexture* texture)
{
    // The order matters: Create is called only on an existing texture and only while render
    // textures are enabled.
    if (texture == nullptr || !RenderTexture::IsEnabled() || !texture->Create())
        return nullptr;
    return texture;
}

void CommandExecutor::SetRenderTargetMultiple(const CommandView& command)
{
    const int32_t count = command.Int(4);
    // More than the stream can name binds nothing.
    if (count < 1 || count > kMaxStreamColorTargets)
        return;
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        // Slot 2, for example, takes its texture from 16, its built-in type from 48 and its
        // temporary name from 80.
        RenderTexture* texture = FindObjectOfClass<RenderTexture>(command.Int(8 + 4 * i));
        if (!ResolveTarget(command.Int(40 + 4 * i), command.Int(72 + 4 * i), "SetRenderTarget color buffer", texture))
            return;
        textures[i] = ReadyForBinding(texture);
        // A slot without a usable texture falls back to the back buffer's color surface, while its
        // texture entry stays null.
        colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : m_Device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = nullptr;
    if (!ResolveTargetAt(command, 104, "SetRenderTarget depth buffer", depthTexture))
        return;
    depthTexture = ReadyForBinding(depthTexture);
    RenderSurfaceBase* depth =
        depthTexture != nullptr ? depthTexture->GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
    // All slots and the depth are resolved before anything is bound, so each early return leaves
    // the previous targets in place.
    if (colors[0] == nullptr)
        return;
    SetActiveRenderTargets(count, colors, depth, textures, command.Int(116), command.Int(120), 0);
    m_TargetsChanged = true;
}

void CommandExecutor::Blit(const CommandView& command)
{
    // The source may be any kind of texture, while the destination is looked up as a render
    // texture only.
    Texture* source = FindObjectOfClass<Texture>(command.Int(4));
    RenderTexture* sourceTarget = nullptr;
    if (!ResolveTarget(command.Int(8), command.Int(12), "Blit source", sourceTarget))
        return;
    RenderTexture* destination = nullptr;
    if (!ResolveTargetAt(command, 16, "Blit destination", destination))
        return;
    // Repeats the choice made in ResolveTarget, because a null sourceTarget alone is ambiguous:
    // either nothing was named, or the active or camera target was named and has no texture. In
    // the second case the null must replace the direct source.
    const bool namesTarget =
        (command.Int(8) >= kBuiltinTargetCurrentActive && command.Int(8) <= kBuiltinTargetLastSlot) ||
        command.Int(12) != -1;
    if (namesTarget)
        source = sourceTarget;
    if (Material* material = FindObjectOfClass<Material>(command.Int(28)))
        PostEffectStack::DrawWithMaterial(source, destination, *material, command.At<int16_t>(32), true, -1);
    else
        PostEffectStack::CopyTexture(source, destination);
    // Both ways of drawing take a destination, so the flag is set whichever one ran.
    m_TargetsChanged = true;
}

void CommandExecutor::AcquireTemporaryTexture(const CommandView& command)
{
    const FastPropertyName name = NameOf(command.Int(4));
    // The word at 20 is passed before the one at 16, so the argument order differs from the order
    // in the stream.
    RenderTexture* texture = GetCameraTemporaryTexture(command.Int(8), command.Int(12), command.Int(20),
                                                       command.Int(16), 0, command.Int(28), command.Int(32));
    if (texture != nullptr)
        texture->SetFilterMode(std::clamp(command.Int(24), 0, 2));
    if (m_State.sheet != nullptr)
        m_State.sheet->SetTexture(name, texture);
    // The entry is added even when no texture was obtained, so a later free command still finds
    // the name and removes it.
    m_Buffer.m_TemporaryRenderTextures.push_back({name, texture});
}

void CommandExecutor::FreeTemporaryTexture(FastPropertyName name)
{
    auto& list = m_Buffer.m_TemporaryRenderTextures;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Only the first entry with the name is freed; when it was acquired twice, the second
        // entry stays in the list.
        if (!(list[i].name == name))
            continue;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(list[i].texture);
        // The last entry fills the gap, so the order is not kept: freeing A from A, B, C leaves C,
        // B.
        list[i] = list.back();
        list.pop_back();
        return;
    }
}

void CommandExecutor::SetGlobalTexture(const CommandView& command)
{
    Texture* texture = FindObjectOfClass<Texture>(command.Int(8));
    RenderTexture* target = nullptr;
    if (!ResolveTarget(command.Int(12), command.Int(16), "SetGlobalTexture", target))
        return;
    // Unlike in Blit, a named target that resolves to null does not replace the directly named
    // texture.
    if (target != nullptr)
        texture = target;
    if (m_State.sheet != nullptr)
        m_State.sheet->SetTexture(NameOf(command.Int(4)), texture);
}

void CommandExecutor::PluginCallback(const CommandView& command)
{
    // The payload starts at the 8-aligned offset after the id.
    const size_t payload = AlignUp(command.position + 4, 8) - command.position;
    const auto callback = command.At<RenderingCommandBuffer::PluginEventCallback>(payload);
    const std::vector<RenderingCommandBuffer::PluginEventCallback>& known = PluginCallbacks();
    // The pointer comes out of the stream as plain bytes, so it is called only if it is registered
    // at this moment. Others are skipped without a report, and the walk goes on.
    if (callback == nullptr || std::find(known.begin(), known.end(), callback) == known.end())
        return;
    std::pair<RenderingCommandBuffer::PluginEventCallback, int> call{callback, command.Int(payload + 8)};
    m_Device.IssuePluginEventWithCallback(&CallPluginCallback, &call);
}
} // namespace

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier writes visible before the delete.
    // A caller must not touch the buffer after giving up its reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void RenderingCommandBuffer::Execute(Lumacode::GlobalShaderState& passContext)
{
    const size_t size = m_Commands.size();
    if (size == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesScope matrices(device);
    // Has to be taken before the first command runs, while the caller's targets are still bound.
    const SavedTargets targets(device);
    // Passes drawn by the buffer bind their own stencil state, also inside a
    // deferred loop's stencil passes.
    const bool allowedPassStencil = Lumacode::GetAllowPassStencilState();
    Lumacode::SetAllowPassStencilState(true);

    CommandExecutor executor(*this, passContext);
    const uint8_t* data = m_Commands.data();
    // Starts one past the last id, so that an error at the very first command can be told from one
    // that follows a real command.
    int32_t previous = kLastCommand + 1;
    size_t position = 0;
    while (position < size)
    {
        position = AlignUp(position, 4);
        // Fewer than 4 bytes cannot hold an id; such a rest ends the walk without a report.
        if (position + 4 > size)
            break;
        int32_t id;
        std::memcpy(&id, data + position, 4);
        // Without a known end the start of the next command is unknown too, so the walk stops
        // here. Commands already run keep their effect, and the state is still put back below.
        const size_t end = FindCommandEnd(data, size, position, id);
        if (end == 0)
        {
            ReportMessageOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", id,
                                     previous, m_Name.c_str())
                                  .c_str(),
                              kLogModeScriptingError);
            break;
        }
        executor.Run(id, CommandView{data + position, position});
        previous = id;
        position = end;
    }
    // A buffer that never got as far as changing targets skips the rebinding.
    if (executor.TargetsChanged())
        targets.Restore();
    Lumacode::SetAllowPassStencilState(allowedPassStencil);
}

void RenderingCommandBuffer::ReleaseTemporaryRenderTextures()
{
    if (m_TemporaryRenderTextures.empty())
        return;
    // Without a pool nothing is handed back, but the list is emptied all the same.
    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        for (const TemporaryTexture& entry : m_TemporaryRenderTextures)
            pool->ReleaseTempBuffer(entry.texture);
    }
    m_TemporaryRenderTextures = dynamic_array<TemporaryTexture>(m_TemporaryRenderTextures.get_memory_label());
}

void RenderingCommandBuffer::RegisterPluginCallback(PluginEventCallback callback)
{
    std::vector<PluginEventCallback>& callbacks = PluginCallbacks();
    // Null and repeated callbacks are ignored, so the list holds each callback once and a single
    // unregister call is enough however often it was registered.
    if (callback != nullptr && std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
        callbacks.push_back(callback);
}

void RenderingCommandBuffer::UnregisterPluginCallback(PluginEventCallback callback)
{
    // Commands already recorded with this callback stay in their buffers and are skipped when
    // executed.
    std::erase(PluginCallbacks(), callback);
}

void CommandBufferLists::Add(CameraRenderEvent event, RenderingCommandBuffer& buffer)
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    // The list holds one reference for each entry. A buffer added twice is counted twice and runs
    // twice, and an event out of range takes no reference.
    buffer.AddRef();
    m_Lists[event].push_back(&buffer);
}

void CommandBufferLists::Run(CameraRenderEvent event, Lumacode::GlobalShaderState& passContext)
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    // Buffers run in the order they were added and share the one shader state, so globals set by
    // an earlier buffer are seen by later ones.
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Execute(passContext);
}

// Has to run before ReleaseCommandBuffers, which empties the lists walked here. A buffer listed
// more than once is no problem, as its list of temporaries is empty at the second visit.
void CommandBufferLists::ReleaseCommandBufferTemporaries()
{
    for (auto& list : m_Lists)
        for (RenderingCommandBuffer* buffer : list)
            buffer->ReleaseTemporaryRenderTextures();
}

void CommandBufferLists::ReleaseCommandBuffers()
{
    for (auto& list : m_Lists)
    {
        // Gives back the reference Add took for each entry, which may delete the buffer. The list
        // is cleared right after, so that no pointer to a deleted buffer stays behind.
        for (RenderingCommandBuffer* buffer : list)
            buffer->Release();
        list.clear();
    }
}
