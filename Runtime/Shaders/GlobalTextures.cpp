/*
 * Writes a texture with neutral tiling into the global property sheet.
 */
#include "Runtime/Shaders/GlobalTextures.h"

#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

void SetGlobalTexture(const Texture* texture, FastPropertyName name)
{
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    // A call made too early is dropped, not queued, so it has to be repeated.
    if (state == nullptr || state->sheet == nullptr)
        return;
    state->sheet->SetTexture(name, texture);
    state->sheet->SetTextureScale(name, 1.0f, 1.0f);
    state->sheet->SetTextureOffset(name, 0.0f, 0.0f);
}
