#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/SkinnedMeshes.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Objects/ClassList.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/Mesh.h"

class GPUSkinningPoseBuffer;
class JobBatchDispatcher;

// What the animation module's skinning-pose job (SkinnedPoseJobHook.h)
// reads to write a renderer's skinning matrices from its animator's skeleton.
// The job frees the record and releases the reference to the mesh data it holds.
struct SkinMatrixJobData
{
    Component* animator = nullptr;
    const uint16_t* skeletonIndices = nullptr;
    uint32_t rootSkeletonIndex = 0;
    int32_t boneCount = 0;
    // Holds the bind poses; null when the matrices are wanted without them.
    const SharedMeshData* mesh = nullptr;
    Matrix4x4f* output = nullptr;
};

// What skinning asks of a cloth of the physics module after its simulation;
// the physics module's cloth implements it, and takes its skinned vertices
// through the module in cloth mode.
class SkinnedMeshCloth
{
public:
    virtual ~SkinnedMeshCloth() = default;
    virtual AABB GetWorldBounds() const = 0;
};

// The player's skinning settings: the quality level's "blendWeights" and the
// "gpuSkinning" player setting. The player sets them; the camera library
// cannot read its settings.
struct SkinningSettings
{
    int32_t blendWeights = 4;
    bool gpuSkinning = false;
};
SkinningSettings& GetSkinningSettings();

// PrepareSkin flags.
enum SkinPrepareFlags
{
    kSkinKeepDestinationBuffer = 1,
    kSkinToCPUArray = 2,
    kSkinOnGPUAllowed = 8,
};

// A renderer that deforms its mesh by bones and blend shapes every frame. It
// is on the skinning list while it is in the renderer scene. The class is not
// registered in the player (no skinned renderer comes from data); code that
// needs one registers it.
class SkinnedMeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = AbsentClassID(137);
    static constexpr int kBaseClassID = ClassID::Renderer;
    static constexpr const char* kClassName = "SkinnedMeshRenderer";
    static constexpr bool kIsAbstract = false;

    explicit SkinnedMeshRenderer(MemoryLabel label) : Renderer(label, kRendererSkinnedMesh) {}
    ~SkinnedMeshRenderer() override;
    int GetClassID() const override { return kClassID; }
    // Draws the submesh from the vertices skinning wrote this frame; nothing
    // when the renderer was not skinned.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void AddToScene() override;
    void RemoveFromScene() override;

    void SetMesh(InstanceID mesh);
    Mesh* GetMesh() const { return m_Mesh; }
    void SetBones(const InstanceID* bones, int count);
    void SetRootBone(InstanceID bone) { m_RootBone.SetInstanceID(bone); }
    // 1, 2 or 4 bones per vertex; 0 takes the quality level's.
    void SetQuality(int bonesPerVertex) { m_Quality = bonesPerVertex; }
    void SetBlendShapeWeight(int channel, float weight);
    void SetCloth(SkinnedMeshCloth* cloth) { m_Cloth = cloth; }
    SkinnedMeshCloth* GetCloth() const { return m_Cloth; }
    void SetGPUPoseBuffer(GPUSkinningPoseBuffer* buffer) { m_PoseBuffer = buffer; }
    VertexBuffer* GetDestinationBuffer() const { return m_DestinationBuffer; }
    const dynamic_array<uint8_t>& GetClothVertices() const { return m_ClothVertices; }

    Transform* GetActualRootBone() const;
    bool UseGPUSkinning() const;
    void BindToAnimator();
    void ClearAnimatorBinding();
    bool IsBoundToAnimator() const { return m_Animator != nullptr; }

    SkinJobRecord* PrepareSkin(int flags, JobBatchDispatcher& dispatcher);
    // Hands the record to the GPU, or fills the geometry job that skins it on
    // the CPU and returns true.
    bool SubmitSkin(SkinJobRecord* record, bool lastGPUSkinned, GeometryJobData& job);

    // After the cloth simulation: writes each cloth's vertices into its
    // renderer's vertex buffer and takes the cloth's bounds as the renderer's.
    static void CopyClothResults(const std::vector<SkinnedMeshRenderer*>& renderers);
    void UpdateLocalAABB() override;

    // The skinning list, in registration order.
    static const ListHead& GetSkinnedList();

private:
    bool ComputeBoneMatrices(const Matrix4x4f& base, Matrix4x4f* matrices, int bones);
    SkinMatrixJobData* CreateSkinMatrixJobData(Mesh& mesh, Matrix4x4f* output, int bones);
    // The skeleton node of the mesh's root: the animator's own node on its
    // game object, else the node of the mesh's root bone or of the path to
    // the renderer; -1 when it has none.
    int32_t FindRootSkeletonNode(const Mesh& mesh, Component& animator) const;
    static void OnAnimatorEvent(void* userData, Object* sender, int eventKind);
    void PrepareDestinationBuffer(bool gpu, uint32_t bytes);

    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones = dynamic_array<PPtr<Transform>>(kMemRenderer);
    PPtr<Transform> m_RootBone;
    int32_t m_Quality = 0;
    dynamic_array<float> m_BlendShapeWeights = dynamic_array<float>(kMemRenderer);
    Component* m_Animator = nullptr;
    dynamic_array<uint16_t> m_SkeletonIndices = dynamic_array<uint16_t>(kMemRenderer);
    uint32_t m_RootSkeletonIndex = 0;
    JobFence m_SkinMatrixFence;
    VertexBuffer* m_DestinationBuffer = nullptr;
    GfxBufferUsage m_DestinationUsage = kGfxBufferStatic;
    GPUSkinningPoseBuffer* m_PoseBuffer = nullptr;
    SkinnedMeshCloth* m_Cloth = nullptr;
    dynamic_array<uint8_t> m_ClothVertices = dynamic_array<uint8_t>(kMemRenderer);
    uint32_t m_GeometryJobHandle = 0;
    // The destination buffer holds the vertices of the last skinning of the mesh.
    bool m_HasSkinnedVertices = false;
    AABB m_LocalAABB;
    // Until a cloth gives them, the renderer keeps the bounds it has.
    bool m_LocalAABBPending = true;
    ChannelMask m_ChannelMask = 0;
    ListNode<SkinnedMeshRenderer> m_SkinnedNode{this};
};
