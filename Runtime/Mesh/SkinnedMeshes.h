#pragma once

// Skins every skinned mesh for the frame; the player loop calls it once per
// frame while the graphics device is valid. There are no skinned mesh
// renderers yet, so there is nothing to skin.
void UpdateAllSkinnedMeshes();
