#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstdint>

class Cubemap;
class Texture;
class Texture2D;
class Texture3D;

// The small textures the engine builds in code at start-up: plain colours, a
// flat normal map, ramps, a halo, light attenuation, a specular lookup,
// random rotations, dither masks, a black cube and one default texture per
// dimension. They are bound to the device's built-in texture properties.

// Builds them all once; later calls do nothing.
void InitializeBuiltinTextures();
// Destroys them, so that a later initialisation builds them again.
void CleanupBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
uint32_t GetBlackTextureID();
Texture2D* GetAttenuationTexture();
// The attenuation texture's curve at x = d² / r² (texel i holds i / 1024):
// 1 / (1 + 25x), fading linearly to 0 between x = 0.64 and 1, and 0 beyond.
float GetAttenuationTextureValue(float x);
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
uint32_t GetBlackCubeTextureID();
// The texture bound for an unassigned property of a dimension: 2D for 2 and
// 5 (any), 3D for 3 (0 without 3D support), cube for 4, and 0 otherwise.
uint32_t GetDefaultTextureIDForDimension(int dimension);
// A built-in texture by its name ("OrvexWhite" and so on), or null.
Texture* FindBuiltinTexture(const char* name);
