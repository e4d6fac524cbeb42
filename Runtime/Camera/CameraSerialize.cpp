/*
 * Passes a camera's settings, field by field, through whichever transfer object it is given, so
 * one ordered list defines the layout for each transfer type. The base class goes first, then the
 * camera's own fields, with alignment calls between some of them. The culling mask takes a detour
 * through a small wrapper, which gives it a nested, versioned node and upgrades old masks as they
 * are loaded.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// The meta flag the stored layout carries on the clear settings and the field of view.
constexpr uint32_t kStoredMetaFlag = 0x800;
// The background colour node's own flag beside it.
constexpr uint32_t kColorNodeMetaFlag = 0x200000;
constexpr uint32_t kLayerBitsMetaFlags = 0x400001;

// A layer mask, stored as "BitField" of version 2.
struct LayerMaskField
{
    // Refers to the caller's mask, so a value that is read, or upgraded afterwards, lands there
    // with no copy back.
    uint32_t& bits;
};
} // namespace

template<>
struct SerializeTraits<LayerMaskField>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(LayerMaskField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.bits, "m_Bits", kLayerBitsMetaFlags);
        // Version 1 masks had 16 layers; bit 5 stood for the upper ones as well.
        if constexpr (requires { transfer.IsStoredVersion(1); })
        {
            // A version 1 value of 0x21 has bit 5 set and becomes 0xFFFF0021, while 0x01 stays as
            // it is. The test needs the loaded bits, so it must follow the transfer.
            if (transfer.IsStoredVersion(1) && (data.bits & 0x20) != 0)
                data.bits |= 0xFFFF0000u;
        }
    }
};

template<class TransferFunction>
void Camera::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kStoredMetaFlag);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kStoredMetaFlag | kColorNodeMetaFlag);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kStoredMetaFlag);
    transfer.Transfer(m_Orthographic, "orthographic");
    // The alignment is part of the stored layout: moving or dropping it would shift the fields
    // after it.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // Transfer takes a non-const reference, so the wrapper needs a named local.
    LayerMaskField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Camera)
