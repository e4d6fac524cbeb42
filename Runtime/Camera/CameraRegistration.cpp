#include "Runtime/Camera/CameraRegistration.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"

void RegisterCamera()
{
    RegisterTerrainRenderingStartup();
    RegisterRenderers();
    RegisterSpriteRenderer();
}
