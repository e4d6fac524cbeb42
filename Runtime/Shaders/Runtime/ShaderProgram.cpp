/*
 * Builds the variants of a program stage from parsed shader text and picks the one that best fits
 * a keyword request. Device programs are mostly created late: a variant keeps its source until it
 * is first selected, and a failure found then puts its keywords on an exclusion list that later
 * choices skip. Variants and their keyword sets sit in two parallel arrays that have to change
 * together. Answers are cached by request, so whatever excludes or removes a variant must also
 * clear the cache.
 */
#include "Runtime/Shaders/Runtime/ShaderProgram.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Lumacode
{
namespace
{
constexpr ShaderKeyword kKeywordShadowsDepth = 6;
constexpr ShaderKeyword kKeywordShadowsScreen = 7;
constexpr ShaderKeyword kKeywordShadowsCube = 8;
constexpr ShaderKeyword kKeywordShadowsNative = 11;

const ShaderKeywordSet kEmptyCacheKey = {{~uint64_t(0), 0}};

bool IsNullRenderer()
{
    return GetGfxDevice().GetRendererType() == kGfxRendererNull;
}

int32_t PropertyNumber(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}

} // namespace

// The shader's name is copied now because the device program may be created long after loading,
// when the name being loaded is another.
SubProgram::SubProgram(std::string source, GpuProgramUsedNames* context)
    : m_Source(std::move(source)), m_Name(GetShaderNameBeingLoaded()), m_Context(context)
{
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
}

// A failed creation leaves the source in place, so a later call tries again.
void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr)
        return;
    GpuProgramCreationOutput output;
    output.reflectionContext = m_Context;
    output.shaderName = m_Name.c_str();
    m_GpuProgram = GetGfxDevice().CreateGpuProgram(m_Source.c_str(), output);
    // A back end that reads the parameters from the compiled program knows
    // them better than the shader's text.
    if (output.params)
        m_Parameters = std::move(*output.params);
    if (output.channelBindings)
        m_Channels = *output.channelBindings;
    // Swapping with an empty string gives the memory back, which clear() need not do.
    if (m_GpuProgram != nullptr)
        std::string().swap(m_Source);
}

size_t KeywordSetHash::operator()(const ShaderKeywordSet& set) const
{
    // Only keywords 0 to 63 enter the hash. Sets that differ just in higher keywords collide and
    // are told apart by the map's equality test.
    uint64_t w = set.words[0];
    w = w + (w << 12) + 0x7ED55D16;
    w = w ^ 0xC761C23C ^ (w >> 19);
    w = w + (w << 5) + 0x165667B1;
    return size_t(w);
}

Program::Program(int reserve)
{
    m_Cache.SetEmptyKey(kEmptyCacheKey);
    m_SubPrograms.reserve(size_t(reserve));
    m_Keys.reserve(size_t(reserve));
}

Program::~Program()
{
    for (SubProgram* sub : m_SubPrograms)
        GetGfxDevice().DestroySubProgram(sub);
}

void Program::Release()
{
    ThreadSharedObject::Release(kMemShader);
}

// Takes over the variant and may destroy it at once, so the caller must not use the pointer
// afterwards. A variant without a device program is accepted, as SelectSubProgram creates that on
// demand.
void Program::AddSubProgram(SubProgram* sub)
{
    m_NeedsCheck = true;
    const GpuProgram* gpu = sub->GetGpuProgram();
    // The null renderer is exempt here and in SelectSubProgram, so variants stay selectable
    // without a usable device program.
    if (gpu != nullptr && !gpu->IsSupported() && !IsNullRenderer())
    {
        m_ExcludedKeys.push_back(sub->GetKeywords());
        GetGfxDevice().DestroySubProgram(sub);
        return;
    }
    m_SubPrograms.push_back(sub);
    m_Keys.push_back(sub->GetKeywords());
}

void Program::AddExcludedKeys(const ShaderKeywordSet& set)
{
    if (std::find(m_ExcludedKeys.begin(), m_ExcludedKeys.end(), set) != m_ExcludedKeys.end())
        return;
    m_ExcludedKeys.push_back(set);
    // Earlier answers may name the variant just excluded, which the pass is
    // about to destroy.
    m_Cache.Clear();
}

int Program::FindBestMatch(const ShaderKeywordSet& request, std::span<const ShaderKeywordSet> keys,
                           std::span<const ShaderKeywordSet> excluded)
{
    int bestScore = INT_MIN;
    int best = -1;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const ShaderKeywordSet& key = keys[i];
        // For the request {A, B} the key {A} scores 1, the empty key 0 and {A, B, C} 2 - 16 = -14,
        // so {A} wins. A key sharing nothing with the request still beats INT_MIN, so null comes
        // back only when no key is left.
        const int score = (request & key).Count() - 16 * key.Without(request).Count();
        if (score > bestScore && std::find(excluded.begin(), excluded.end(), key) == excluded.end())
        {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

SubProgram* Program::SelectSubProgram(const ShaderKeywordSet& request, ShaderKeywordSet& actual, int& status)
{
    status = kSelectOk;
    actual = request;
    if (m_BuilderValue == -1 && m_SubPrograms.empty())
        return nullptr;
    const bool cacheable = !(request == kEmptyCacheKey);
    if (const auto cached = m_Cache.Find(request); cacheable && cached != m_Cache.end())
    {
        // A cached null means that no variant fitted; `actual` then stays equal to the request.
        if (cached->second != nullptr)
            actual = cached->second->GetKeywords();
        return cached->second;
    }
    const int i = FindBestMatch(request, m_Keys, m_ExcludedKeys);
    if (i < 0)
    {
        if (cacheable)
            m_Cache.Insert(request, nullptr);
        return nullptr;
    }
    SubProgram* sub = m_SubPrograms[size_t(i)];
    actual = m_Keys[size_t(i)];
    sub->EnsureGpuProgram();
    const GpuProgram* gpu = sub->GetGpuProgram();
    if ((gpu == nullptr || !gpu->IsSupported()) && !IsNullRenderer())
    {
        // Excluding a set clears the cache, so answers naming this variant go too. The variant
        // itself stays in the arrays, as the caller still receives it, until RemoveSubPrograms
        // takes it out.
        AddExcludedKeys(request);
        AddExcludedKeys(actual);
        m_NeedsCheck = true;
        status = kSelectFailed;
        return sub;
    }
    if (cacheable)
        m_Cache.Insert(request, sub);
    return sub;
}

void Program::RemoveSubPrograms(const std::vector<ShaderKeywordSet>& sets)
{
    // The cache may point to variants destroyed below.
    m_Cache.Clear();
    for (const ShaderKeywordSet& set : sets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (!(m_Keys[i] == set))
            {
                ++i;
                continue;
            }
            GetGfxDevice().DestroySubProgram(m_SubPrograms[i]);
            // The last variant moves into the gap and `i` stays, so the moved one is tested as
            // well. This changes the order, which decides ties in FindBestMatch.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_Keys[i] = m_Keys.back();
            m_SubPrograms.pop_back();
            m_Keys.pop_back();
        }
    }
}

void Program::UpdateShadowFlag()
{
    m_HasShadowVariants = std::any_of(m_Keys.begin(), m_Keys.end(), [](const ShaderKeywordSet& key) {
        return key.IsEnabled(kKeywordShadowsDepth) || key.IsEnabled(kKeywordShadowsScreen) ||
               key.IsEnabled(kKeywordShadowsCube);
    });
}

// The sub-program keeps the address of `record` and hands it to the device in EnsureGpuProgram, so
// the record has to live for as long as the program may still be created.
SubProgram* CreateSubProgram(const ParserSubProgram& parsed, GpuProgramUsedNames& record)
{
    SubProgram* sub = new SubProgram(parsed.text, &record);
    sub->SetKeywords(parsed.keywords);
    sub->GetChannels() = parsed.bindings;
    if (sub->GetChannels().inputMask == 0)
        sub->GetChannels().Bind(0, 0);

    GpuProgramParameters& parameters = sub->GetParameters();
    // The parsed value type is what the back ends convert values to.
    const auto addVector = [&](const ParserVectorParam& p, int buffer) {
        parameters.AddVectorParam(PropertyNumber(p.name), p.index, p.type, p.dimension, buffer, &record);
    };
    const auto addMatrix = [&](const ParserMatrixParam& p, int buffer) {
        parameters.AddMatrixParam(PropertyNumber(p.name), p.index, p.type, p.rows, 4, buffer, &record);
    };
    // Buffer -1 marks a parameter that lies outside the constant buffers; those inside one get the
    // index AddConstantBuffer returned.
    for (const ParserVectorParam& p : parsed.vectorParams)
        addVector(p, -1);
    for (const ParserMatrixParam& p : parsed.matrixParams)
        addMatrix(p, -1);
    for (const ParserConstantBuffer& buffer : parsed.constantBuffers)
    {
        // Stays -1 when no binding names the buffer; with several of the same name the last one
        // counts.
        int bindIndex = -1;
        for (const ParserConstantBufferBinding& binding : parsed.constantBufferBindings)
            if (binding.name == buffer.name)
                bindIndex = binding.bindIndex;
        const int32_t name = PropertyNumber(buffer.name);
        // Rounds up to a multiple of 16: 20 becomes 32, while 16 stays 16.
        const int size = (buffer.size + 15) & ~15;
        const int index = parameters.AddConstantBuffer(name, size, bindIndex);
        GetGfxDevice().RegisterConstantBuffer(name, size);
        for (const ParserVectorParam& p : buffer.vectorParams)
            addVector(p, index);
        for (const ParserMatrixParam& p : buffer.matrixParams)
            addMatrix(p, index);
    }
    for (const ParserTextureParam& p : parsed.textureParams)
        parameters.AddTextureParam(PropertyNumber(p.name), p.index, p.samplerIndex, p.dimension, &record);
    for (const ParserBufferParam& p : parsed.bufferParams)
        parameters.AddBufferParam(p.index, PropertyNumber(p.name), &record, -1, -1);
    parameters.Finalize();
    return sub;
}

Program* CreateProgram(const ParserProgram& parsed, int gpuProgramID, GpuProgramUsedNames& record)
{
    // The label has to be the one Program::Release frees with.
    Program* program = NewWithLabel<Program>(kMemShader, int(parsed.subPrograms.size()));
    program->SetBuilderValue(gpuProgramID);
    const bool keepNativeShadows = IsNullRenderer() || GetGraphicsCaps().hasNativeShadowMap;
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParserSubProgram& parsedSub = *parsed.subPrograms[i];
        if (parsedSub.keywords.IsEnabled(kKeywordShadowsNative) && !keepNativeShadows)
            continue;
        // Texts of other graphics APIs or levels are not even kept.
        if (IsGpuProgramTextSkipped(parsedSub.text.c_str()))
            continue;
        SubProgram* sub = CreateSubProgram(parsedSub, record);
        // Compiling the first variant at once surfaces a text the device
        // cannot run while the shader is still being built.
        if (i == 0)
            sub->EnsureGpuProgram();
        program->AddSubProgram(sub);
    }
    return program;
}
} // namespace Lumacode
