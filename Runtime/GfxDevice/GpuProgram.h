#pragma once

// A compiled program of one shader stage, made by a back end. The device
// destroys programs through this base.
class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;
};
