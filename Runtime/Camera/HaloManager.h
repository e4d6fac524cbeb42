#pragma once

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

// Every halo of the process: soft glowing discs around points in the world,
// drawn among the transparent objects when the render loops reach queue 3000.
// Each halo is a camera-facing square of eight triangles whose centre is
// pulled towards the camera, so the glow fades where it meets geometry.
class HaloManager final : public Renderable
{
public:
    struct Halo
    {
        Vector3f position;
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f;
        int32_t handle = 0;
        uint32_t layers = 1;
    };

    // The render queue the manager draws at.
    static constexpr int kRenderQueue = 3000;
    // Halos past this many are not drawn: one chunk of 21 vertices each.
    static constexpr int kMaxDrawnHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;

    // 1 when the list is empty, else the last halo's handle plus 1; the new
    // halo sits at the origin, black, of size 1 on layer 0.
    int32_t InsertHalo();
    // Unknown handles change nothing.
    void ChangeHalo(int32_t handle, const Vector3f& position, const ColorRGBAf& color, float size, uint32_t layers);
    void EraseHalo(int32_t handle);

    const std::vector<Halo>& GetHalos() const { return m_Halos; }

    void Render(const CameraCullRecord& cullResults, Lumacode::GlobalShaderState& passContext) override
    {
        DrawHalos(cullResults, passContext);
    }
    // For the render manager's current camera; nothing with a replacement shader.
    void DrawHalos(const CameraCullRecord& cullResults, Lumacode::GlobalShaderState& passContext);

private:
    std::vector<Halo> m_Halos;
};

// The halo colour at view-space depth z (negative in front): black where the
// halo touches the camera at z = -size, its own colour from z = -2 size on.
ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float z, float size);

// r, g and b from gamma to linear, as halos and flares hand them to shaders
// in linear colour space; alpha unchanged.
ColorRGBA32 ColorToLinear(ColorRGBA32 color);

// Created and registered by InitializeCameraRenderManager, destroyed by its
// clean-up; null outside.
HaloManager* HaloManagerInstance();
void CreateHaloManager(CameraRenderManager& manager);
void DestroyHaloManager(CameraRenderManager& manager);
