/*
 * Skins vertices on the GPU by running a generated vertex shader over points with rasterisation
 * off and capturing its outputs in the destination vertex buffer. A pose update packs the bone
 * matrices into one of three transports; the transport's kind, the bone capacity, the bones per
 * vertex and the channel mask together select a cached program. Requests are checked and queued in
 * one shared state, then drawn together when a request carries the flush flag. Queued jobs hold
 * plain pointers and the pose is read at the flush, so poses and buffers must live until then.
 */
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kUniformMethod = 0;
constexpr uint32_t kUniformBufferMethod = 1;
constexpr uint32_t kTextureMethod = 2;
constexpr uint32_t kNormalBit = 1u << kShaderChannelNormal;
constexpr uint32_t kTangentBit = 1u << kShaderChannelTangent;
constexpr int kFloatsPerBone = 12;
constexpr int kRotatingTextures = 3;
// The dispatch record's shader stage indexes.
constexpr int kGLStageVertex = 0;
constexpr int kGLStageFragment = 4;

// Bones that fit the vertex uniforms next to what the program needs besides.
bool UniformsCanHold(uint32_t boneCapacity)
{
    // With 1024 components there are 256 vec4s; 10 are set aside and each bone takes 3, so (256 -
    // 10) / 3 gives 82 and the strict comparison admits 81. Capacities come in steps of 8, which
    // makes 80 the largest one to pass.
    return int64_t(boneCapacity) < (GetGraphicsCaps().gles.maxVertexUniformComponents / 4 - 10) / 3;
}

// Bones that fit one uniform block of 3x4 float matrices, when bones may use one.
bool UniformBuffersCanHold(uint32_t boneCapacity)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    // A bone is 12 floats, 48 bytes. A block of 16384 bytes holds 341 of them, so capacity 336
    // passes and the next step, 344, does not.
    return caps.useUniformBuffersForBones && uint32_t(caps.maxUniformBlockSize / 48) >= boneCapacity;
}

// Keeps the rows in CPU memory and sends them at each Bind. Plain uniforms belong to the current
// program, so the skinning program must be in use before Bind runs.
class UniformTFMethod final : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kUniformMethod) {}

    float* BeginUpdate(uint32_t floatCount) override
    {
        // The size has to match exactly, not just suffice, since Bind derives the vec4 count from
        // it: capacity 16 gives 192 floats and 48 vectors, the length of the shader's bones array.
        if (m_Floats.size() != floatCount)
            m_Floats.resize(floatCount);
        return m_Floats.data();
    }
    void EndUpdate() override {}
    void Bind(int location) override
    {
        GetGLDispatchGLES()->gl.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
    }
    void AfterDraw() override {}
    bool CanHold(uint32_t boneCapacity) const override { return UniformsCanHold(boneCapacity); }

private:
    std::vector<float> m_Floats;
};

// A fresh pool buffer per update: the GPU may still read the previous one.
class UniformBufferTFMethod final : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kUniformBufferMethod) {}
    ~UniformBufferTFMethod() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }

    float* BeginUpdate(uint32_t floatCount) override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        const int bytes = int(floatCount * sizeof(float));
        m_Buffer = GetDataBufferPoolGLES().Acquire(bytes, kDataBufferUniform);
        return static_cast<float*>(m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    }
    void EndUpdate() override { m_Buffer->Unmap(); }
    void Bind(int) override
    {
        // The location is ignored: FindOrBuildProgram has tied the program's block to binding
        // point 0, the point used here.
        GetGLDispatchGLES()->BindBufferBase(kGLBufferUniform, 0, m_Buffer != nullptr ? m_Buffer->GetName() : 0);
    }
    void AfterDraw() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->MarkUsedByGPU();
    }
    bool CanHold(uint32_t boneCapacity) const override { return UniformBuffersCanHold(boneCapacity); }

private:
    DataBufferGLES* m_Buffer = nullptr;
};

// Bone rows in the texels of a 3-wide float texture; three textures in turn
// so that an update never overwrites one the GPU may still read.
class TextureTFMethod final : public TFMethod
{
public:
    TextureTFMethod() : TFMethod(kTextureMethod)
    {
        for (GLuint& texture : m_Textures)
            texture = GetGLDispatchGLES()->CreateTexture(kGLTexDim2D);
    }
    ~TextureTFMethod() override
    {
        for (GLuint& texture : m_Textures)
            GetGLDispatchGLES()->DeleteTexture(&texture);
    }

    float* BeginUpdate(uint32_t floatCount) override
    {
        m_BoneCount = floatCount / kFloatsPerBone;
        if (m_Floats.size() < floatCount)
            m_Floats.resize(floatCount);
        return m_Floats.data();
    }
    void EndUpdate() override
    {
        GLDispatchGLES& dispatch = *GetGLDispatchGLES();
        BindTextureUnit(m_Textures[m_Current], kGLTexDim2D, 0, kSamplerKindNone);
        // Each texture is checked on its own turn, so one growth in bone count can bring three
        // reallocations, spread over later updates.
        if (m_AllocatedBones[m_Current] < m_BoneCount)
        {
            dispatch.DeleteTexture(&m_Textures[m_Current]);
            m_Textures[m_Current] = dispatch.CreateTexture(kGLTexDim2D);
            BindTextureUnit(m_Textures[m_Current], kGLTexDim2D, 0, kSamplerKindNone);
            // Float texels are read exactly, from the one level there is.
            dispatch.AllocateTextureLevels(m_Textures[m_Current], kGLTexDim2D, 1, kTexFormatRGBAFloat, false, 3,
                                           int(m_BoneCount), 1, false);
            m_AllocatedBones[m_Current] = m_BoneCount;
        }
        dispatch.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, GLsizei(m_BoneCount), GL_RGBA, GL_FLOAT,
                                    m_Floats.data());
    }
    void Bind(int) override { BindTextureUnit(m_Textures[m_Current], kGLTexDim2D, 0, kSamplerKindNone); }
    void AfterDraw() override
    {
        // Unit 0 is cleared, then the index steps 0, 1, 2, 0, so that the next EndUpdate writes to
        // another texture than the one just drawn with.
        BindTextureUnit(0, kGLTexDim2D, 0, kSamplerKindNone);
        m_Current = (m_Current + 1) % kRotatingTextures;
    }
    bool CanHold(uint32_t boneCapacity) const override
    {
        return uint32_t(GetGraphicsCaps().maxTextureSize) >= boneCapacity;
    }

private:
    std::vector<float> m_Floats;
    GLuint m_Textures[kRotatingTextures] = {};
    uint32_t m_AllocatedBones[kRotatingTextures] = {};
    uint32_t m_BoneCount = 0;
    int m_Current = 0;
};

struct SkinningProgram
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    // Uniform location (uniforms, texture) or block index (uniform buffer).
    int bonesLocation = -1;
};

struct SkinningJob
{
    VertexStreamSource source;
    SkinningProgram program;
    VertexBuffer* destination = nullptr;
    TransformFeedbackSkinPoseBuffer* pose = nullptr;
    VertexBuffer* skinData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 1;
    uint32_t channelMask = 0;
};

struct SkinningState
{
    std::map<uint64_t, SkinningProgram> programs;
    GLuint fragmentShader = 0;
    // Keyed by program name, so jobs sharing a program run one after another and the program
    // changes less often. Queue order is lost between programs, so a job must not read what
    // another one in the same batch writes.
    std::multimap<GLuint, SkinningJob> pending;
};

SkinningState& GetSkinningState()
{
    static SkinningState state;
    return state;
}

// OpenGL ES 3.0 does not link a program without a fragment shader. This one's output is never
// seen, as rasterisation is off while skinning draws.
const char* const kFragmentSource = "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\n"
                                    "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// Assembles the shader text for one combination of the arguments. Attribute locations must match
// SetSkinningAttributes, and output names the varyings listed in FindOrBuildProgram.
std::string SkinningVertexSource(uint32_t capacity, uint32_t kind, uint32_t bonesPerVertex, uint32_t mask)
{
    const bool normal = (mask & kNormalBit) != 0;
    const bool tangent = (mask & kTangentBit) != 0;
    std::string s = "#version 300 es\n\nconst int max_bone_count = " + std::to_string(capacity) +
                    ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                    "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
                    "layout(location=0) in vec3 in_vertex;\n";
    if (normal)
        s += "layout(location=2) in vec3 in_normal;\n";
    if (tangent)
        s += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        s += "layout(location=4) in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    // Each variant leaves the macro's mat4( open; the text appended after the branches supplies
    // the fourth vector and the closing parenthesis. The texture variant samples texel centres:
    // with capacity 16, bone 3 reads v = 3/16 + 1/32 = 0.21875, the middle of row 3 of 16, at u of
    // about 1/6, 1/2 and 5/6.
    if (kind == kUniformBufferMethod)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"
             "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
             "Matrices.bones[int(idx)*3 + 2]";
    else if (kind == kTextureMethod)
        s += "uniform sampler2D bones;\n"
             "#define GET_MATRIX(idx) mat4("
             "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n"
             "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    // Weights are not normalised here, so they should sum to 1: 0.75 and 0.25 give 0.75 * A + 0.25
    // * B. Bones after the first are fetched when their weight is above zero.
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
             "\tif(in_boneWeights[1] > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            s += "\tif(in_boneWeights[2] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                 "\tif(in_boneWeights[3] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    }
    // The rows were passed to mat4 as columns, which makes the matrix a transpose. The vector
    // therefore stands on the left, and each output component is the dot product of the position
    // with one bone row.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out. The fourth component of the product is then 0 as well,
    // so normalising the vec4 gives the same result as normalising its xyz.
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
             "in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Null (after printing why) when a shader does not compile or link; nothing
// is cached then, so the next request tries again.
const SkinningProgram* FindOrBuildProgram(GLDispatchGLES& dispatch, uint32_t capacity, uint32_t kind,
                                          uint32_t bonesPerVertex, uint32_t mask)
{
    SkinningState& state = GetSkinningState();
    // Bits 0 to 15 hold the mask, 16 to 18 the bones per vertex, 19 to 24 the kind and 25 upward
    // the capacity; the mask must stay below 65536. For 2 bones, kind 1 and capacity 64 the key is
    // 2148139008 plus the mask.
    const uint64_t key =
        uint64_t(mask) + (uint64_t(bonesPerVertex) << 16) + (uint64_t(kind) << 19) + (uint64_t(capacity) << 25);
    if (auto found = state.programs.find(key); found != state.programs.end())
        return &found->second;

    // A failed compile is tried again with the next request.
    if (state.fragmentShader == 0)
    {
        GLuint shader = dispatch.CompileShader(kGLStageFragment, kFragmentSource);
        if (!dispatch.CheckShader(&shader))
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        state.fragmentShader = shader;
    }
    SkinningProgram entry;
    const std::string source = SkinningVertexSource(capacity, kind, bonesPerVertex, mask);
    entry.vertexShader = dispatch.CompileShader(kGLStageVertex, source.c_str());
    if (!dispatch.CheckShader(&entry.vertexShader))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    entry.program = dispatch.CreateProgram(entry.vertexShader, 0, 0, 0, state.fragmentShader);
    const char* varyings[3] = {"out_pos"};
    int varyingCount = 1;
    if (mask & kNormalBit)
        varyings[varyingCount++] = "out_normal";
    if (mask & kTangentBit)
        varyings[varyingCount++] = "out_tangent";
    // Captured outputs take effect at link time, so they are named before LinkProgram. Interleaved
    // capture packs them without gaps in this order: position at byte 0, normal at 12, tangent at
    // 24, or at 12 without normals.
    dispatch.gl.glTransformFeedbackVaryings(entry.program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    dispatch.LinkProgram(entry.program);
    if (!dispatch.CheckProgram(&entry.program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        dispatch.DeleteShader(&entry.vertexShader);
        return nullptr;
    }
    if (kind == kUniformBufferMethod)
    {
        entry.bonesLocation = int(dispatch.gl.glGetUniformBlockIndex(entry.program, "MtxBlock"));
        dispatch.gl.glUniformBlockBinding(entry.program, GLuint(entry.bonesLocation), 0);
    }
    else
    {
        entry.bonesLocation = dispatch.gl.glGetUniformLocation(entry.program, "bones");
        if (kind == kTextureMethod)
        {
            // glUniform1i writes to the current program, hence the switch. The program keeps the
            // sampler value, so setting unit 0 once is enough.
            dispatch.UseProgram(entry.program);
            dispatch.gl.glUniform1i(entry.bonesLocation, 0);
        }
    }
    return &state.programs.emplace(key, entry).first->second;
}

GLuint BufferName(VertexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->GetGLName() : 0;
}

// The source interleaves position, normal and tangent in that order, so the tangent starts at byte
// 24 with normals and at 12 without. Skin data puts the weights before the indices: with 4 bones,
// 16 bytes of floats, then 16 bytes of integers, a stride of 32.
void SetSkinningAttributes(GLDispatchGLES& dispatch, const SkinningJob& job)
{
    const GLuint source = BufferName(job.source.buffer);
    const int stride = int(job.source.stride);
    const bool normal = (job.channelMask & kNormalBit) != 0;
    const bool tangent = (job.channelMask & kTangentBit) != 0;
    uint32_t used = 1u << 0 | 1u << 4;
    dispatch.SetVertexAttribute(0, source, kGLAttribFloat, 3, kVertexFormatFloat, stride, 0);
    if (normal)
    {
        dispatch.SetVertexAttribute(2, source, kGLAttribFloat, 3, kVertexFormatFloat, stride, 12);
        used |= 1u << 2;
    }
    if (tangent)
    {
        dispatch.SetVertexAttribute(3, source, kGLAttribFloat, 4, kVertexFormatFloat, stride, normal ? 24 : 12);
        used |= 1u << 3;
    }
    const GLuint skin = BufferName(job.skinData);
    switch (job.bonesPerVertex)
    {
    case 4:
        dispatch.SetVertexAttribute(4, skin, kGLAttribInteger, 4, kVertexFormatUInt32, 32, 16);
        dispatch.SetVertexAttribute(5, skin, kGLAttribFloat, 4, kVertexFormatFloat, 32, 0);
        used |= 1u << 5;
        break;
    case 2:
        dispatch.SetVertexAttribute(4, skin, kGLAttribInteger, 2, kVertexFormatUInt32, 16, 8);
        dispatch.SetVertexAttribute(5, skin, kGLAttribFloat, 2, kVertexFormatFloat, 16, 0);
        used |= 1u << 5;
        break;
    default: dispatch.SetVertexAttribute(4, skin, kGLAttribInteger, 1, kVertexFormatUInt32, 4, 0); break;
    }
    // Attributes left enabled by earlier draws would still point at their old buffers, so those
    // this program does not read are switched off.
    for (int index = 0; index < kGLMaxVertexAttributes; ++index)
    {
        if ((used & (1u << index)) == 0)
            dispatch.DisableVertexAttribute(index);
    }
}

void RunQueuedSkinning(GLDispatchGLES& dispatch)
{
    SkinningState& state = GetSkinningState();
    dispatch.Enable(kGLCapRasterizerDiscard);
    for (auto& [name, job] : state.pending)
    {
        auto* destination = static_cast<VertexBufferGLES*>(job.destination);
        if (DataBufferGLES* data = destination->GetDataBuffer())
            data->EnsureStorage(int(destination->GetBufferSize()));
        dispatch.BindBufferBase(kGLBufferTransformFeedback, 0, destination->GetGLName());
        dispatch.UseProgram(job.program.program);
        job.pose->GetMethod()->Bind(job.program.bonesLocation);
        SetSkinningAttributes(dispatch, job);
        // Points give one captured vertex per input vertex in the same order, so output i belongs
        // to source vertex i.
        dispatch.DrawWithTransformFeedback(kPrimitivePoints, int(job.vertexCount));
        job.pose->GetMethod()->AfterDraw();
        if (DataBufferGLES* data = destination->GetDataBuffer())
            data->MarkWritten();
    }
    state.pending.clear();
    dispatch.Disable(kGLCapRasterizerDiscard);
    // A context without uniform buffer bindings has no point 0 to clear, hence the test. Later
    // draws then do not find the last bones still attached.
    if (GetGraphicsCaps().gles.maxUniformBufferBindings >= 1)
        dispatch.BindBufferBase(kGLBufferUniform, 0, 0);
    dispatch.BindBufferBase(kGLBufferTransformFeedback, 0, 0);
}
} // namespace

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* bones, int boneCount)
{
    if (boneCount < 0)
        return;
    // Adding 7 and clearing the low three bits rounds up: 13 becomes 16, 16 stays 16. Since the
    // capacity is part of the program key, nearby bone counts then share one program.
    const uint32_t capacity = (uint32_t(boneCount) + 7) & ~7u;
    if (capacity != m_BoneCapacity && m_Method && !m_Method->CanHold(capacity))
        m_Method.reset();
    m_BoneCapacity = capacity;
    if (!m_Method)
    {
        if (UniformsCanHold(capacity))
            m_Method = std::make_unique<UniformTFMethod>();
        else if (UniformBuffersCanHold(capacity))
            m_Method = std::make_unique<UniformBufferTFMethod>();
        else
            m_Method = std::make_unique<TextureTFMethod>();
    }
    // Mapping a buffer can fail; the matrices are then not written and EndUpdate must not run, as
    // nothing is mapped.
    float* out = m_Method->BeginUpdate(capacity * kFloatsPerBone);
    if (out == nullptr)
        return;
    // The first three rows of each column-major matrix, row by row.
    for (uint32_t bone = 0; bone < capacity && bone < uint32_t(boneCount); ++bone)
    {
        // For row 1 the elements read are m[1], m[5], m[9] and m[13], the last being the y
        // translation; the fourth row is left to the shader. Slots from boneCount up to the
        // capacity are not written, so bone indices in the skin data must stay below boneCount.
        const float* m = bones[bone].m_Data;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = m[column * 4 + row];
    }
    m_Method->EndUpdate();
}

namespace
{
// The GPU reads and writes vertexCount vertices of every buffer: each must
// hold them, or the request is dropped.
bool BuffersHoldVertices(const GPUSkinningInfo& info, uint32_t bonesPerVertex)
{
    if (info.source.buffer == nullptr || info.skinData == nullptr || info.destination == nullptr)
        return false;
    const bool normal = (info.channelMask & kNormalBit) != 0;
    const bool tangent = (info.channelMask & kTangentBit) != 0;
    const uint64_t vertexBytes = 12 + (normal ? 12 : 0) + (tangent ? 16 : 0);
    const uint64_t skinBytes = bonesPerVertex == 1 ? 4 : bonesPerVertex * 8;
    const uint64_t count = info.vertexCount;
    // The last source vertex need not fill its stride: 100 vertices of 40 bytes with stride 48
    // need 99 * 48 + 40 = 4792 bytes, while the packed destination needs 4000. Zero is let through
    // first, because count - 1 would wrap around.
    return count == 0 || (info.source.stride >= vertexBytes &&
                          info.source.buffer->GetBufferSize() >= (count - 1) * info.source.stride + vertexBytes &&
                          info.skinData->GetBufferSize() >= count * skinBytes &&
                          info.destination->GetBufferSize() >= count * vertexBytes);
}
} // namespace

void SkinOnGPUTransformFeedback(GfxDeviceGLES& device, const GPUSkinningInfo& info)
{
    auto* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(info.poseBuffer);
    GLDispatchGLES& dispatch = device.GetDispatch();
    // Any other count falls back to a single bone: 3 is treated as 1, and the skin data is then
    // read as one index per vertex.
    const uint32_t bones = info.bonesPerVertex == 2 || info.bonesPerVertex == 4 ? info.bonesPerVertex : 1;
    if (pose != nullptr && pose->GetMethod() != nullptr && BuffersHoldVertices(info, bones))
    {
        if (const SkinningProgram* program = FindOrBuildProgram(dispatch, pose->GetBoneCapacity(),
                                                                pose->GetMethod()->GetKind(), bones, info.channelMask))
        {
            GetSkinningState().pending.emplace(program->program,
                                               SkinningJob{info.source, *program, info.destination, pose, info.skinData,
                                                           info.vertexCount, bones, info.channelMask});
        }
    }
    // Tested even when this request was dropped, so that jobs queued earlier still get drawn.
    if (info.flush && !GetSkinningState().pending.empty())
        RunQueuedSkinning(dispatch);
}

void ReleaseTransformFeedbackSkinning(GLDispatchGLES& dispatch)
{
    SkinningState& state = GetSkinningState();
    for (auto& [key, entry] : state.programs)
    {
        dispatch.DeleteProgram(&entry.program);
        dispatch.DeleteShader(&entry.vertexShader);
    }
    state.programs.clear();
    // Queued jobs carry copies of the program names just deleted, so they are discarded undrawn.
    state.pending.clear();
    if (state.fragmentShader != 0)
        dispatch.DeleteShader(&state.fragmentShader);
    state.fragmentShader = 0;
}

GPUSkinningPoseBuffer* GfxDeviceGLES::CreateGPUSkinningPoseBuffer()
{
    // Null where transform feedback is absent; an update then does nothing and a skinning request
    // with that pose is dropped.
    return GetGraphicsCaps().hasTransformFeedback ? new TransformFeedbackSkinPoseBuffer() : nullptr;
}

void GfxDeviceGLES::DeleteGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer)
{
    // Queued jobs may still point to the pose, so it is to be deleted after the flush that uses
    // it.
    delete buffer;
}

void GfxDeviceGLES::UpdateGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    if (buffer != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(const GPUSkinningInfo& info)
{
    SkinOnGPUTransformFeedback(*this, info);
}
