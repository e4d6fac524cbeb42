/*
 * Pairs kGfxRendererMetal with the address of CreateGfxDeviceMetal; the factory itself does not
 * run here.
 */
#include "Runtime/GfxDevice/Metal/GfxDeviceMetalRegistration.h"

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

void RegisterGfxDeviceMetal()
{
    SetGfxDeviceBackEndFactory(kGfxRendererMetal, &CreateGfxDeviceMetal);
}
