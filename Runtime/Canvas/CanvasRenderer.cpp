/*
 * Keeps the drawable state of one element and copies it on demand into the nodes that the batch
 * jobs read. Setters store a value and call MarkDirty, which gathers bits and registers the
 * renderer with the manager; SyncToNodes later walks the bits in a fixed order, and RefreshNode
 * writes the matching fields of the main node and of the pop node, if attached. Hierarchy and
 * pop-flag changes instead flag the canvas's node list, whose rebuild calls AttachNode, and that
 * marks every node field for copying.
 */
#include "Runtime/Canvas/CanvasRenderer.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>

namespace UI
{
namespace
{
constexpr uint16_t kColorChange = kDirtyColor | kDirtyMovesBatches;
constexpr uint16_t kClippingChange = kDirtyClipping | kDirtyMovesBatches;
constexpr uint16_t kCullChange = kDirtyCull | kDirtyMovesBatches;
constexpr uint16_t kMaterialChange = kDirtyMaterials | kDirtyMovesBatches;
// New geometry brings new local bounds, and the canvas bounds derive from those, so the three bits
// travel together.
constexpr uint16_t kMeshChange = kDirtyMesh | kDirtyLocalBounds | kDirtyCanvasBounds | kDirtyMovesBatches;
constexpr uint16_t kClearChange = kMeshChange | kDirtyMaterials | kDirtyColor | kDirtyWhileInactive;
constexpr uint16_t kAttachChange = kDirtyAllNodeFields | kDirtyMovesBatches;
// Leaves out kDirtyMovesBatches; the caller adds it when the move must also rebuild the batches.
constexpr uint16_t kPlacementChange = kDirtyCanvasBounds | kDirtyMatrix | kDirtyClipping;
constexpr uint16_t kGroupChange = kDirtyGroupAlpha | kDirtyMovesBatches;
// The order in which SyncToNodes applies the bits.
constexpr uint16_t kSyncOrder[] = {kDirtyNodeIndex,    kDirtyMatrix,   kDirtyCull,  kDirtyMesh,       kDirtyLocalBounds,
                                   kDirtyCanvasBounds, kDirtyClipping, kDirtyColor, kDirtyGroupAlpha, kDirtyMaterials};
// Bit of the AwakeAfterLoad mode that leaves the node lists unflagged.
constexpr int kAwakeKeepsPlacement = 0x1;

void HandleRendererTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.GetData<uint32_t>());
}

void HandleCanvasGroupChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

Canvas* FindRendererCanvas(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentInParents(ClassID::Canvas)) : nullptr;
}

// A draw needs both a sub-mesh and a material: 3 sub-meshes with 2 materials give 2 draws, and 7
// with 6 stop at 5.
int DrawCount(size_t subMeshes, size_t materials)
{
    return int(std::min({subMeshes, materials, size_t(kMaxCanvasNodeDraws)}));
}
} // namespace

void CanvasRenderer::InitializeClass()
{
    if (kOnTransformChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleRendererTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnCanvasGroupChanged, &HandleCanvasGroupChanged, 0);
}

CanvasRenderer::~CanvasRenderer()
{
    // Does nothing after CleanupBeforeDelete, whose Clear has already dropped the reference.
    ReleaseMeshData();
}

Canvas* CanvasRenderer::GetCanvas() const
{
    // The class is checked before the cast, so an ID that resolves to another kind of object gives
    // null as well.
    Object* canvas = FindLiveObject(m_Canvas);
    return canvas != nullptr && canvas->GetClassID() == ClassID::Canvas ? static_cast<Canvas*>(canvas) : nullptr;
}

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    // Bits pile up until SyncToNodes clears them, even with no manager or canvas to register with;
    // AttachNode registers the renderer again once it has a canvas.
    m_DirtyFlags |= bits;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SetDirty(GetCanvas(), this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kColorChange);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_ClipEnabled && m_ClipRect == rect)
        return;
    m_ClipRect = rect;
    m_ClipEnabled = 1;
    MarkDirty(kClippingChange);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    // The rectangle is kept. Enabling the same one again still marks a change, because
    // EnableRectClipping tests this flag too.
    m_ClipEnabled = 0;
    MarkDirty(kClippingChange);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == GetCull())
        return;
    m_Cull = cull;
    MarkDirty(kCullChange);
}

void CanvasRenderer::SetHasPopInstruction(bool pop)
{
    if (pop == GetHasPopInstruction())
        return;
    m_HasPopInstruction = pop;
    // The pop draw has a node of its own, and syncing only fills nodes that are already attached,
    // so this needs a node-list rebuild and not a dirty bit.
    if (Canvas* canvas = GetCanvas())
        canvas->GetRenderData().flags |= kCanvasNodeListDirty;
}

void CanvasRenderer::SetMaterialCountOf(std::vector<InstanceID>& slots, int count)
{
    const size_t wanted = size_t(std::max(count, 0));
    if (wanted == slots.size())
        return;
    // Added slots start at 0, the value SetMaterialOf stores for no material.
    slots.resize(wanted, 0);
    MarkDirty(kMaterialChange);
}

void CanvasRenderer::SetMaterialCount(int count)
{
    SetMaterialCountOf(m_Materials, count);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    SetMaterialCountOf(m_PopMaterials, count);
}

void CanvasRenderer::SetMaterialOf(std::vector<InstanceID>& slots, Material* material, int index)
{
    // The cast rejects negative indices with the same test: -1 becomes 4294967295.
    if (unsigned(index) >= slots.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return;
    }
    InstanceID& slot = slots[size_t(index)];
    // Resolved before the slot is overwritten, so that the comparison below is between the old and
    // the new material object.
    const Object* before = PPtrToObject(slot);
    slot = material != nullptr ? material->GetInstanceID() : 0;
    if (before != material)
        MarkDirty(kMaterialChange);
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    SetMaterialOf(m_Materials, material, index);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    SetMaterialOf(m_PopMaterials, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    // The cast to Texture2D happens only after the class test; other kinds of texture count as not
    // alpha-only.
    const bool alphaOnly = texture != nullptr && IsDerivedFrom(texture->GetClassID(), ClassID::Texture2D) &&
                           static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
    // Both values are compared, since the same texture ID with a changed format must still reach
    // the nodes.
    if (id == m_Texture && alphaOnly == (m_AlphaTexture != 0))
        return;
    m_Texture = id;
    m_AlphaTexture = alphaOnly;
    MarkDirty(kMaterialChange);
}

void CanvasRenderer::ReleaseMeshData()
{
    if (m_MeshData == nullptr)
        return;
    m_MeshData->Release(kMemVertexData);
    m_MeshData = nullptr;
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The old state goes first, so a null mesh leaves no reference, no sub-meshes and the empty
    // box.
    ReleaseMeshData();
    m_SubMeshes.clear();
    m_LocalBounds = EmptyCanvasBounds();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedData();
        const AABB& bounds = mesh->GetBounds();
        // Centre and extent become corners: centre 5 and extent 2 on an axis give 3 and 7.
        m_LocalBounds = {bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent};
        // Every sub-mesh is kept here; the limit of five applies when they are counted or copied
        // to a node.
        for (uint32_t i = 0; i < mesh->GetSubMeshCount(); ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(i));
    }
    MarkDirty(kMeshChange);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!(m_Color == white))
        m_Color = white;
    SetMaterialCount(0);
    SetTexture(nullptr);
    // Needed besides the setters above: the colour was assigned directly, and kDirtyWhileInactive
    // lets the emptied state reach the nodes of an inactive object.
    MarkDirty(kClearChange);
}

bool CanvasRenderer::HasMoved() const
{
    // SetMesh and Clear count as moves too, since their masks carry the bounds bits.
    return (m_DirtyFlags & (kDirtyCanvasBounds | kDirtyMatrix | kDirtyLocalBounds | kDirtyWhileInactive)) != 0;
}

void CanvasRenderer::AttachNode(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    // A renderer moved into another canvas must not stay waiting for the old one.
    Canvas* before = GetCanvas();
    CanvasManager* manager = GetCanvasManagerPtr();
    if (before != canvas && manager != nullptr)
        manager->RemoveDirty(before, this);
    // Must precede MarkDirty, which registers the renderer with whatever canvas GetCanvas finds.
    m_Canvas = canvas->GetInstanceID();
    (pop ? m_PopHandle : m_MainHandle).Attach(canvas->GetRenderData());
    // From 0, the next UpdateTotals adds the renderer's whole geometry. This relies on the render
    // data's totals no longer containing its earlier share, as after CanvasRenderData::Clear.
    m_CountedVertices = 0;
    m_CountedIndices = 0;
    MarkDirty(kAttachChange);
}

// Adds only the difference from the last count to the canvas's totals: going from 100 to 40
// vertices changes vertexTotal by -60. A culled renderer counts as 0 and a pop draw doubles the
// figures. The main handle must be attached, which SyncToNodes checks first.
void CanvasRenderer::UpdateTotals()
{
    int32_t vertices = 0;
    int32_t indices = 0;
    if (!m_Cull)
    {
        const size_t used = std::min(m_SubMeshes.size(), size_t(kMaxCanvasNodeDraws));
        for (size_t i = 0; i < used; ++i)
        {
            vertices += int32_t(m_SubMeshes[i].vertexCount);
            indices += int32_t(m_SubMeshes[i].indexCount);
        }
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    CanvasRenderData& data = *m_MainHandle.renderData;
    data.vertexTotal += vertices - m_CountedVertices;
    data.indexTotal += indices - m_CountedIndices;
    m_CountedVertices = vertices;
    m_CountedIndices = indices;
}

void CanvasRenderer::RefreshNode(CanvasRenderNode& node, bool pop, uint16_t bit)
{
    const std::vector<InstanceID>& materials = pop ? m_PopMaterials : m_Materials;
    const CanvasNodeHandle& handle = pop ? m_PopHandle : m_MainHandle;
    // Stays true for fields whose change needs new batches. The matrix, bounds and clipping cases
    // replace it, so that renderers carried along by a moving canvas can refresh their nodes
    // without a batch rebuild.
    bool marks = true;
    switch (bit)
    {
    case kDirtyNodeIndex: node.nodeIndex = handle.nodeIndex; break;
    case kDirtyMatrix:
    {
        Matrix4x4f localToWorld;
        GetGameObjectPtr()->GetTransform()->GetWorldMatrixAndType(localToWorld);
        // Applies localToWorld first, then the root canvas's inverse, so elements of nested
        // canvases end up in one common space.
        MultiplyMatrices3x4(handle.renderData->rootWorldToLocal, localToWorld, node.matrix);
        marks = (m_DirtyFlags & kDirtyMovesBatches) != 0;
        break;
    }
    case kDirtyCull: node.cull = m_Cull; break;
    case kDirtyMesh:
    {
        node.ReleaseMeshData();
        if (m_MeshData != nullptr)
        {
            // The node holds a reference of its own, so its geometry stays alive after SetMesh or
            // Clear has dropped the renderer's.
            m_MeshData->Retain();
            node.meshData = m_MeshData;
        }
        const size_t copied = std::min(m_SubMeshes.size(), size_t(kMaxCanvasNodeDraws));
        for (size_t i = 0; i < copied; ++i)
            node.subMeshes[i] = m_SubMeshes[i];
        node.drawCount = DrawCount(m_SubMeshes.size(), materials.size());
        break;
    }
    case kDirtyLocalBounds: node.localBounds = m_LocalBounds; break;
    case kDirtyCanvasBounds:
        node.UpdateCanvasBounds();
        marks = (m_DirtyFlags & kDirtyMovesBatches) != 0;
        break;
    case kDirtyClipping:
        node.clipEnabled = m_ClipEnabled;
        node.clipRect = m_ClipRect;
        marks = (m_DirtyFlags & kDirtyMovesBatches) != 0;
        break;
    case kDirtyColor: node.color = m_Color; break;
    case kDirtyGroupAlpha:
    {
        const Canvas* canvas = GetCanvas();
        const Transform* stop = nullptr;
        if (canvas != nullptr && canvas->GetGameObjectPtr() != nullptr)
            stop = canvas->GetGameObjectPtr()->GetTransform();
        node.groupAlpha = GetGroupAlphaUpTo(GetGameObjectPtr()->GetTransform(), stop, 1.0f);
        break;
    }
    case kDirtyMaterials:
    {
        const size_t copied = std::min(materials.size(), size_t(kMaxCanvasNodeDraws));
        for (size_t i = 0; i < copied; ++i)
            node.materials[i] = materials[i];
        // Computed here as in the mesh case, because either count may be the smaller one. Slots
        // past drawCount can keep old values.
        node.drawCount = DrawCount(m_SubMeshes.size(), materials.size());
        node.texture = m_Texture;
        node.alphaTexture = m_AlphaTexture;
        break;
    }
    default: return;
    }
    if (marks)
        handle.renderData->flags |= kCanvasBatchesDirty;
}

void CanvasRenderer::SyncToNodes()
{
    if (!m_MainHandle.IsAttached() || m_DirtyFlags == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // Returning here keeps the bits, so changes gathered while inactive are applied by the next
    // sync that passes this test.
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_DirtyFlags & kDirtyWhileInactive) == 0)
        return;
    // The order matters: the matrix and the local bounds must be in the node before
    // UpdateCanvasBounds combines them.
    for (uint16_t bit : kSyncOrder)
    {
        if ((m_DirtyFlags & bit) == 0)
            continue;
        // Done once per renderer and not per node, as the totals already allow for the pop draw.
        // With both bits set, the second call finds a difference of 0.
        if (bit == kDirtyCull || bit == kDirtyMesh)
            UpdateTotals();
        RefreshNode(m_MainHandle.GetNode(), false, bit);
        if (m_PopHandle.IsAttached())
            RefreshNode(m_PopHandle.GetNode(), true, bit);
    }
    // Cleared only after the loop, because RefreshNode reads kDirtyMovesBatches from these flags.
    m_DirtyFlags = 0;
}

void CanvasRenderer::MarkNodeListsDirtyUpFrom(Canvas* first)
{
    for (Canvas* canvas = first; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->GetRenderData().flags |= kCanvasNodeListDirty;
        if (!canvas->GetRenderData().nodes.empty())
            return;
    }
}

// Turns a transform message into work: a new parent or sibling order flags node lists for
// rebuilding, while other moves mark the placement bits for the next sync.
void CanvasRenderer::OnTransformChanged(uint32_t mask)
{
    Canvas* canvas = GetCanvas();
    const bool pixelPerfect =
        canvas != nullptr && canvas->GetRenderMode() != Canvas::kWorldSpace && canvas->GetPixelPerfect();
    if (m_CanvasMoved)
    {
        // MarkCanvasMoved covers a single message. If that is an inherited change, the element
        // kept its place within the canvas, so the bits go without kDirtyMovesBatches; on a
        // pixel-perfect canvas the full path below runs instead.
        m_CanvasMoved = 0;
        if ((mask & kInheritedChange) != 0 && !pixelPerfect)
        {
            MarkDirty(kDirtyCanvasBounds | kDirtyMatrix | kDirtyClipping);
            return;
        }
    }
    if ((mask & kParentChanged) != 0)
    {
        // Here canvas is still the old one, where the renderer may be waiting; after the lookup
        // below that link is lost.
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveDirty(canvas, this);
        canvas = FindRendererCanvas(GetGameObjectPtr());
        m_Canvas = canvas != nullptr ? canvas->GetInstanceID() : 0;
        if (canvas != nullptr)
        {
            canvas->GetRenderData().flags |= kCanvasNodeListDirty;
            // The old canvas still holds the nodes, so its list has to be rebuilt as well as the
            // new one's.
            if (m_MainHandle.IsAttached() && m_MainHandle.renderData != &canvas->GetRenderData())
                m_MainHandle.renderData->flags |= kCanvasNodeListDirty;
            MarkNodeListsDirtyUpFrom(canvas->GetParentCanvas());
        }
        else if (m_MainHandle.IsAttached())
            m_MainHandle.renderData->flags |= kCanvasNodeListDirty;
    }
    if ((mask & kSiblingOrderChanged) != 0 && m_MainHandle.IsAttached())
        m_MainHandle.renderData->flags |= kCanvasNodeListDirty;
    // Asks the canvas again instead of using pixelPerfect, because a parent change may have
    // replaced canvas since.
    if ((mask & kTRSChanged) != 0 && canvas != nullptr && canvas->GetRenderMode() != Canvas::kWorldSpace &&
        canvas->GetPixelPerfect())
    {
        MessageData data;
        SendMessage(kOnRectTransformDimensionsChange, data);
    }
    // A pending node-list rebuild goes through AttachNode, which marks every node field, so
    // placement bits would add nothing.
    if (m_MainHandle.IsAttached() && (m_MainHandle.renderData->flags & kCanvasNodeListDirty) != 0)
        return;
    MarkDirty(kPlacementChange | kDirtyMovesBatches);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kGroupChange);
}

void CanvasRenderer::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    // An attached renderer already has its place in a node list, and an inactive one needs none
    // yet.
    if (gameObject == nullptr || !gameObject->IsActive() || (mode & kAwakeKeepsPlacement) != 0 ||
        m_MainHandle.IsAttached())
        return;
    Canvas* canvas = FindRendererCanvas(gameObject);
    if (canvas == nullptr)
        return;
    // m_Canvas is not set here; AttachNode does that when the rebuild places this renderer.
    canvas->GetRenderData().flags |= kCanvasNodeListDirty;
    MarkNodeListsDirtyUpFrom(canvas->GetParentCanvas());
}

void CanvasRenderer::CheckConsistency()
{
    if (m_MainHandle.IsAttached())
        m_MainHandle.renderData->flags |= kCanvasNodeListDirty;
}

void CanvasRenderer::CleanupBeforeDelete()
{
    // Detaching waits for the batch jobs and releases the nodes' mesh references before the
    // renderer's own state goes.
    m_MainHandle.Detach();
    m_PopHandle.Detach();
    Clear();
    // Must come last: Clear marks the renderer dirty and so registers it with the manager again,
    // which would leave a pointer to a deleted object in the waiting set.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(GetCanvas(), this);
}
} // namespace UI
