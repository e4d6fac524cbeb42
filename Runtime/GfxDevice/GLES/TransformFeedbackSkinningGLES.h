#pragma once

#include "Runtime/GfxDevice/GPUSkinning.h"

#include <cstdint>
#include <memory>

class GfxDeviceGLES;
class GLDispatchGLES;
class Matrix4x4f;

// How bone matrices reach a skinning program: three vec4 rows per bone as
// plain uniforms (0), in a uniform buffer (1) or in a float texture (2).
class TFMethod
{
public:
    explicit TFMethod(uint32_t kind) : m_Kind(kind) {}
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;
    virtual ~TFMethod() = default;

    virtual float* BeginUpdate(uint32_t floatCount) = 0;
    virtual void EndUpdate() = 0;
    // The location is what the program recorded for this kind.
    virtual void Bind(int location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHold(uint32_t boneCapacity) const = 0;

    uint32_t GetKind() const { return m_Kind; }

private:
    uint32_t m_Kind;
};

class TransformFeedbackSkinPoseBuffer final : public GPUSkinningPoseBuffer
{
public:
    uint32_t GetBoneCapacity() const override { return m_BoneCapacity; }
    TFMethod* GetMethod() const { return m_Method.get(); }
    // Bone counts are rounded up to a multiple of 8; a transport that cannot
    // carry the new count is replaced.
    void Update(const Matrix4x4f* bones, int boneCount);

private:
    uint32_t m_BoneCapacity = 0;
    std::unique_ptr<TFMethod> m_Method;
};

// Queues the request and, with its flush flag, skins every queued request
// into its destination with rasterisation off.
void SkinOnGPUTransformFeedback(GfxDeviceGLES& device, const GPUSkinningInfo& info);
// Deletes every cached skinning program (shutdown, context recreation).
void ReleaseTransformFeedbackSkinning(GLDispatchGLES& dispatch);
