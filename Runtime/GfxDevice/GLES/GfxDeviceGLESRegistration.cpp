/*
 * Registers the same creation function, CreateGfxDeviceGLES, for both OpenGL ES renderer types, so
 * one back end serves both.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLESRegistration.h"

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

void RegisterGfxDeviceGLES()
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES20, &CreateGfxDeviceGLES);
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, &CreateGfxDeviceGLES);
}
