/*
 * Builds the parameter table of a program from what a back end reflects, adding up the bytes its
 * values will take, and judges from a text's prefix whether the current device can run it.
 * Constant buffers must be added before the value parameters that lie in them, because those name
 * their buffer by index. Once the parameters are in, Finalize sorts them and builds the lookup
 * that FindValueParam searches. The adders also report names to an optional GpuProgramUsedNames,
 * which counts the bytes of a name once however many programs read it.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// GL context levels of the capability record: 1 OpenGL ES 2.0, 2 ES 3.0, 3
// and 4 ES 3.1, 6 to 13 desktop OpenGL 3.2 to 4.5.
constexpr int kLevelES20 = 1;
constexpr int kLevelES30 = 2;
constexpr int kLevelES31 = 3;
constexpr int kLevelES31AEP = 4;
constexpr int kLevelGL32 = 6;
constexpr int kLevelGL43 = 11;
constexpr int kLevelGL45 = 13;

// Which of a desktop context's ES compatibility flags lets it run a text.
enum CompatibilityFlag
{
    kNoCompatibility,
    kES2Compatibility,
    kES3Compatibility,
    kES31Compatibility,
};

// One row of the prefix table: a context passes when its level lies in the range, both ends
// included, or when it has the compatibility flag.
struct GLProgramTextPrefix
{
    const char* text;
    // A lowest level above the highest makes the range empty, as in the "!!GLSL" row (1 to 0):
    // such a text is recognised as OpenGL but no level accepts it.
    int lowestLevel;
    int highestLevel;
    CompatibilityFlag compatibility;
};

// In the order they are tested: a longer prefix before the one it starts with.
constexpr GLProgramTextPrefix kGLPrefixes[] = {
    {"!!GLSL", 1, 0, kNoCompatibility},
    {"!!GLES31AEP", kLevelES31AEP, kLevelES31AEP, kES31Compatibility},
    {"!!GLES31", kLevelES31, kLevelES31AEP, kES31Compatibility},
    {"!!GLES3", kLevelES30, kLevelES31AEP, kES3Compatibility},
    {"!!GLES", kLevelES20, kLevelES31AEP, kES2Compatibility},
    {"!!GL3x", kLevelGL32, kLevelGL45, kNoCompatibility},
    {"!!GL4x", kLevelGL43, kLevelGL45, kNoCompatibility},
};

// Texts of graphics APIs no back end of this engine runs.
constexpr const char* kForeignPrefixes[] = {
    "vs_", "ps_", "gs_", "hs_", "ds_", "!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0",
};

// Stops at the end of a shorter text, since strncmp ends at its terminating zero.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool HasCompatibility(const GraphicsCapsGLES& gles, CompatibilityFlag flag)
{
    switch (flag)
    {
    case kES2Compatibility: return gles.hasES2Compatibility;
    case kES3Compatibility: return gles.hasES3Compatibility;
    case kES31Compatibility: return gles.hasES31Compatibility;
    case kNoCompatibility: break;
    }
    return false;
}

bool IsOpenGLRenderer(GfxRendererType type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// -1 means no name and has to be excluded first: cast to unsigned it is 0xFFFFFFFF and would pass
// the comparison. Other names count as built-in once one of the top two bits is set.
bool IsBuiltinName(int32_t name)
{
    return name != -1 && uint32_t(name) >= 0x40000000u;
}

void AddUsedName(GpuProgramUsedNames* usedNames, int32_t name, uint32_t size)
{
    if (usedNames != nullptr)
        usedNames->Add(name, size);
}
} // namespace

int AcceptGLProgramTextPrefix(const char* text, const GraphicsCapsGLES& gles)
{
    if (text == nullptr)
        return -1;
    // The first matching row decides, even when it refuses. On a level 3 context without the ES
    // 3.1 flag, "!!GLES31AEP" gives 0 and never falls through to the "!!GLES31" row, which would
    // have accepted it.
    for (const GLProgramTextPrefix& prefix : kGLPrefixes)
    {
        if (!StartsWith(text, prefix.text))
            continue;
        const bool accepted = (gles.glLevel >= prefix.lowestLevel && gles.glLevel <= prefix.highestLevel) ||
                              HasCompatibility(gles, prefix.compatibility);
        return accepted ? int(std::strlen(prefix.text)) : 0;
    }
    return -1;
}

// The tests run from OpenGL to Metal to the foreign prefixes, and a text none of them knows is
// kept.
bool IsGpuProgramTextSkipped(const char* text)
{
    const GfxRendererType type = GetRealGfxDevice().GetRendererType();
    // The null renderer keeps every text, whatever API it is for.
    if (type == kGfxRendererNull || text == nullptr)
        return false;
    const int accepted = AcceptGLProgramTextPrefix(text, GetGraphicsCaps().gles);
    // 0 and above both mean an OpenGL text. It is kept only if the renderer is an OpenGL one and
    // the context accepts it, so another renderer skips it even when the capability record would
    // allow its level.
    if (accepted >= 0)
        return !(IsOpenGLRenderer(type) && accepted > 0);
    if (StartsWith(text, "metal_vs") || StartsWith(text, "metal_fs"))
        return type != kGfxRendererMetal;
    return std::any_of(std::begin(kForeignPrefixes), std::end(kForeignPrefixes),
                       [text](const char* prefix) { return StartsWith(text, prefix); });
}

void GpuProgramUsedNames::Add(int32_t name, uint32_t size)
{
    if (IsBuiltinName(name))
        return;
    // Inserting at the lower bound keeps the names sorted, which this search and the one in
    // Contains both depend on.
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    // A name already entered keeps the size it was first added with; a second Add with a different
    // size changes nothing.
    if (at != names.end() && *at == name)
        return;
    names.insert(at, name);
    valueSize += size;
}

bool GpuProgramUsedNames::Contains(int32_t name) const
{
    return std::binary_search(names.begin(), names.end(), name);
}

// Empties the lists but keeps the record, so it can be filled again for another gathering.
void PatchRecord::Clear()
{
    for (dynamic_array<PatchEntry>& list : lists)
        list.clear();
}

// An index outside the constant buffers, not just -1, selects the loose parameters. The reference
// points into a growing container, so use it before another constant buffer is added.
dynamic_array<GpuProgramParameters::ValueParameter>& GpuProgramParameters::ValueParamsOf(int constantBuffer)
{
    if (constantBuffer >= 0 && constantBuffer < int(m_ConstantBuffers.size()))
        return m_ConstantBuffers[size_t(constantBuffer)].valueParams;
    return m_ValueParams;
}

void GpuProgramParameters::AddVectorParam(int32_t name, int32_t index, int32_t backEndValue, int columns,
                                          int constantBuffer, GpuProgramUsedNames* usedNames, int arraySize)
{
    ValueParameter param;
    param.nameID = name;
    param.index = index;
    // Sizes of 0 and below become 1, so a plain vector and an unset array size are treated alike.
    param.arraySize = std::max(arraySize, 1);
    param.backEndValue = backEndValue;
    param.columns = uint8_t(columns);
    ValueParamsOf(constantBuffer).push_back(param);
    // A single vector takes 16 bytes; an array takes 68 whatever its length, so sizes 2 and 10
    // cost the same.
    const uint32_t size = param.arraySize > 1 ? kMatrixValueSize : kVectorValueSize;
    m_ValuesSize += int32_t(size);
    m_Status = kStatusChanged;
    AddUsedName(usedNames, name, size);
}

void GpuProgramParameters::AddMatrixParam(int32_t name, int32_t index, int32_t backEndValue, int rows, int columns,
                                          int constantBuffer, GpuProgramUsedNames* usedNames, int arraySize)
{
    // Only a single matrix can be a per-draw one; an array with such a name is stored as an
    // ordinary parameter.
    const int perDraw = arraySize <= 1 ? GetBuiltinPerDrawMatrixIndex(name) : -1;
    if (perDraw >= 0)
    {
        // The buffer's name ID in the low 16 bits, its bind index in the high
        // 16 bits; 0 for a loose matrix.
        int32_t buffer = 0;
        if (constantBuffer >= 0 && constantBuffer < int(m_ConstantBuffers.size()))
        {
            const ConstantBufferParameter& owner = m_ConstantBuffers[size_t(constantBuffer)];
            // Name ID 5 at bind index 2 packs to 0x00020005. The mask keeps a wider name ID from
            // spilling into the bind index.
            buffer = int32_t((uint32_t(owner.nameID) & 0xFFFFu) | (uint32_t(owner.bindIndex) << 16));
        }
        m_PerDrawMatrices.matrices[perDraw] = {index, uint16_t(rows), uint16_t(columns), buffer};
        // Leaves before the bookkeeping below: the device supplies this matrix, so it takes no
        // bytes in the values buffer, needs no lookup entry and is not reported as a used name.
        return;
    }
    ValueParameter param;
    param.nameID = name;
    param.index = index;
    param.backEndValue = backEndValue;
    param.arraySize = std::max(arraySize, 1);
    param.rows = uint8_t(rows);
    param.columns = uint8_t(columns);
    param.isMatrix = true;
    ValueParamsOf(constantBuffer).push_back(param);
    m_ValuesSize += kMatrixValueSize;
    m_Status = kStatusChanged;
    AddUsedName(usedNames, name, kMatrixValueSize);
}

void GpuProgramParameters::AddTextureParam(int32_t name, int unit, int sampler, int dimension,
                                           GpuProgramUsedNames* usedNames)
{
    // The order of adding is the order of the bindings in the values buffer, and Finalize leaves
    // it alone.
    m_TextureParams.push_back({name, unit, sampler, dimension});
    m_ValuesSize += kTextureValueSize;
    m_Status = kStatusChanged;
    AddUsedName(usedNames, name, kTextureValueSize);
}

void GpuProgramParameters::AddBufferParam(int bindIndex, int32_t name, GpuProgramUsedNames* usedNames,
                                          int32_t backEndValueA, int32_t backEndValueB)
{
    const BufferParameter param{name, bindIndex, {backEndValueA, backEndValueB}};
    // Without a bind index there is no slot to keep the buffer in, so a negative one is appended
    // even on OpenGL.
    if (IsOpenGLRenderer(GetRealGfxDevice().GetRendererType()) && bindIndex >= 0)
    {
        // Kept by bind index: the holes up to it get placeholders.
        while (int(m_BufferParams.size()) <= bindIndex)
        {
            m_BufferParams.push_back({-1, 0, {-1, -1}});
            m_ValuesSize += kBufferValueSize;
        }
        m_BufferParams[size_t(bindIndex)] = param;
    }
    else
    {
        m_BufferParams.push_back(param);
        m_ValuesSize += kBufferValueSize;
    }
    AddUsedName(usedNames, name, kBufferValueSize);
}

int GpuProgramParameters::AddConstantBuffer(int32_t name, int32_t size, int32_t bindIndex)
{
    ConstantBufferParameter buffer;
    buffer.nameID = name;
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    m_ConstantBuffers.push_back(std::move(buffer));
    m_Status = kStatusChanged;
    // Callers hand this index to AddVectorParam and AddMatrixParam; unlike a pointer it stays good
    // when the vector grows.
    return int(m_ConstantBuffers.size()) - 1;
}

// Can run again after further additions, as it rebuilds the lookup from nothing. Sorting moves the
// parameters, so pointers that FindValueParam gave out earlier may then point at a different one.
void GpuProgramParameters::Finalize()
{
    const auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.nameID < b.nameID; };
    m_NameLookup.clear();
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    // Positions are recorded after each list is sorted, because sorting would make earlier ones
    // wrong.
    for (size_t i = 0; i < m_ValueParams.size(); ++i)
        m_NameLookup.push_back({m_ValueParams[i].nameID, -1, uint16_t(i)});
    for (size_t buffer = 0; buffer < m_ConstantBuffers.size(); ++buffer)
    {
        dynamic_array<ValueParameter>& params = m_ConstantBuffers[buffer].valueParams;
        std::stable_sort(params.begin(), params.end(), byName);
        for (size_t i = 0; i < params.size(); ++i)
            m_NameLookup.push_back({params[i].nameID, int16_t(buffer), uint16_t(i)});
    }
    // Stability matters for a name that occurs more than once: loose parameters were entered
    // first, then the buffers in order, so a lookup prefers the loose one and after it the lowest
    // buffer.
    std::stable_sort(m_NameLookup.begin(), m_NameLookup.end(),
                     [](const ParameterLookup& a, const ParameterLookup& b) { return a.nameID < b.nameID; });
    m_Status = kStatusFinalized;
}

// Needs the lookup to be current: parameters added since the last Finalize are not found. When the
// name is missing, constantBuffer is left as the caller set it.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(int32_t name,
                                                                                 int* constantBuffer) const
{
    const auto found = std::lower_bound(m_NameLookup.begin(), m_NameLookup.end(), name,
                                        [](const ParameterLookup& entry, int32_t id) { return entry.nameID < id; });
    if (found == m_NameLookup.end() || found->nameID != name)
        return nullptr;
    if (constantBuffer != nullptr)
        *constantBuffer = found->constantBuffer;
    const dynamic_array<ValueParameter>& params =
        found->constantBuffer < 0 ? m_ValueParams : m_ConstantBuffers[size_t(found->constantBuffer)].valueParams;
    return found->index < params.size() ? &params[found->index] : nullptr;
}

// A linear search, since textures stay in binding order. One name may appear with several
// dimensions, and the first entry matching both is returned.
const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParam(int32_t name, int dimension) const
{
    for (const TextureParameter& texture : m_TextureParams)
        if (texture.nameID == name && texture.dimension == dimension)
            return &texture;
    return nullptr;
}

const uint8_t* GpuProgramParameters::BindTextures(GfxDevice& device, ShaderType stage, const uint8_t* bindings) const
{
    if (m_TextureParams.empty())
        return bindings;
    // The bindings in the values buffer need not be aligned for the record.
    dynamic_array<GfxTextureBinding> copies(m_TextureParams.size(), kMemTempAlloc);
    // The copy counts in GfxTextureBinding records while the returned pointer advances by
    // kTextureValueSize, so the two sizes must agree. Three textures move the pointer on by 36
    // bytes.
    std::memcpy(copies.data(), bindings, m_TextureParams.size() * sizeof(GfxTextureBinding));
    device.SetTextures(stage, int(copies.size()), copies.data());
    return bindings + m_TextureParams.size() * kTextureValueSize;
}

bool IsArrayParameterName(const char* name, int length, int arraySize, bool* endsWithZeroIndex)
{
    // The length has to be that of the name, as the last three characters are found from it.
    // "a[0]" is the shortest name that passes.
    const bool zeroIndex = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithZeroIndex != nullptr)
        *endsWithZeroIndex = zeroIndex;
    // An array size above 1 is enough by itself, in which case endsWithZeroIndex can still be
    // false.
    return zeroIndex || arraySize > 1;
}

// Defined here, where VertexChannelBindings is included; the header only declares it, and
// unique_ptr needs the whole type to delete it.
GpuProgramCreationOutput::~GpuProgramCreationOutput() = default;

GpuProgramParameters& GpuProgramCreationOutput::CreateParams()
{
    // Later calls return the same object with what it already holds.
    if (!params)
        params = std::make_unique<GpuProgramParameters>();
    return *params;
}

VertexChannelBindings& GpuProgramCreationOutput::CreateChannelBindings()
{
    if (!channelBindings)
        channelBindings = std::make_unique<VertexChannelBindings>();
    return *channelBindings;
}
