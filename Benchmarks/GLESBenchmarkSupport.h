#pragma once

// The OpenGL ES device the device and sprite benchmarks draw with, on the
// software rasterizer so that results do not depend on the machine's GPU.

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <memory>

// A context of the size and an OpenGL ES 3 device on it; null when EGL gives
// no context here or the device does not start.
inline std::unique_ptr<GfxDeviceGLES> CreateLlvmpipeDevice(int width, int height)
{
    if (!CreateTestGLESContext(kHostGLESApi3, width, height))
        return nullptr;
    return std::unique_ptr<GfxDeviceGLES>(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x)));
}

// Clip space is the world: identity view and projection.
inline void SetIdentityViewProjection(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
}
