/*
 * Compiles the Metal text of a shader pass into one GPU function and, when the program is applied,
 * converts its parameter values into the bytes the function reads. Loading runs once from Create:
 * the tag picks the stage, the rest is compiled, and the entry function is looked up in the
 * library. Applying walks the packed values buffer with one cursor, which yields both the
 * constants and the place where the texture bindings begin. The cursor therefore has to pass over
 * values that are not written, too. The vector and matrix writers share the element conversions
 * and differ in how they treat shorts.
 */
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/ConstBufferRingMetal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The length of "metal_vs"; the comparison and the skip to the source both rely on it.
constexpr size_t kProgramTagLength = 8;
constexpr const char* kEntryFunctionName = "xlatMtlMain";

// Values out of range saturate and NaN gives 0, where a plain conversion
// would be undefined.
int32_t TruncateToInt32(float value)
{
    // NaN has to be caught first: both range comparisons below are false for it, so it would reach
    // the conversion.
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // 2147483648 is 2 to the 31st, which a float holds exactly, while the largest int32_t has no
    // exact float; hence the bound is one above the maximum and the test includes equality.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

uint32_t TruncateToUInt32Saturating(float value)
{
    // Written as a negation so that NaN, for which the comparison is false, gives 0 along with
    // zero and negative values.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(value);
}

size_t ComponentBytes(int type)
{
    // Must agree with what StoreElement and StoreElements write, since the room checks rest on
    // these sizes. Unknown types count 4 bytes because they are stored as 32-bit integers.
    switch (type)
    {
    case kConstantBoolMetal: return 1;
    case kConstantHalfMetal:
    case kConstantShortMetal: return 2;
    default: return 4;
    }
}

// Halves through the shared float-to-half tables.
void FloatToHalfArray(const float* values, uint16_t* halves, int count)
{
    for (int i = 0; i < count; ++i)
        halves[i] = FloatToHalf(values[i]);
}

template<class T>
void StoreConstant(uint8_t*& destination, T value)
{
    // Copied bytewise because the destination may be unaligned for T, as a parameter's offset is
    // taken as it comes.
    std::memcpy(destination, &value, sizeof(value));
    destination += sizeof(value);
}

// One element as the type stores it; `unsignedShorts` is the matrix form of
// shorts.
void StoreElement(uint8_t*& destination, int type, float value, bool unsignedShorts)
{
    switch (type)
    {
    case kConstantFloatMetal: StoreConstant(destination, value); break;
    case kConstantBoolMetal: StoreConstant(destination, uint8_t(value != 0.0f ? 1 : 0)); break;
    case kConstantShortMetal:
        // The two forms differ for negative values: -1.0 gives 0xFFFF as a vector component but 0
        // as a matrix element. Values above 65535 wrap in both, so 70000.0 is stored as 4464.
        StoreConstant(destination, unsignedShorts ? uint16_t(TruncateToUInt32Saturating(value))
                                                  : uint16_t(int16_t(TruncateToInt32(value))));
        break;
    default: StoreConstant(destination, TruncateToInt32(value)); break;
    }
}

void StoreElements(uint8_t* destination, int type, const float* values, int count, bool unsignedShorts)
{
    // Halves are converted as a whole array and do not reach StoreElement, whose default case
    // would store them as 4-byte integers. The local array holds 16, the largest count the two
    // writers pass.
    if (type == kConstantHalfMetal)
    {
        uint16_t halves[16];
        FloatToHalfArray(values, halves, count);
        std::memcpy(destination, halves, sizeof(uint16_t) * size_t(count));
        return;
    }
    // StoreElement takes the pointer by reference and advances it, so the elements end up tightly
    // packed.
    for (int i = 0; i < count; ++i)
        StoreElement(destination, type, values[i], unsignedShorts);
}

// Parameters outside the first constant buffer have no place in the region.
constexpr size_t kFirstConstantBuffer = 0;
} // namespace

size_t WriteConstantVectorMetal(uint8_t* destination, size_t room, int type, int count, const float value[4])
{
    if (count < 1 || count > 4)
        return 0;
    const size_t bytes = ComponentBytes(type) * size_t(count);
    // A value is written whole or not at all: three halves need 6 bytes, and with 5 left nothing
    // is stored.
    if (bytes > room)
        return 0;
    StoreElements(destination, type, value, count, false);
    return bytes;
}

size_t WriteConstantMatrixMetal(uint8_t* destination, size_t room, int type, const float value[16])
{
    const size_t bytes = ComponentBytes(type) * 16;
    if (bytes > room)
        return 0;
    StoreElements(destination, type, value, 16, true);
    return bytes;
}

GpuKitRef<GpuKitLibrary> CompileMetalLibrary(GpuKitDevice& device, const char* source)
{
    GpuKitRef<GpuKitError> error;
    GpuKitRef<GpuKitLibrary> library = device.NewLibraryWithSource(source, &error);
    // An error does not mean failure, as warnings arrive the same way; callers have to test the
    // returned library instead.
    if (error)
    {
        const std::string& description = error->GetLocalizedDescription();
        PrintConsole("%s\n%s\n\n", description.empty() ? "<unknown>" : description.c_str(),
                     error->GetLocalizedFailureReason().c_str());
        PrintConsoleLines(source, -1);
    }
    return library;
}

GpuProgramMetal* GpuProgramMetal::Create(GpuKitDevice& gpu, const char* text, GfxDevice* device,
                                         ConstBufferRingMetal* ring)
{
    // The program is returned even when loading fails, so the result is not null and
    // m_NotSupported carries the outcome.
    GpuProgramMetal* program = new GpuProgramMetal();
    program->m_Device = device;
    program->m_Ring = ring;
    program->Load(gpu, text != nullptr ? text : "");
    return program;
}

GpuProgramMetal::~GpuProgramMetal() = default;

void GpuProgramMetal::Load(GpuKitDevice& device, const char* text)
{
    m_Stage = std::strncmp(text, "metal_vs", kProgramTagLength) == 0 ? kShaderVertex : kShaderFragment;
    m_ProgramType = m_Stage;
    const size_t length = std::strlen(text);
    // Skips the tag and the separator, so the source starts at index 9. A text of 8 characters or
    // fewer has no source, and the pointer then rests on its terminator instead of passing it.
    const char* source = length > kProgramTagLength ? text + kProgramTagLength + 1 : text + length;
    GpuKitRef<GpuKitLibrary> library = CompileMetalLibrary(device, source);
    if (library)
        LoadFunction(*library, kEntryFunctionName);
    // Set after the lookup, since a library that compiled but lacks the entry function also makes
    // the program unsupported.
    m_NotSupported = !library || !m_Function;
}

void GpuProgramMetal::LoadFunction(const GpuKitLibrary& library, const char* name)
{
    m_Function = library.NewFunctionWithName(name);
    if (!m_Function)
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", name);
}

// Walks the buffer in the order its values were packed: first the parameters outside any constant
// buffer, then those of each buffer in turn. Changing the order here without changing the packing
// would give parameters each other's values.
const uint8_t* GpuProgramMetal::WriteConstants(const GpuProgramParameters& parameters,
                                               const GpuProgramConstantData& data, uint8_t* region,
                                               size_t regionSize) const
{
    if (data.data == nullptr || data.size < parameters.GetValuesSize())
        return nullptr;
    const uint8_t* cursor = data.data;
    const uint8_t* const end = data.data + data.size;
    // Bytes left from an offset to the end of the region, 0 for an offset that is negative or past
    // the end. With a region of 256, offset 250 leaves 6, so a vector of four floats there is
    // skipped.
    const auto room = [regionSize](int32_t offset) {
        return offset >= 0 && size_t(offset) <= regionSize ? regionSize - size_t(offset) : 0;
    };
    // Moves past one value; writes it when it belongs to the first buffer.
    const auto take = [&](const GpuProgramParameters::ValueParameter& p, bool write) {
        // A single vector has no count word. Four floats are read whatever its column count, and
        // the writer converts the first p.columns of them.
        if (!p.isMatrix && p.arraySize == 1)
        {
            float value[4];
            std::memcpy(value, cursor, sizeof(value));
            cursor += GpuProgramParameters::kVectorValueSize;
            if (write && region != nullptr && room(p.index) > 0)
                WriteConstantVectorMetal(region + p.index, room(p.index), p.backEndValue, p.columns, value);
            return;
        }
        // A count word, then that many floats.
        int32_t count = 0;
        std::memcpy(&count, cursor, sizeof(count));
        // Limits the count to the words that remain behind the count word: with 68 bytes left, a
        // count of 100 becomes 68 / 4 - 1 = 16. A negative count becomes 0.
        const size_t words = size_t(std::clamp(count, 0, int32_t((end - cursor) / 4) - 1));
        // Zeroed so that a matrix with fewer than 16 floats in the buffer gets 0 for the remaining
        // elements.
        float value[16] = {};
        std::memcpy(value, cursor + sizeof(count), std::min<size_t>(words, 16) * sizeof(float));
        // Passes every counted word, including those beyond the 16 copied, so that the next
        // parameter is read from its own start.
        cursor += sizeof(count) + words * sizeof(float);
        if (write && p.isMatrix && region != nullptr && room(p.index) > 0)
            WriteConstantMatrixMetal(region + p.index, room(p.index), p.backEndValue, value);
    };
    for (const GpuProgramParameters::ValueParameter& p : parameters.GetValueParams())
        take(p, false);
    const auto& buffers = parameters.GetConstantBuffers();
    // Later buffers are walked without writing, because the texture bindings start only after the
    // last value.
    for (size_t buffer = 0; buffer < buffers.size(); ++buffer)
        for (const GpuProgramParameters::ValueParameter& p : buffers[buffer].valueParams)
            take(p, buffer == kFirstConstantBuffer);
    return cursor;
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& parameters, const GpuProgramConstantData& data)
{
    // A program created without a device or ring has nowhere to write or bind.
    if (m_Device == nullptr || m_Ring == nullptr)
        return;
    const uint8_t* textures =
        WriteConstants(parameters, data, m_Ring->GetStageRegion(m_Stage), size_t(m_Ring->GetStageRegionSize(m_Stage)));
    // By now the constants are in the ring; a buffer too short for its texture bindings loses just
    // the binding, not the constants.
    if (textures == nullptr || size_t(data.data + data.size - textures) <
                                   parameters.GetTextureParams().size() * GpuProgramParameters::kTextureValueSize)
        return;
    parameters.BindTextures(*m_Device, m_Stage, textures);
}
