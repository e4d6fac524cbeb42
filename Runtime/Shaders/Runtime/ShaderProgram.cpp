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

// A one-component parameter reads the float property of its name, which
// materials hold apart from their vectors; without such a float (or for a
// built-in name) it reads the vector of that name, as wider ones do.
bool HasSheetFloat(const PropertySheet* local, FastPropertyName name)
{
    PropertyValueSource found;
    GetFloatValue(local, name, &found);
    return found.Kind() == kValueFromLocalSheet || found.Kind() == kValueFromGlobalSheet;
}
} // namespace

void ProgramCreationRecord::Add(int32_t name, uint32_t size)
{
    if (!IsRegisteredPropertyName(name))
        return;
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        return;
    names.insert(at, name);
    valueSize += size;
}

bool ProgramCreationRecord::Contains(int32_t name) const
{
    return std::binary_search(names.begin(), names.end(), name);
}

SubProgram::SubProgram(std::string source, ProgramCreationRecord* context)
    : m_Source(std::move(source)), m_Name(GetShaderNameBeingLoaded()), m_Context(context)
{
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
}

void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr)
        return;
    CreateGpuProgramOutput output;
    output.context = m_Context;
    output.name = m_Name.c_str();
    m_GpuProgram = GetGfxDevice().CreateGpuProgram(m_Source.c_str(), output);
    if (output.parameters != nullptr && output.parameters != &m_Parameters)
        m_Parameters = *output.parameters;
    if (output.channels != nullptr)
        m_Channels = *output.channels;
    if (m_GpuProgram != nullptr)
        std::string().swap(m_Source);
}

size_t KeywordSetHash::operator()(const ShaderKeywordSet& set) const
{
    uint64_t w = set.words[0];
    w = w + (w << 12) + 0x7ED55D16;
    w = w ^ 0xC761C23C ^ (w >> 19);
    w = w + (w << 5) + 0x165667B1;
    return size_t(w);
}

Program::Program(int reserve)
{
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

void Program::AddSubProgram(SubProgram* sub)
{
    const GpuProgram* gpu = sub->GetGpuProgram();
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
    m_Cache.clear();
}

int Program::FindBestMatch(const ShaderKeywordSet& request, const std::vector<ShaderKeywordSet>& keys,
                           const std::vector<ShaderKeywordSet>& excluded)
{
    int bestScore = INT_MIN;
    int best = -1;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const ShaderKeywordSet& key = keys[i];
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
    if (const auto cached = m_Cache.find(request); cached != m_Cache.end())
    {
        if (cached->second != nullptr)
            actual = cached->second->GetKeywords();
        return cached->second;
    }
    const int i = FindBestMatch(request, m_Keys, m_ExcludedKeys);
    if (i < 0)
    {
        m_Cache.emplace(request, nullptr);
        return nullptr;
    }
    SubProgram* sub = m_SubPrograms[size_t(i)];
    actual = m_Keys[size_t(i)];
    sub->EnsureGpuProgram();
    const GpuProgram* gpu = sub->GetGpuProgram();
    if ((gpu == nullptr || !gpu->IsSupported()) && !IsNullRenderer())
    {
        AddExcludedKeys(request);
        AddExcludedKeys(actual);
        status = kSelectFailed;
        return sub;
    }
    m_Cache.emplace(request, sub);
    return sub;
}

void Program::RemoveSubPrograms(const std::vector<ShaderKeywordSet>& sets)
{
    m_Cache.clear();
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

SubProgram* CreateSubProgram(const ParserSubProgram& parsed, ProgramCreationRecord& record)
{
    SubProgram* sub = new SubProgram(parsed.text, &record);
    sub->SetKeywords(parsed.keywords);
    sub->GetChannels() = parsed.bindings;
    if (sub->GetChannels().inputMask == 0)
        sub->GetChannels().Bind(0, 0);

    GpuProgramParameters& parameters = sub->GetParameters();
    const auto addVector = [&](const ParserVectorParam& p, int buffer) {
        const int32_t name = PropertyNumber(p.name);
        parameters.AddVector({name, p.type, p.index, p.dimension, buffer});
        record.Add(name, 16);
    };
    const auto addMatrix = [&](const ParserMatrixParam& p, int buffer) {
        // The device writes the per-draw matrices itself at each draw.
        int perDraw = -1;
        if (IsBuiltinPerDrawMatrix(p.name.c_str(), &perDraw))
        {
            parameters.SetPerDrawMatrix(perDraw, {p.index, uint16_t(p.rows), 4, buffer + 1});
            return;
        }
        const int32_t name = PropertyNumber(p.name);
        parameters.AddMatrix({name, p.type, p.index, p.rows, 4, buffer});
        record.Add(name, 68);
    };
    for (const ParserVectorParam& p : parsed.vectorParams)
        addVector(p, -1);
    for (const ParserMatrixParam& p : parsed.matrixParams)
        addMatrix(p, -1);
    for (size_t i = 0; i < parsed.constantBuffers.size(); ++i)
    {
        const ParserConstantBuffer& buffer = parsed.constantBuffers[i];
        int bindIndex = -1;
        for (const ParserConstantBufferBinding& binding : parsed.constantBufferBindings)
            if (binding.name == buffer.name)
                bindIndex = binding.bindIndex;
        const int32_t name = PropertyNumber(buffer.name);
        const int size = (buffer.size + 15) & ~15;
        parameters.AddConstantBuffer({name, size, bindIndex});
        GetGfxDevice().RegisterConstantBuffer(name, size);
        for (const ParserVectorParam& p : buffer.vectorParams)
            addVector(p, int(i));
        for (const ParserMatrixParam& p : buffer.matrixParams)
            addMatrix(p, int(i));
    }
    parameters.Finish();
    for (const ParserTextureParam& p : parsed.textureParams)
    {
        const int32_t name = PropertyNumber(p.name);
        parameters.AddTexture({name, p.index, p.samplerIndex, p.dimension});
        record.Add(name, 12);
    }
    for (const ParserBufferParam& p : parsed.bufferParams)
    {
        const int32_t name = PropertyNumber(p.name);
        parameters.AddBuffer({name, p.index});
        record.Add(name, 4);
    }
    return sub;
}

Program* CreateProgram(const ParserProgram& parsed, int gpuProgramID, ProgramCreationRecord& record)
{
    Program* program = NewWithLabel<Program>(kMemShader, int(parsed.subPrograms.size()));
    program->SetBuilderValue(gpuProgramID);
    const bool keepNativeShadows = IsNullRenderer() || GetGraphicsCaps().hasNativeShadowMap;
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParserSubProgram& parsedSub = *parsed.subPrograms[i];
        if (parsedSub.keywords.IsEnabled(kKeywordShadowsNative) && !keepNativeShadows)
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

uint8_t* WriteParameterValues(const GpuProgramParameters& parameters, const PropertySheet* local, uint8_t* destination,
                              const DisplayListPatchRecorder* recorder)
{
    PropertyValueSource source;
    PropertyValueSource* noted = recorder != nullptr ? &source : nullptr;
    // Values of the global sheet are found again at their offset, built-ins
    // by their slot (a texture's default may be one); a value no sheet had
    // is looked for by name at replay.
    const auto note = [&](DisplayListPatchKind kind, int32_t name, uint32_t builtinFlag, const uint8_t* at) {
        if (recorder == nullptr || source.Kind() == kValueFromLocalSheet || source.Kind() == kValueOfUninitializedName)
            return;
        const int32_t sheetOffset = source.Kind() == kValueFromGlobalSheet ? int32_t(source.Index()) : -1;
        if (source.Kind() == kValueFromBuiltins)
            name = int32_t(builtinFlag | source.Index());
        recorder->patches->lists[kind].push_back({sheetOffset, name, at - recorder->recordingStart});
    };
    for (const GpuProgramParameters::VectorParam& p : parameters.GetVectors())
    {
        const FastPropertyName name{p.name};
        Vector4f value;
        DisplayListPatchKind kind = kPatchVector;
        if (p.dimension == 1 && HasSheetFloat(local, name))
        {
            value = Vector4f{GetFloatValue(local, name, noted), 0.0f, 0.0f, 0.0f};
            kind = kPatchFloat;
        }
        else
            value = GetVectorValue(local, name, noted);
        note(kind, p.name, FastPropertyName::kBuiltinVectorFlag, destination);
        std::memcpy(destination, &value, GpuProgramParameters::kVectorSize);
        destination += GpuProgramParameters::kVectorSize;
    }
    for (const GpuProgramParameters::MatrixParam& p : parameters.GetMatrices())
    {
        const Matrix4x4f value = GetMatrixValue(local, FastPropertyName{p.name}, noted);
        note(kPatchMatrix, p.name, FastPropertyName::kBuiltinMatrixFlag, destination);
        std::memcpy(destination, &value, GpuProgramParameters::kMatrixSize);
        destination += GpuProgramParameters::kMatrixSize;
    }
    for (const GpuProgramParameters::TextureParam& p : parameters.GetTextures())
    {
        const uint32_t texture = GetTextureValue(local, FastPropertyName{p.name}, p.dimension, noted).boundTexture;
        // A texture that is missing now may exist at a replay, which could
        // not know which one to bind.
        if (recorder != nullptr && source.Kind() == kValueDefault)
            *recorder->invalid = true;
        else
            note(kPatchTexture, p.name, FastPropertyName::kBuiltinTextureFlag, destination);
        std::memcpy(destination, &texture, GpuProgramParameters::kTextureSize);
        destination += GpuProgramParameters::kTextureSize;
    }
    for (const GpuProgramParameters::BufferParam& p : parameters.GetBuffers())
    {
        const uint32_t buffer = GetBufferValue(local, FastPropertyName{p.name}, noted);
        note(kPatchInteger, p.name, 0, destination);
        std::memcpy(destination, &buffer, GpuProgramParameters::kBufferSize);
        destination += GpuProgramParameters::kBufferSize;
    }
    return destination;
}
} // namespace Lumacode
