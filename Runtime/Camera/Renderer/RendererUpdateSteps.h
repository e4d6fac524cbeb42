#pragma once

// The particle renderers' part of bringing renderers up to date before a
// render: the particle module, when registered, finishes its frame's jobs.
void UpdateParticleRenderers();
