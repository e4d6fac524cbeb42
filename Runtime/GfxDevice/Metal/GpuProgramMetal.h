#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ConstBufferRingMetal;
class GfxDevice;

// The Metal form of a GPU program: one vertex or fragment function compiled
// from the Metal text of a shader pass. The text is an 8-character tag
// ("metal_vs" for a vertex program; any other tag makes a fragment program),
// one separator character and the source, whose entry function is always
// "xlatMtlMain". Before each draw the program writes the values of its first
// constant buffer's parameters into its stage's region of the constant ring
// and binds its textures.
class GpuProgramMetal final : public GpuProgram
{
public:
    // A program whose source does not compile, or lacks the entry function,
    // is reported and made unsupported. A program made for a device writes
    // into that device's constant ring and binds its textures there; one
    // made without (for its text alone) applies nothing.
    static GpuProgramMetal* Create(GpuKitDevice& gpu, const char* text, GfxDevice* device = nullptr,
                                   ConstBufferRingMetal* ring = nullptr);
    ~GpuProgramMetal() override;

    ShaderType GetStage() const { return m_Stage; }
    GpuKitFunction* GetFunction() const { return m_Function.Get(); }
    // The label of the pipelines it is the fragment function of.
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

    // Writes the constant values into its stage's region of the ring (the
    // device has reserved it), then binds its textures on the device.
    void ApplyGpuProgram(const GpuProgramParameters& parameters, const GpuProgramConstantData& data) override;
    // The values of the first constant buffer's parameters from the values
    // buffer (PrepareValues's layout) into the region, each converted to its
    // parameter's type; values that would reach past the region are skipped.
    // Returns where the texture bindings start in the buffer, or null when
    // the buffer is too short for the values.
    const uint8_t* WriteConstants(const GpuProgramParameters& parameters, const GpuProgramConstantData& data,
                                  uint8_t* region, size_t regionSize) const;

private:
    GpuProgramMetal() = default;
    void Load(GpuKitDevice& device, const char* text);
    void LoadFunction(const GpuKitLibrary& library, const char* name);

    std::string m_Label;
    GpuKitRef<GpuKitFunction> m_Function;
    ShaderType m_Stage = kShaderFragment;
    GfxDevice* m_Device = nullptr;
    ConstBufferRingMetal* m_Ring = nullptr;
};

// The library of Metal source; compilation errors (and warnings, which still
// give a library) are printed with the source.
GpuKitRef<GpuKitLibrary> CompileMetalLibrary(GpuKitDevice& device, const char* source);

// Parameter value types of the constant layout.
enum ConstantTypeMetal
{
    kConstantFloatMetal = 0,
    kConstantIntMetal = 1,
    kConstantBoolMetal = 2,
    kConstantHalfMetal = 3,
    kConstantShortMetal = 4,
};

// Writes `count` (1 to 4) components of a vector as the type stores them:
// float and int 4 bytes each (ints truncated toward zero), bool one byte
// each (1 when not 0), half and short 2 bytes each (shorts truncated to a
// 32-bit integer, then its low 16 bits). Answers the bytes written, 0 when
// they do not fit into `room`.
size_t WriteConstantVectorMetal(uint8_t* destination, size_t room, int type, int count, const float value[4]);
// Writes the 16 elements of a matrix: float 64 bytes, bool 16, half 32,
// short 32 (each converted to an unsigned 32-bit integer, saturating, then its
// low 16 bits), any other type as 32-bit integers truncated toward zero.
size_t WriteConstantMatrixMetal(uint8_t* destination, size_t room, int type, const float value[16]);
