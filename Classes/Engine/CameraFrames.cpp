/*
 * Stores a camera frame's native texture in the given record, marks it new and points the record's
 * engine texture at it; null records are ignored.
 */
#include "Classes/Engine/CameraFrames.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

void ReceiveCameraFrame(uintptr_t nativeTexture, void* cameraTexture)
{
    auto* record = static_cast<CameraTextureRecord*>(cameraTexture);
    if (record == nullptr)
        return;
    record->nativeTexture = nativeTexture;
    record->hasNewFrame = true;
    GetGfxDevice().RegisterNativeTexture(record->textureID, intptr_t(nativeTexture));
}
