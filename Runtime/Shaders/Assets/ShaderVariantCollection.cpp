/*
 * Draws a collection's shader variants once so that the device meets them ahead of real use.
 * WarmUp zeroes one small vertex chunk, then for each variant finds a pass by light mode, applies
 * it with the variant's keywords and draws the chunk with a layout cut to the channels that pass
 * reads. The global keywords and the device's matrices are shared state: they are saved before the
 * loop and put back after it. The drawing has to happen between the frame's begin and end.
 */
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cstring>

namespace
{
constexpr uint32_t kWarmUpVertexCount = 3;
// The sum of the channel sizes in WarmUpLayout: 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
constexpr uint32_t kWarmUpStride = 60;

// Position, normal, colour, two texture coordinates and tangent, packed in
// channel order: every channel a warmed program may read.
VertexChannelLayout WarmUpLayout(uint32_t channelMask)
{
    struct Channel
    {
        ShaderChannel channel;
        VertexComponentFormat format;
        uint8_t dimension;
        uint8_t size;
    };
    constexpr Channel kChannels[] = {
        {kShaderChannelVertex, kVertexFormatFloat, 3, 12},   {kShaderChannelNormal, kVertexFormatFloat, 3, 12},
        {kShaderChannelColor, kVertexFormatColor, 4, 4},     {kShaderChannelTexCoord0, kVertexFormatFloat, 2, 8},
        {kShaderChannelTexCoord1, kVertexFormatFloat, 2, 8}, {kShaderChannelTangent, kVertexFormatFloat, 4, 16},
    };
    VertexChannelLayout layout{};
    uint8_t offset = 0;
    for (const Channel& c : kChannels)
    {
        if (channelMask & (1u << c.channel))
            layout.channels[c.channel] = {0, offset, uint8_t(c.format), c.dimension};
        // The offset moves past channels outside the mask too, so each channel has one fixed place
        // in the vertex. With only position and the first texture coordinate in the mask, they sit
        // at 0 and 28.
        offset = uint8_t(offset + c.size);
    }
    return layout;
}

// The pass of the first subshader within the maximum level of detail that has
// one of the light mode.
Lumacode::Pass* FindWarmUpPass(const Lumacode::ShaderInstance& instance, int lightMode)
{
    const int maximumLOD = Shader::GetGlobalMaximumLOD();
    for (int s = 0; s < instance.GetSubShaderCount(); ++s)
    {
        const Lumacode::SubShader& subShader = instance.GetSubShader(s);
        // With a maximum of 300, a subshader of 600 is passed over and one of exactly 300 is
        // searched.
        if (subShader.GetLOD() > maximumLOD)
            continue;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p).GetLightMode() == lightMode)
                return &subShader.GetPass(p);
    }
    return nullptr;
}
} // namespace

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before any work, so an empty collection or a frame that cannot begin also counts as
    // warmed up, and variants added later are not drawn.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    bool beganFrame = false;
    if (!BeginFrameIfNone(device, beganFrame))
        return;

    DynamicVBOChunkHandle chunk;
    // When the null renderer is active or no chunk is to be had, the drawing is skipped but a
    // frame begun above is still ended.
    if (device.GetRendererType() != kGfxRendererNull &&
        device.GetDynamicVBO().GetChunk(kWarmUpStride, kWarmUpVertexCount, 0, kPrimitiveTriangleStrip, chunk))
    {
        // Three equal vertices span no area, so the draws leave the render target's pixels alone.
        std::memset(chunk.vertices, 0, kWarmUpStride * kWarmUpVertexCount);
        device.GetDynamicVBO().ReleaseChunk(chunk, kWarmUpVertexCount, 0);

        const Matrix4x4f world = device.GetWorldMatrix();
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        // The pixel projection of the render loops: the unit square with an
        // identity view (no device of this build needs a half-pixel offset).
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f().SetIdentity());

        Lumacode::GlobalShaderState& global = *Lumacode::GetGlobalShaderState();
        const ShaderKeywordSet globalKeywords = global.keywords;
        for (const auto& [reference, variants] : m_Shaders)
        {
            Object* object = PPtrToObject(reference.GetInstanceID());
            // The class is checked before the cast below, because the ID may yield nothing or an
            // object of another class.
            if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Shader::kClassID))
                continue;
            const Shader* shader = static_cast<Shader*>(object);
            Lumacode::ShaderInstance* instance = shader->GetShaderInstance();
            if (instance == nullptr)
                continue;
            for (const Variant& variant : variants)
            {
                // AddVariant takes any pass type, so the range is checked here.
                if (variant.passType < 0 || variant.passType >= Lumacode::kLightModeCount)
                    continue;
                Lumacode::Pass* pass = FindWarmUpPass(*instance, variant.passType);
                if (pass == nullptr || pass->GetKind() != Lumacode::Pass::kNormal)
                    continue;
                // Replaces the whole set instead of adding to it, so no variant inherits the
                // keywords of the one before.
                global.keywords = variant.keywords;
                const VertexChannelBindings* bindings =
                    pass->ApplyPass(0, instance->GetDefaultProperties(), global.keywords, shader);
                if (bindings == nullptr)
                    continue;
                const VertexChannelLayout layout = WarmUpLayout(bindings->channelMask);
                device.GetDynamicVBO().DrawChunk(chunk, *bindings, device.GetVertexDeclaration(layout));
            }
        }
        global.keywords = globalKeywords;
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
    }

    // A frame that was already open is left for its owner to end.
    if (beganFrame)
        device.EndFrame();
}
