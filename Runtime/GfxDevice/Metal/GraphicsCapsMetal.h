#pragma once

struct GraphicsCaps;
class GpuKitDevice;

// The capability record for Metal: fixed values of the back end, the GPU's
// name, and a quarter of the physical memory (rounded up to a power of two)
// as video memory.
void FillCapsMetal(GraphicsCaps& caps, const GpuKitDevice& device, int physicalMemoryMB);
