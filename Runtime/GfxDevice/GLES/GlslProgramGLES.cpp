/*
 * Turns one GLSL text that holds all stages into a linked OpenGL ES program and lists its
 * uniforms, blocks, samplers and images as engine parameters. CreateGlslGpuProgramGLES strips the
 * text's prefix; the constructor then splits the stages, loads the program from the binary cache
 * or compiles and links it, puts it in use and enumerates what GL reports. Attribute locations
 * have to be bound before linking, and the program has to be in use before sampler units are set.
 * Afterwards SetUniformCached sends scalars and vectors to GL, leaving out those whose bits match
 * the program's own cache.
 */
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace
{
// Accepts what isspace accepts in the C locale, without depending on the current locale or on char
// values being non-negative.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops leading and trailing spaces, tabs and line breaks.
std::string Trim(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // Stops at begin, so a text of nothing but blanks gives an empty string, which
    // CompileAndLinkStages reads as a missing stage.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Vertex inputs by slot: the two attribute spellings programs use, the fixed
// location and the mesh channel.
struct VertexInputName
{
    const char* glesName;
    const char* crossName;
    int location;
    int channel;
};
// The array index is the slot that channels.Bind receives, and it is not always the GL location:
// the unused entry at slot 3 puts the later slots one above their locations, so texture coordinate
// 0 has slot 4 and location 3. Reordering or removing entries moves the slots, and the tangent
// search in BindVertexAttributeLocations relies on this offset of one. Texture coordinates 4 to 7
// get a location but no mesh channel.
constexpr VertexInputName kVertexInputs[] = {
    {"_glesVertex", "in_POSITION0", 0, kShaderChannelVertex},
    {"_glesColor", "in_COLOR0", 1, kShaderChannelColor},
    {"_glesNormal", "in_NORMAL0", 2, kShaderChannelNormal},
    {"_gles_unused__", "_gles_unused__", -1, kShaderChannelNone},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, kShaderChannelTexCoord0},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, kShaderChannelTexCoord1},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, kShaderChannelTexCoord2},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, kShaderChannelTexCoord3},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, kShaderChannelNone},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, kShaderChannelNone},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, kShaderChannelNone},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, kShaderChannelNone},
};

constexpr int kMaxArraySize = 99;
// Size of the stack buffer that receives block and uniform names; GL cuts longer names to fit,
// terminator included.
constexpr GLsizei kMaxUniformNameLength = 1024;

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// A single hit is not enough, so an input that is declared but mentioned nowhere else in the text
// is passed over.
bool OccursTwice(const std::string& text, const char* word)
{
    const size_t first = text.find(word);
    return first != std::string::npos && text.find(word, first + 1) != std::string::npos;
}

// Base type and columns of a value uniform type; rows 3 or 4 for matrices.
bool ValueShape(GLenum type, int& baseType, int& columns, int& rows)
{
    // Set before the switch so that only the two matrix types raise it; the caller recognises
    // matrices by rows above 1. On a false return baseType and columns keep the caller's values.
    rows = 1;
    switch (type)
    {
    case GL_FLOAT: baseType = kGlslFloat, columns = 1; return true;
    case GL_FLOAT_VEC2: baseType = kGlslFloat, columns = 2; return true;
    case GL_FLOAT_VEC3: baseType = kGlslFloat, columns = 3; return true;
    case GL_FLOAT_VEC4: baseType = kGlslFloat, columns = 4; return true;
    case GL_INT: baseType = kGlslInt, columns = 1; return true;
    case GL_INT_VEC2: baseType = kGlslInt, columns = 2; return true;
    case GL_INT_VEC3: baseType = kGlslInt, columns = 3; return true;
    case GL_INT_VEC4: baseType = kGlslInt, columns = 4; return true;
    case GL_BOOL: baseType = kGlslBool, columns = 1; return true;
    case GL_BOOL_VEC2: baseType = kGlslBool, columns = 2; return true;
    case GL_BOOL_VEC3: baseType = kGlslBool, columns = 3; return true;
    case GL_BOOL_VEC4: baseType = kGlslBool, columns = 4; return true;
    case GL_UNSIGNED_INT: baseType = kGlslUInt, columns = 1; return true;
    case GL_UNSIGNED_INT_VEC2: baseType = kGlslUInt, columns = 2; return true;
    case GL_UNSIGNED_INT_VEC3: baseType = kGlslUInt, columns = 3; return true;
    case GL_UNSIGNED_INT_VEC4: baseType = kGlslUInt, columns = 4; return true;
    case GL_FLOAT_MAT3: baseType = kGlslFloat, columns = rows = 3; return true;
    case GL_FLOAT_MAT4: baseType = kGlslFloat, columns = rows = 4; return true;
    default: return false;
    }
}

// A result of 0 means that the type is not one of these samplers, and enumeration then tries it as
// an image and after that as a plain value.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW: return 2;
    case GL_SAMPLER_3D: return 3;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW: return 4;
    default: return 0;
    }
}

// The built-in parameters that fixed-function names and the light structs
// of older program texts stand for.
constexpr std::pair<const char*, const char*> kGlslBuiltinUniformNames[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "orvex_LightColor0"},
    {"_glesLightSource[1].diffuse", "orvex_LightColor1"},
    {"_glesLightSource[2].diffuse", "orvex_LightColor2"},
    {"_glesLightSource[3].diffuse", "orvex_LightColor3"},
    {"_glesLightSource[0].position", "orvex_LightPosition0"},
    {"_glesLightSource[1].position", "orvex_LightPosition1"},
    {"_glesLightSource[2].position", "orvex_LightPosition2"},
    {"_glesLightSource[3].position", "orvex_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "orvex_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "orvex_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "orvex_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "orvex_SpotDirection3"},
    {"_glesLightSource[0].atten", "orvex_LightAtten0"},
    {"_glesLightSource[1].atten", "orvex_LightAtten1"},
    {"_glesLightSource[2].atten", "orvex_LightAtten2"},
    {"_glesLightSource[3].atten", "orvex_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

// Whole names are looked up in the table. Otherwise a name such as hlslcc_zcmp_ShadowMap maps to
// what follows its 11-character prefix, _ShadowMap. That second kind of result points into the
// buffer of name, so it is valid only while name lives unchanged. Null means that the name is
// registered as it stands.
const char* LookupBuiltinUniform(const std::string& name)
{
    for (const auto& entry : kGlslBuiltinUniformNames)
        if (name == entry.first)
            return entry.second;
    if (name.compare(0, 11, "hlslcc_zcmp") == 0)
        return name.c_str() + 11;
    return nullptr;
}

// Compiles the fragment stage; on the OpenGL ES 2.0 level a text that states
// a float precision gets the precision the device has.
GLuint PatchFragmentSource(GLDispatchGLES& dispatch, const std::string& text)
{
    std::string fragment = text;
    if (GetGLLevelGLES() == kGLLevelES20 &&
        (Contains(fragment, "precision highp float") || Contains(fragment, "precision mediump float")))
    {
        // The precision line goes after the leading directives.
        size_t split = 0;
        // Skips blanks and whole lines that begin with #, because #version has to come first and
        // #extension lines have to precede other tokens. After a first line "#version 100"
        // followed directly by code, split is 13: twelve characters and the line break. A last
        // directive without a line break moves split to the end of the text.
        for (;;)
        {
            while (split < fragment.size() && IsBlank(fragment[split]))
                ++split;
            if (split >= fragment.size() || fragment[split] != '#')
                break;
            const size_t lineEnd = fragment.find('\n', split);
            split = lineEnd == std::string::npos ? fragment.size() : lineEnd + 1;
        }
        fragment.insert(split, GetGraphicsCaps().gles.hasFragmentHighPrecision ? "precision highp float;\n"
                                                                               : "precision mediump float;\n");
    }
    return dispatch.CompileShader(4, fragment.c_str());
}

// The cache file starts with the binary's format word.
constexpr size_t kBinaryFormatSize = 4;
// While this is empty the cache is off, and CompileAndLinkStages neither reads nor writes
// binaries. A change affects only programs created afterwards.
std::string gProgramBinaryCacheFolder;

// The whole file; false when it does not open or its size cannot be a
// program binary's.
bool ReadCacheFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    bool read = false;
    if (std::fseek(in, 0, SEEK_END) == 0)
    {
        const long size = std::ftell(in);
        // ftell gives -1 on failure, and the upper limit keeps the size within GLsizei, the type
        // glProgramBinary takes. An empty file passes here with zero bytes and is turned down by
        // the size check in LoadProgramBinary.
        if (size >= 0 && size <= long(INT32_MAX) && std::fseek(in, 0, SEEK_SET) == 0)
        {
            bytes.resize(size_t(size));
            read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
        }
    }
    std::fclose(in);
    return read;
}
} // namespace

void SetProgramBinaryCacheFolderGLES(const std::string& folder)
{
    gProgramBinaryCacheFolder = folder;
}

std::string ProgramBinaryCachePathGLES(const ProgramStagesGLES& stages)
{
    // Every stage text with its length, so that no two splits of one text
    // hash alike.
    std::string key;
    // Vertex "ab" with fragment "c" starts the key as 2:ab1:c, while "a" with "bc" starts it as
    // 1:a2:bc. The order of the stages is part of the key as well, so changing it makes files
    // already stored unreachable.
    for (const std::string* text : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.domain, &stages.hull})
        key += std::to_string(text->size()) + ":" + *text;
    uint64_t hash[2] = {0, 0};
    SpookyHash128(key.data(), key.size(), &hash[0], &hash[1]);
    // Two halves of 16 hex digits and the terminator. The zero padding keeps the name at 32
    // digits, so different pairs of halves cannot print alike.
    char name[33];
    std::snprintf(name, sizeof(name), "%016llx%016llx", static_cast<unsigned long long>(hash[0]),
                  static_cast<unsigned long long>(hash[1]));
    std::string path = gProgramBinaryCacheFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

int ConstantBufferNameID(const std::string& name)
{
    // The map lives as long as the process, so a name has the same id in all programs. Ids count
    // up from 1 in the order of first request: the size is read before the insertion, which gives
    // the first name 0 + 1. As they depend on that order, they must not be stored between runs.
    static std::unordered_map<std::string, int> ids;
    return ids.try_emplace(name, static_cast<int>(ids.size()) + 1).first->second;
}

GLint ProgramResourceCountGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface)
{
    // Stays 0 when GL raises an error, since a failing query writes nothing, and a loop over the
    // count then does not run.
    GLint count = 0;
    gl.glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    return count;
}

GLint ProgramResourcePropertyGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface, GLuint index,
                                  GLenum property)
{
    GLint value = 0;
    gl.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

std::string ProgramResourceNameGLES(GLEntryPointsGLES& gl, GLuint program, GLenum interface, GLuint index)
{
    const GLint length = ProgramResourcePropertyGLES(gl, program, interface, index, GL_NAME_LENGTH);
    // GL_NAME_LENGTH counts the terminator, which the resize below cuts off again. A failed query
    // gives 0, so the buffer is held to at least one character.
    std::string name(size_t(std::max(length, 1)), '\0');
    gl.glGetProgramResourceName(program, interface, index, GLsizei(name.size()), nullptr, name.data());
    name.resize(std::strlen(name.c_str()));
    // GL names an array by its first element, so "lights[0]" becomes "lights". The size test makes
    // sure that stripping cannot leave an empty name.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
        name.resize(name.size() - 3);
    return name;
}

ComputeBufferCounter BufferParameterCounter(const GpuProgramParameters::BufferParameter& parameter, bool reset)
{
    return {parameter.backEndValues[0], parameter.backEndValues[1], reset};
}

bool IsImageUniformTypeGLES(GLenum type)
{
    // An image type outside this list is not registered at all: EnumerateProgramUniforms hands it
    // on to ValueShape, which rejects it.
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    default: return false;
    }
}

// Joins two GL listings by name. Atomic counters whose names end in _counter are gathered first,
// then a storage block takes the counter named like itself plus that suffix, so Particles_counter
// goes to the block Particles. Blocks without such a counter keep the defaults of
// StorageBlockGLES, and counters without a block are dropped.
std::vector<StorageBlockGLES> ReadStorageBlocksGLES(GLEntryPointsGLES& gl, GLuint program)
{
    // The counters first: {buffer name, counter binding, offset}.
    constexpr char kCounterSuffix[] = "_counter";
    constexpr size_t kCounterSuffixLength = sizeof(kCounterSuffix) - 1;
    std::vector<StorageBlockGLES> counters;
    const GLint uniforms = ProgramResourceCountGLES(gl, program, GL_UNIFORM);
    for (GLint i = 0; i < uniforms; ++i)
    {
        if (GLenum(ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_TYPE)) !=
            GL_UNSIGNED_INT_ATOMIC_COUNTER)
            continue;
        const std::string name = ProgramResourceNameGLES(gl, program, GL_UNIFORM, GLuint(i));
        if (name.size() <= kCounterSuffixLength ||
            name.compare(name.size() - kCounterSuffixLength, kCounterSuffixLength, kCounterSuffix) != 0)
            continue;
        // The uniform gives only the index of its atomic counter buffer. The binding point belongs
        // to that buffer and takes a second query on another interface, while the offset inside
        // the buffer comes from the uniform itself.
        const GLint buffer =
            ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_ATOMIC_COUNTER_BUFFER_INDEX);
        StorageBlockGLES counter;
        counter.name = name.substr(0, name.size() - kCounterSuffixLength);
        counter.counterBinding =
            ProgramResourcePropertyGLES(gl, program, GL_ATOMIC_COUNTER_BUFFER, GLuint(buffer), GL_BUFFER_BINDING);
        counter.counterOffset = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_OFFSET);
        counters.push_back(counter);
    }
    std::vector<StorageBlockGLES> blocks;
    const GLint count = ProgramResourceCountGLES(gl, program, GL_SHADER_STORAGE_BLOCK);
    for (GLint i = 0; i < count; ++i)
    {
        StorageBlockGLES block;
        block.name = ProgramResourceNameGLES(gl, program, GL_SHADER_STORAGE_BLOCK, GLuint(i));
        block.binding = ProgramResourcePropertyGLES(gl, program, GL_SHADER_STORAGE_BLOCK, GLuint(i), GL_BUFFER_BINDING);
        for (const StorageBlockGLES& counter : counters)
            if (counter.name == block.name)
            {
                block.counterBinding = counter.counterBinding;
                block.counterOffset = counter.counterOffset;
            }
        blocks.push_back(block);
    }
    return blocks;
}

// Returns the bodies of all #ifdef blocks for name, joined in text order and without their own
// directives. The text outside them goes to remainder if one is given. It is appended to when
// blocks are found but overwritten when there are none, so it should arrive empty, and it must not
// be the same string as text, which is still being read.
std::string ExtractDefineBlocks(const char* name, const std::string& text, std::string* remainder)
{
    const std::string start = std::string("#ifdef ") + name;
    static const std::string kEnd = "#endif";
    std::string result;
    size_t searchFrom = 0;
    size_t previousEnd = std::string::npos;
    for (;;)
    {
        const size_t found = text.find(start, searchFrom);
        if (found == std::string::npos)
            break;
        const size_t body = found + start.size();
        // The name has to end here, or a search for VERTEX would also take #ifdef VERTEX_LIGHT.
        if (body < text.size() && !IsBlank(text[body]))
        {
            searchFrom = body;
            continue;
        }
        // Finds the #endif that closes this block by counting levels; the search for #if also hits
        // #ifdef and #ifndef, which open a level too. With one inner #ifdef the depth runs 1, 2,
        // 1, 0 and the second #endif closes the block. An #else gets no special treatment and
        // stays in the body.
        int depth = 1;
        size_t scan = body;
        size_t matchingEnd = std::string::npos;
        while (depth > 0)
        {
            const size_t nextEnd = text.find(kEnd, scan);
            if (nextEnd == std::string::npos)
                break;
            const size_t nextIf = text.find("#if", scan);
            if (nextIf != std::string::npos && nextIf < nextEnd)
            {
                ++depth;
                scan = nextIf + 3;
                continue;
            }
            --depth;
            scan = nextEnd + kEnd.size();
            if (depth == 0)
                matchingEnd = nextEnd;
        }
        // An unterminated block ends the search; the text from it on stays in the remainder.
        if (matchingEnd == std::string::npos)
            break;
        result.append(text, body, matchingEnd - body);
        // The step of 7 is the six characters of #endif and one more, usually the line break. If
        // the next block starts right behind #endif, the minimum holds the start at found;
        // otherwise found - from would wrap around and append the whole rest of the text.
        if (remainder)
        {
            // The directive and the one character after it are dropped.
            const size_t from = previousEnd == std::string::npos ? 0 : std::min(previousEnd + 7, found);
            remainder->append(text, from, found - from);
        }
        previousEnd = matchingEnd;
        searchFrom = matchingEnd + 1;
    }
    if (remainder)
    {
        if (previousEnd == std::string::npos)
            *remainder = text;
        else if (previousEnd + 7 < text.size())
            remainder->append(text, previousEnd + 7, std::string::npos);
    }
    return result;
}

ProgramStagesGLES SplitProgramStages(const std::string& text)
{
    // Each call takes its stage's blocks out of what the previous call left, so after the last one
    // only text outside the stage blocks remains, and this shared part goes in front of the stage
    // texts. A #version line, a VERTEX block with V and a FRAGMENT block with F thus give a vertex
    // text of the #version line followed by V.
    std::string rest;
    const std::string vertex = ExtractDefineBlocks("VERTEX", text, &rest);
    std::string afterFragment;
    const std::string fragment = ExtractDefineBlocks("FRAGMENT", rest, &afterFragment);
    std::string afterGeometry;
    const std::string geometry = ExtractDefineBlocks("GEOMETRY", afterFragment, &afterGeometry);
    std::string afterDomain;
    const std::string domain = ExtractDefineBlocks("DOMAIN", afterGeometry, &afterDomain);
    std::string shared;
    const std::string hull = ExtractDefineBlocks("HULL", afterDomain, &shared);
    // Optional stages exist only when their blocks hold real text.
    const auto optional = [&shared](const std::string& blocks) {
        // An empty block still yields its line break, one character or two with a carriage return,
        // and trims to nothing. Without the size test the shared text alone would make a geometry,
        // domain or hull stage look present.
        return Trim(blocks.size() > 2 ? shared + blocks : blocks);
    };
    return {Trim(shared + vertex), Trim(shared + fragment), optional(geometry), optional(domain), optional(hull)};
}

GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& text, GpuProgramCreationOutput& output)
{
    m_ProgramType = kGpuProgramLinkedGLSL;
    if (text.empty())
        return;
    // Set early so that the failing returns below leave the program marked; only the last
    // statement of the constructor clears it. An empty text has returned before this and does not
    // get the mark here.
    m_NotSupported = true;
    const char* name = output.shaderName;
    const char* shownName = name && *name ? name : "<unknown>";
    if (!CompileAndLinkStages(SplitProgramStages(text), output.CreateChannelBindings()))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", shownName);
        return;
    }
    // Needs the linked program. The parameter lists are complete once this returns, and both the
    // cache size and the texture check below are worked out from them.
    GpuProgramParameters& parameters = output.CreateParams();
    FillProgramParameters(parameters, output.reflectionContext);

    // The cache gets four words per location up to the highest one found here, so a highest
    // location of 5 gives 24 words. The fill pattern is a NaN when read as a float, so the first
    // ordinary value differs from it and reaches GL. With no such parameter the size is 0.
    int highestLocation = -1;
    for (const GpuProgramParameters::ValueParameter& value : parameters.GetValueParams())
        if (value.arraySize == 1 && value.rows == 1)
            highestLocation = std::max(highestLocation, value.index);
    m_UniformCache.assign(static_cast<size_t>(highestLocation + 1) * 4, 0xFFFFFFFFu);

    // Enumeration hands out sampler units without a limit, so the count is compared with the
    // device's only here. A program over the limit keeps its GL objects until it is destroyed.
    const int units = std::min(GetGraphicsCaps().maxTexImageUnits, kGLMaxTextureUnits);
    if (static_cast<int>(parameters.GetTextureParams().size()) > units)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     shownName);
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    GLDispatchGLES* dispatch = GetGLDispatchGLES();
    if (!dispatch)
        return;
    for (GLuint& shader : m_Shaders)
        if (shader != 0)
            dispatch->DeleteShader(&shader);
    if (m_Program != 0)
        dispatch->DeleteProgram(&m_Program);
}

bool GlslGpuProgramGLES::HasStage(ShaderType stage) const
{
    // Geometry and tessellation stages give false even when they are linked in.
    return m_Program != 0 && (stage == kShaderVertex || stage == kShaderFragment);
}

void GlslGpuProgramGLES::BindProgram() const
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    dispatch.UseProgram(m_Program, UsesTessellation());
    // The patch size is state of the GL context and not of the program, so it is set again
    // whenever a tessellated program is bound. The entry point is tested because a device may not
    // provide it.
    if (UsesTessellation() && m_PatchVertexCount > 0 && dispatch.gl.glPatchParameteri)
        dispatch.SetPatchVertices(m_PatchVertexCount);
}

void GlslGpuProgramGLES::FillProgramParameters(GpuProgramParameters& parameters, GpuProgramUsedNames* usedNames)
{
    // Binding comes first because glUniform1i, with which enumeration gives samplers their units,
    // acts on the program in use.
    BindProgram();
    EnumerateProgramUniforms(parameters, usedNames);
    parameters.Finalize();
}

// Gets the program from the cache if it can and from the stage texts otherwise, and fills channels
// with the vertex inputs either way. After a false return there is no usable program.
bool GlslGpuProgramGLES::CompileAndLinkStages(const ProgramStagesGLES& stages, VertexChannelBindings& channels)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An empty path stands for no caching, and both the lookup and the store below test for it.
    const std::string cachePath =
        caps.gles.hasProgramBinary && !gProgramBinaryCacheFolder.empty() ? ProgramBinaryCachePathGLES(stages) : "";
    if (cachePath.empty() || !LoadProgramBinary(cachePath, stages.vertex, channels))
    {
        // CompileShader takes the stage as a number, used here as 0 vertex, 1 hull, 2 domain, 3
        // geometry and 4 fragment, while m_Shaders is indexed by its own slot constants. The two
        // must not be mixed up.
        if (!stages.vertex.empty())
        {
            if (!caps.gles.hasVertexTextures &&
                (Contains(stages.vertex, "texture2D") || Contains(stages.vertex, "tex2D")))
                ErrorString("GLES20: vprog textures are used, but not supported.\n");
            else
                m_Shaders[kShaderVertex] = dispatch.CompileShader(0, stages.vertex.c_str());
        }
        if (!stages.fragment.empty())
            m_Shaders[kShaderFragment] = PatchFragmentSource(dispatch, stages.fragment);
        if (!stages.geometry.empty() && caps.gles.hasGeometryShaders)
            m_Shaders[kGlslGeometrySlot] = dispatch.CompileShader(3, stages.geometry.c_str());
        if (caps.gles.hasTessellation)
        {
            if (!stages.hull.empty())
                m_Shaders[kGlslHullSlot] = dispatch.CompileShader(1, stages.hull.c_str());
            if (!stages.domain.empty())
                m_Shaders[kGlslDomainSlot] = dispatch.CompileShader(2, stages.domain.c_str());
        }

        // The loop goes on after a failure so that the remaining stages are checked as well. A
        // failed slot is set to 0, which makes the destructor pass over it.
        bool compiled = true;
        for (GLuint& shader : m_Shaders)
            if (shader != 0 && !dispatch.CheckShader(&shader))
            {
                shader = 0;
                compiled = false;
            }
        if (!compiled)
            return false;

        m_Program =
            dispatch.CreateProgram(m_Shaders[kShaderVertex], m_Shaders[kGlslHullSlot], m_Shaders[kGlslDomainSlot],
                                   m_Shaders[kGlslGeometrySlot], m_Shaders[kShaderFragment]);
        // Has to stand between creating and linking, because GL applies glBindAttribLocation only
        // at the next link.
        BindVertexAttributeLocations(stages.vertex, channels);
        dispatch.LinkProgram(m_Program);
        if (!dispatch.CheckProgram(&m_Program))
        {
            m_Program = 0;
            return false;
        }
        // Reached only after a successful link, so a program that failed is not written to the
        // cache.
        if (!cachePath.empty())
            StoreProgramBinary(cachePath);
    }
    // A stage the device cannot run was left out of the program.
    m_HasGeometry = !stages.geometry.empty() && caps.gles.hasGeometryShaders;
    m_HasHull = !stages.hull.empty() && caps.gles.hasTessellation;
    m_HasDomain = !stages.domain.empty() && caps.gles.hasTessellation;
    // Done outside the compile branch because a program from the cache needs it too. The hull
    // stage's output vertex count is what BindProgram later sets as the patch size.
    if (m_HasHull)
        dispatch.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertexCount);
    return !m_HasGeometry || ReadGeometryInputType();
}

bool GlslGpuProgramGLES::LoadProgramBinary(const std::string& path, const std::string& vertexText,
                                           VertexChannelBindings& channels)
{
    // A missing or short file, a vertex input beyond the attribute limit or a binary that the
    // driver refuses, as it may after a driver update, all end in false. The caller then compiles
    // from the texts and writes the file anew.
    std::vector<uint8_t> file;
    if (!ReadCacheFile(path, file) || file.size() < kBinaryFormatSize)
        return false;
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    m_Program = dispatch.gl.glCreateProgram();
    GLint linked = GL_FALSE;
    // A program binary does not hold the engine's channel table, so channels is filled from the
    // vertex text just as for a compiled program.
    if (BindVertexAttributeLocations(vertexText, channels))
    {
        // Low byte first, as StoreProgramBinary writes it: the hex bytes 34 12 00 00 give 0x1234.
        // The last byte is made unsigned before the shift, since 0x80 or more moved up by 24 bits
        // does not fit a signed int.
        const GLenum format = GLenum(file[0] | file[1] << 8 | file[2] << 16 | uint32_t(file[3]) << 24);
        dispatch.gl.glProgramBinary(m_Program, format, file.data() + kBinaryFormatSize,
                                    GLsizei(file.size() - kBinaryFormatSize));
        dispatch.gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    }
    if (linked == GL_TRUE)
        return true;
    // Undoes the attempt completely: the channels bound for it are cleared along with the program,
    // because the compile path binds them again.
    dispatch.DeleteProgram(&m_Program);
    m_Program = 0;
    channels.Clear();
    return false;
}

void GlslGpuProgramGLES::StoreProgramBinary(const std::string& path) const
{
    auto& gl = GetGLDispatchGLES()->gl;
    GLint length = 0;
    gl.glGetProgramiv(m_Program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;
    std::vector<uint8_t> file(kBinaryFormatSize + size_t(length));
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(m_Program, length, &written, &format, file.data() + kBinaryFormatSize);
    if (written <= 0 || written > length)
        return;
    // Written byte by byte, so the file layout does not depend on the byte order of the machine.
    for (size_t i = 0; i < kBinaryFormatSize; ++i)
        file[i] = uint8_t(uint32_t(format) >> (8 * i));
    // The driver may write fewer bytes than it announced, and the unused tail must not end up in
    // the file.
    file.resize(kBinaryFormatSize + size_t(written));
    // A folder that cannot take the file leaves the program uncached.
    if (std::FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
}

bool GlslGpuProgramGLES::ReadGeometryInputType()
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    GLint type = 0;
    dispatch.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &type);
    // Input types with adjacency land in the default case. The program is already linked by then,
    // so it is deleted there and creation fails as a whole.
    switch (type)
    {
    case GL_POINTS: m_GeometryInputTopology = kPrimitivePoints; return true;
    case GL_LINES: m_GeometryInputTopology = kPrimitiveLines; return true;
    case GL_LINE_STRIP: m_GeometryInputTopology = kPrimitiveLineStrip; return true;
    case GL_TRIANGLES: m_GeometryInputTopology = kPrimitiveTriangles; return true;
    case GL_TRIANGLE_STRIP: m_GeometryInputTopology = kPrimitiveTriangleStrip; return true;
    default:
        ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
        dispatch.DeleteProgram(&m_Program);
        m_Program = 0;
        return false;
    }
}

// Searches the vertex text instead of asking GL, because it runs before linking, when GL has no
// list of active attributes yet. Binding a name that the program turns out not to use does no
// harm. On a false return the bindings made so far stay in channels.
bool GlslGpuProgramGLES::BindVertexAttributeLocations(const std::string& vertexText, VertexChannelBindings& channels)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    const int limit = std::min(GetGraphicsCaps().gles.maxVertexAttribs, kGLMaxVertexAttributes);
    for (int slot = 0; slot < static_cast<int>(std::size(kVertexInputs)); ++slot)
    {
        const VertexInputName& input = kVertexInputs[slot];
        if (input.location < 0)
            continue;
        for (const char* name : {input.glesName, input.crossName})
        {
            if (!Contains(vertexText, name))
                continue;
            // With a limit of 8, locations 0 to 7 pass and texture coordinate 5, at location 8, is
            // refused.
            if (input.location >= limit)
            {
                ErrorString("Shader uses too many vertex attributes for this platform");
                return false;
            }
            dispatch.gl.glBindAttribLocation(m_Program, static_cast<GLuint>(input.location), name);
            if (input.channel != kShaderChannelNone)
                channels.Bind(input.channel, slot);
        }
    }
    // A tessellated program feeds its patch positions through input 0.
    if (OccursTwice(vertexText, "INTERNALTESSPOS"))
    {
        channels.Bind(kShaderChannelVertex, 0);
        dispatch.gl.glBindAttribLocation(
            m_Program, 0, Contains(vertexText, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos");
    }
    // Tangents have no fixed slot. They take the first one free in the mask from 6, the slot of
    // texture coordinate 2, up to 11: if coordinate 2 is bound and coordinate 3 is not, they get
    // slot 7 and so location 6. This has to follow the loop above, which binds the other channels.
    if (OccursTwice(vertexText, "TANGENT"))
    {
        int slot = 6;
        while (slot < 12 && ((channels.inputMask >> slot) & 1))
            ++slot;
        if (slot < 12)
        {
            channels.Bind(kShaderChannelTangent, slot);
            dispatch.gl.glBindAttribLocation(m_Program, static_cast<GLuint>(slot - 1),
                                             Contains(vertexText, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
        }
    }
    return true;
}

void GlslGpuProgramGLES::EnumerateProgramUniforms(GpuProgramParameters& parameters, GpuProgramUsedNames* usedNames)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto& gl = dispatch.gl;
    char name[kMaxUniformNameLength];
    const auto propertyName = [](const std::string& text) {
        FastPropertyName property;
        property.Init(text.c_str());
        return property.index;
    };

    // Constant buffer i is bound at binding i, so its index is its bind index.
    if (caps.gles.hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            gl.glGetActiveUniformBlockName(m_Program, static_cast<GLuint>(i), kMaxUniformNameLength, &length, name);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(m_Program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            gl.glUniformBlockBinding(m_Program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            parameters.AddConstantBuffer(ConstantBufferNameID(std::string(name, static_cast<size_t>(length))), size, i);
        }
    }

    GLint uniforms = 0;
    gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &uniforms);
    int textureCount = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(m_Program, static_cast<GLuint>(i), kMaxUniformNameLength, &length, &arraySize, &type,
                              name);
        const std::string glName(name, static_cast<size_t>(std::max(length, 0)));
        const char* mapped = LookupBuiltinUniform(glName);
        std::string registered = mapped ? mapped : glName;
        // Tested after the mapping, so the gl_ names in the table have been replaced by now and
        // are registered, while other built-ins are skipped.
        if (registered.compare(0, 3, "gl_") == 0)
            continue;

        // GL knows only its own spelling, so the query uses glName and not the registered name. A
        // member of a uniform block has no location and gives -1; location then takes its byte
        // offset in the block, and block the index of that block.
        GLint location = gl.glGetUniformLocation(m_Program, glName.c_str());
        int block = -1;
        if (location == -1)
        {
            const GLuint index = static_cast<GLuint>(i);
            gl.glGetActiveUniformsiv(m_Program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gl.glGetActiveUniformsiv(m_Program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        }
        // "c[0]" registers as "c0"; its base name is "c".
        std::string baseName = registered;
        bool zeroIndex = false;
        IsArrayParameterName(registered.c_str(), int(registered.size()), 1, &zeroIndex);
        if (zeroIndex)
        {
            baseName = registered.substr(0, registered.size() - 3);
            registered = baseName + "0";
        }
        // An array of 120 is registered with its elements 0 to 98 only.
        if (arraySize > kMaxArraySize)
        {
            ErrorString("GLSL: array sizes larger than 99 not supported");
            arraySize = kMaxArraySize;
        }

        const int dimension = SamplerDimension(type);
        // The unit is stored in the program here and stays there, so drawing only has to put the
        // texture on that unit. Three samplers get units 0, 1 and 2.
        if (dimension != 0)
        {
            // Samplers take the texture units in the order they are found.
            gl.glUniform1i(location, textureCount);
            parameters.AddTextureParam(propertyName(registered), textureCount++, 0, dimension, usedNames);
            continue;
        }
        // Images keep the unit their binding gave them.
        if (IsImageUniformTypeGLES(type))
        {
            GLint unit = 0;
            // Read back because OpenGL ES does not let glUniform change an image's unit; the
            // layout binding in the shader decides it.
            if (location >= 0)
                gl.glGetUniformiv(m_Program, location, &unit);
            parameters.AddImageParam(propertyName(registered), unit);
            continue;
        }
        int baseType = 0;
        int columns = 0;
        int rows = 0;
        if (!ValueShape(type, baseType, columns, rows))
            continue;
        // Only vectors and scalars use valueColumns, which is 0 for a whole-array entry; matrices
        // take rows and columns from the type.
        const auto add = [&](const std::string& text, GLint at, int valueColumns, int valueArraySize) {
            if (rows > 1)
                parameters.AddMatrixParam(propertyName(text), at, baseType, rows, columns, block, usedNames,
                                          valueArraySize);
            else
                parameters.AddVectorParam(propertyName(text), at, baseType, valueColumns, block, usedNames,
                                          valueArraySize);
        };
        if (arraySize <= 1)
        {
            add(registered, location, columns, 1);
            continue;
        }
        // The whole array under its base name, then each element.
        GLint baseLocation = location;
        // Inside a block the offset already marks the start of the array. A plain uniform is
        // looked up by its base name, and the location found earlier serves if GL does not know
        // that name.
        if (block < 0)
        {
            const GLint found = gl.glGetUniformLocation(m_Program, baseName.c_str());
            if (found != -1)
                baseLocation = found;
        }
        add(baseName, baseLocation, 0, arraySize);
        // An array c of 3 adds c0, c1 and c2. Plain uniforms ask GL for each location instead of
        // assuming that they are consecutive. In a block the offset is computed: a vector array at
        // offset 32 has element 2 at 32 + 16 * 2 = 64, which is the std140 spacing of vector
        // arrays.
        for (int element = 0; element < arraySize; ++element)
        {
            const GLint at =
                block < 0 ? gl.glGetUniformLocation(m_Program, (baseName + "[" + std::to_string(element) + "]").c_str())
                          : location + 16 * element;
            add(baseName + std::to_string(element), at, columns, 1);
        }
    }

    // Storage blocks are kept by their binding, with the counter named after
    // them, which random-write buffers bound there count with.
    if (caps.hasComputeShader)
        for (const StorageBlockGLES& block : ReadStorageBlocksGLES(gl, m_Program))
            parameters.AddBufferParam(block.binding, propertyName(block.name), usedNames, block.counterBinding,
                                      block.counterOffset);
}

// This program has to be in use: glUniform acts on the current program while the cache belongs to
// this object, so a call with another program bound would leave the cache claiming values that GL
// never got here.
void GlslGpuProgramGLES::SetUniformCached(const GpuProgramParameters::ValueParameter& parameter, const float* values)
{
    const int columns = parameter.columns;
    // Turns away sizes that have no setter and the -1 that GL gives for an inactive uniform.
    if (columns < 1 || columns > 4 || parameter.index < 0)
        return;
    // Location 3 owns words 12 to 15. A location beyond the cache is ignored.
    const size_t entry = static_cast<size_t>(parameter.index) * 4;
    if (entry + 4 > m_UniformCache.size())
        return;
    uint32_t* cached = m_UniformCache.data() + entry;
    // Compares bits and not values, so 0.0 and -0.0 count as different. Only the columns in use
    // are compared and stored.
    if (std::memcmp(cached, values, sizeof(float) * columns) == 0)
        return;
    std::memcpy(cached, values, sizeof(float) * columns);
    auto& gl = GetGLDispatchGLES()->gl;
    if (parameter.backEndValue != kGlslFloat)
    {
        // Int and bool values arrive as floats too and are cut toward zero, so 2.9 is sent as 2.
        // The cache keeps the float form, which the next call compares with.
        GLint integers[4];
        for (int i = 0; i < columns; ++i)
            integers[i] = static_cast<GLint>(values[i]);
        using Setter = decltype(gl.glUniform1iv);
        const Setter setters[] = {gl.glUniform1iv, gl.glUniform2iv, gl.glUniform3iv, gl.glUniform4iv};
        setters[columns - 1](parameter.index, 1, integers);
        return;
    }
    using Setter = decltype(gl.glUniform1fv);
    // The check at the top holds columns to 1 to 4, so the index is valid; 3 columns pick
    // glUniform3fv.
    const Setter setters[] = {gl.glUniform1fv, gl.glUniform2fv, gl.glUniform3fv, gl.glUniform4fv};
    setters[columns - 1](parameter.index, 1, values);
}

// Null means that the text does not start with a prefix accepted here, and nothing has been
// created. Otherwise the caller owns the new object, which can still be marked unsupported if
// compiling or linking failed.
GlslGpuProgramGLES* CreateGlslGpuProgramGLES(const char* text, const GraphicsCapsGLES& gles,
                                             GpuProgramCreationOutput& output)
{
    const int prefixLength = AcceptGLProgramTextPrefix(text, gles);
    if (prefixLength <= 0)
        return nullptr;
    return new GlslGpuProgramGLES(text + prefixLength, output);
}
