#pragma once

// A camera's image filters: full-screen steps that script behaviours on the
// camera's game object supply (OnRenderImage), the intermediate targets the
// camera renders into while filters need them, and the engine's blit.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Objects/PPtr.h"

class Component;
class Material;
class MoxtarBehaviour;
class RenderTexture;
class Shader;
class Texture;

// One registered filter.
struct PostEffectEntry
{
    // Held by reference: a filter may destroy another's behaviour while the chain runs.
    PPtr<MoxtarBehaviour> component;
    ImageFilterFunction callback = nullptr;
    // The filter writes low dynamic range.
    bool outputsLowRange = false;
    // The filter runs right after the opaque geometry.
    bool runsAfterOpaque = false;
};

class PostEffectStack
{
public:
    PostEffectStack();
    ~PostEffectStack();
    PostEffectStack(const PostEffectStack&) = delete;
    PostEffectStack& operator=(const PostEffectStack&) = delete;

    // Filters are ordered by their component's place on its game object;
    // equal places keep the order of addition.
    void Insert(const PostEffectEntry& entry);
    void Erase(const MoxtarBehaviour& component, ImageFilterFunction callback);
    bool HasFilters() const { return HasOpaqueFilters() || !m_FinalStageEffects.empty(); }
    bool HasOpaqueFilters() const { return !m_OpaqueStageEffects.empty(); }

    // Takes the scene and mid targets for one render when filters (or force,
    // a deferred path) need them.
    void AcquireTargets(bool force, bool hdr, int antiAliasing);
    RenderTexture* SceneTarget() const { return m_SceneTarget; }
    RenderTexture* ContinueTarget() const { return m_ContinueTarget; }
    RenderTexture* TargetAfterOpaqueStage(bool force, bool directToBackBuffer) const;
    // Runs the opaque-stage or the final filter chain into the final target;
    // the final stage returns the render's targets to the pool.
    void RunStage(RenderTexture* finalTarget, bool force, bool opaqueStage, bool directToBackBuffer, bool hdr);
    // Returns whatever the render still holds (a render that ended early).
    void ReleaseTargets();

    // A full-target quad through the material's pass (-1 all passes) reading
    // the source as "_MainTex", into the destination (null the back buffer).
    static void DrawWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass,
                                 bool setTarget, int face);
    // Through "Hidden/BlitCopy"; without a source, a copy of the current target.
    static void CopyTexture(Texture* source, RenderTexture* destination);
    // The material of "Hidden/BlitCopy", made on first use; null (reported)
    // while the shader is missing.
    static Material* AcquireCopyMaterial();
    // The camera layer's clean-up: the copy material goes and is made again on next use.
    static void ReleaseCopyMaterial();

private:
    void ReleaseUnlessTarget(RenderTexture*& texture);

    dynamic_array<PostEffectEntry> m_OpaqueStageEffects;
    dynamic_array<PostEffectEntry> m_FinalStageEffects;
    RenderTexture* m_SceneTarget = nullptr;
    RenderTexture* m_MidTarget = nullptr;
    RenderTexture* m_ContinueTarget = nullptr;
};

// A shader by name, else the built-in resource of the file; null when neither exists.
Shader* FindCameraShader(const char* name, const char* builtinFile);

// A temporary render texture of the pool; sizes below 1 take the current
// camera's pixel size (the device's target size without a camera).
RenderTexture* GetCameraTemporaryTexture(int width, int height, int depthFormat, int colorFormat, int options,
                                         int readWrite, int antiAliasing);
