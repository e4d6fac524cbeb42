#pragma once

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Metal program texts as the shader compiler writes them: the tag, a line
// break, then the source with the entry function.
inline std::string MetalProgramText(const char* tag, const char* qualifier = nullptr)
{
    const bool vertex = std::strcmp(tag, "metal_vs") == 0;
    const std::string kind = qualifier != nullptr ? qualifier : vertex ? "vertex" : "fragment";
    return std::string(tag) + "\n#include <metal_stdlib>\nusing namespace metal;\n" + kind +
           " float4 xlatMtlMain(float4 position [[stage_in]]) { return position; }\n";
}

// A vertex and a fragment program, each with one constant buffer, and the
// values block of a draw, bound as a shader pass binds them.
class MetalProgramTest : public MetalDeviceTest
{
protected:
    static constexpr int32_t kColorName = 7001;
    static constexpr int32_t kMvpName = 7999;
    // The vertex program's constant buffer: the model-view-projection matrix
    // the device writes, then a colour from the values block.
    static constexpr int32_t kVertexConstantsSize = 80;
    static constexpr int32_t kColorOffset = 64;

    MetalProgramTest()
    {
        m_Vertex.reset(
            GpuProgramMetal::Create(Gpu(), MetalProgramText("metal_vs").c_str(), &m_Device, &State().constantBuffers));
        m_Fragment.reset(
            GpuProgramMetal::Create(Gpu(), MetalProgramText("metal_fs").c_str(), &m_Device, &State().constantBuffers));
        // The model-view-projection matrix is known by this name ID here.
        SetBuiltinPerDrawMatrixNameID(0, kMvpName);
        const int buffer = m_VertexParameters.AddConstantBuffer(7000, kVertexConstantsSize, 0);
        m_VertexParameters.AddMatrixParam(kMvpName, 0, kConstantFloatMetal, 4, 4, buffer, nullptr);
        m_VertexParameters.AddVectorParam(kColorName, kColorOffset, kConstantFloatMetal, 4, buffer, nullptr);
        m_VertexParameters.Finalize();

        const float positions[12] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        m_Vertices = m_Device.CreateVertexBuffer();
        m_Device.UpdateVertexBuffer(m_Vertices, kGfxBufferStatic, sizeof(positions), positions, 0);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_Indices = m_Device.CreateIndexBuffer();
        m_Device.UpdateIndexBuffer(m_Indices, kGfxBufferStatic, sizeof(indices), indices, 0);
        m_Layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        m_Declaration = m_Device.GetVertexDeclaration(m_Layout);
        m_Stream = {m_Vertices, 12};
        m_Bindings.Bind(kShaderChannelVertex, kFirstGenericVertexInput);
    }
    ~MetalProgramTest() override
    {
        SetBuiltinPerDrawMatrixNameID(0, -1);
        m_Device.DeleteVertexBuffer(m_Vertices);
        m_Device.DeleteIndexBuffer(m_Indices);
    }

    // One range of the quad's six indices.
    static DrawBuffersRange QuadRange(GfxPrimitiveType topology = kPrimitiveTriangles, uint32_t baseVertex = 0)
    {
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = 6;
        range.baseVertex = baseVertex;
        range.vertexCount = 4;
        return range;
    }
    void DrawQuad(GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        const DrawBuffersRange range = QuadRange(topology);
        m_Device.DrawBuffers(m_Indices, &m_Stream, 1, &range, 1, m_Declaration, m_Bindings);
    }

    // The draws of a committed frame, in order.
    static std::vector<const GpuKitDrawState*> DrawStates(const GpuKitCommandBuffer& frame)
    {
        std::vector<const GpuKitDrawState*> states;
        for (const GpuKitCommand& command : frame.GetCommands())
        {
            if (const auto* indexed = std::get_if<GpuKitDrawIndexedCommand>(&command))
                states.push_back(&indexed->state);
            else if (const auto* draw = std::get_if<GpuKitDrawCommand>(&command))
                states.push_back(&draw->state);
        }
        return states;
    }

    // The floats a draw's buffer held from its offset.
    static std::vector<float> DrawnFloats(const GpuKitDrawState& draw, GpuKitShaderStage stage, uint32_t index,
                                          size_t first, size_t count)
    {
        std::vector<float> floats(count);
        const GpuKitDrawnBuffer* bound = draw.FindBuffer(stage, index);
        if (bound == nullptr || bound->bytes.size() < (first + count) * sizeof(float))
            return {};
        std::memcpy(floats.data(), bound->bytes.data() + first * sizeof(float), count * sizeof(float));
        return floats;
    }

    // Binds the two programs with their parameters and the values block,
    // laid out as GpuProgramParameters describe it.
    void BindPrograms(const GpuProgramParameters* vertexParameters, const std::vector<uint8_t>& vertexValues,
                      const GpuProgramParameters* fragmentParameters = nullptr,
                      const std::vector<uint8_t>& fragmentValues = {})
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        GpuProgramConstantData data[kShaderTypeCount];
        const GpuProgramConstantData* dataPointers[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Vertex.get();
        parameters[kShaderVertex] = vertexParameters;
        data[kShaderVertex] = {vertexValues.data(), uint32_t(vertexValues.size())};
        dataPointers[kShaderVertex] = &data[kShaderVertex];
        programs[kShaderFragment] = m_Fragment.get();
        parameters[kShaderFragment] = fragmentParameters;
        data[kShaderFragment] = {fragmentValues.data(), uint32_t(fragmentValues.size())};
        dataPointers[kShaderFragment] = &data[kShaderFragment];
        m_Device.SetShadersThreadable(programs, parameters, dataPointers);
    }

    // Floats of a values buffer, 16 bytes a vector.
    static std::vector<uint8_t> Values(std::initializer_list<float> floats)
    {
        std::vector<uint8_t> bytes(floats.size() * sizeof(float));
        std::memcpy(bytes.data(), floats.begin(), bytes.size());
        return bytes;
    }

    std::unique_ptr<GpuProgramMetal> m_Vertex;
    std::unique_ptr<GpuProgramMetal> m_Fragment;
    GpuProgramParameters m_VertexParameters;
    VertexBuffer* m_Vertices = nullptr;
    IndexBuffer* m_Indices = nullptr;
    VertexChannelLayout m_Layout;
    VertexDeclaration* m_Declaration = nullptr;
    VertexStreamSource m_Stream;
    VertexChannelBindings m_Bindings;
};
