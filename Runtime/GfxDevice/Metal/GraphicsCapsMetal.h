#pragma once

struct GraphicsCaps;
class GpuKitDevice;

// The capability record for Metal: fixed values of the back end, the GPU's
// name, a quarter of the physical memory (rounded up to a power of two) as
// video memory, and "metal " as the sub-program name of the shader texts it
// runs.
void FillCapsMetal(GraphicsCaps& caps, const GpuKitDevice& device, int physicalMemoryMB);
