#pragma once

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

class Component;

// The component that animates its game object's hierarchy with a controller.
class Animator : public DirectorPlayer
{
public:
    DECLARE_CLASS_CONSTANTS(Animator)
    DECLARE_OBJECT_SERIALIZE()

    // When to animate while no renderer below the animator is visible.
    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2,
    };
    // Which clock drives the animator.
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };

    explicit Animator(MemoryLabel label) : DirectorPlayer(label) {}
    ~Animator() override;
    int GetClassID() const override { return kClassID; }

    void Reset() override;
    void Deactivate(int mode) override;
    void CleanupBeforeDelete() override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The hash by which parameters, states and paths are named: the CRC-32
    // of the name's UTF-8 bytes up to the first NUL, read as a signed number;
    // 0 for a null or empty name. Equal to the ID the evaluation core gives
    // the same name, whenever it is computed: there is no table to fill first.
    static int32_t StringToHash(const char* name);

    // Collects the renderers below the animator and follows their visibility;
    // with culling mode 0 the animator is simply visible.
    void InitializeVisibilityCulling();
    void SetVisible(bool visible) { m_Visible = visible; }
    bool IsVisible() const { return m_Visible; }

    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    const PPtr<Avatar>& GetAvatarReference() const { return m_Avatar; }
    const PPtr<RuntimeAnimatorController>& GetControllerReference() const { return m_Controller; }
    void SetController(const PPtr<RuntimeAnimatorController>& controller) { m_Controller = controller; }

    // Registers the message handlers; run once by the class set-up.
    static void InitializeClass();

private:
    static void OnRendererEvent(void* userData, Object* sender, int eventKind);
    void UnregisterFromRenderers();

    // No avatar class exists in this build: the reference is kept, written
    // and remapped but never resolves.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    bool m_Visible = false;
    dynamic_array<Component*> m_Renderers;
};
