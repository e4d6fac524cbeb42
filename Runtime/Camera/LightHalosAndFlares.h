#pragma once

class Light;

// A light's halo and lens flare follow its state each time they are updated:
// while it draws them and is active and enabled it holds an entry of the halo
// manager or the flare registry, otherwise it gives its entry back.

// The halo glows in the light's colour x intensity, scaled by the render
// settings' halo strength in gamma space, and is strength x range in size.
// Without a halo manager, or when it gives no handle, the light has none.
void UpdateLightHalo(Light& light);
// Directional lights flare from infinity along their forward direction,
// others at their position; brightness and fade speed are the render
// settings'.
void UpdateLightFlare(Light& light);

// Puts the two behind the light list's effects updater, for the render
// settings' refresh of every light; the camera render manager installs them
// while it exists.
void InstallLightEffectsUpdater();
void RemoveLightEffectsUpdater();
