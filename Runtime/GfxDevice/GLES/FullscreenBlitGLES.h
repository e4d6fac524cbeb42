#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"

#include <cstdint>

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// Copies a texture into the bound framebuffer by drawing one triangle that
// covers the whole target. The program and its buffers are built on first
// use and live until Release.
class FullscreenBlitGLES
{
public:
    enum Variant
    {
        kForceOpaque = 0,
        kKeepAlpha = 1,
    };

    FullscreenBlitGLES() = default;
    FullscreenBlitGLES(const FullscreenBlitGLES&) = delete;
    FullscreenBlitGLES& operator=(const FullscreenBlitGLES&) = delete;

    // Builds on the first call; the variant of that call stays until Release.
    // False when no program could be made.
    bool Prepare(GfxDeviceGLES& device, Variant variant);
    void Release();
    // Forgets the program, buffers and state objects without deleting them:
    // they belonged to a context or device that is gone.
    void Clear();
    // The whole texture over the whole viewport.
    void Blit(GfxDeviceGLES& device, int32_t texture);
    // The source rectangle (in texels of a texture of the given size) into
    // the destination rectangle of the bound target.
    void BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, int32_t texture, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, int destX, int destY, int destWidth, int destHeight);

private:
    void Draw(GfxDeviceGLES& device, int32_t texture, const float uvOffsetAndScale[4]);

    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
};

// The host's one blitter that puts an off-screen frame onto the display's
// surface; the framebuffer managers keep blitters of their own for copies.
// The host clears it when it sets the device's context up; the OpenGL ES
// device releases it when destroyed.
FullscreenBlitGLES& GetHostBlitterGLES();
