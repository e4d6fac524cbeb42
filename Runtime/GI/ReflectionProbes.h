#pragma once

// Renders the real-time reflection probes due this frame: once per rendered
// frame, after the off-screen cameras and before the on-screen ones.
void UpdateRealtimeReflectionProbes();
