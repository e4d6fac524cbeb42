/*
 * Draws one viewport-filling quad in immediate mode with a pass of the clear shader, chosen by the
 * clear flags. The device's wireframe mode and three matrices are replaced for the draw and put
 * back afterwards.
 */
#include "Runtime/Shaders/Assets/ClearWithQuad.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

namespace
{
constexpr int kClearShaderPassCount = 8;
constexpr uint32_t kClearFlagsMask = 7;
// The quad lies at the far plane of an orthographic view of the unit square.
constexpr float kQuadDepth = -100.0f;
} // namespace

bool ClearWithQuadUsingClearShader(uint32_t clearFlags, const float color[4])
{
    Shader* shader = Shader::GetClearShader();
    Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    if (instance == nullptr || shader->GetPassCount() != kClearShaderPassCount)
        return false;
    // The mask keeps the index within the eight passes checked above: flags 3 pick pass 3, colour
    // and depth, and higher bits are dropped.
    Lumacode::Pass& pass =
        instance->GetSubShader(shader->GetActiveSubShaderIndex()).GetPass(int(clearFlags & kClearFlagsMask));
    const VertexChannelBindings* channels = pass.ApplyPass(0, nullptr, Lumacode::GetGlobalShaderState()->keywords);

    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // In wireframe only the quad's edges would be drawn, leaving the inside uncleared.
    device.SetWireframe(false);
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f ortho;
    // Maps (0,0) to (1,1) onto the whole viewport. The view looks down negative z, so depth -100
    // falls exactly on the far distance of 100.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    // Set after the view matrix, for the same reason as in the restore below.
    device.SetWorldMatrix(identity);

    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0, 0, kQuadDepth);
    device.ImmediateVertex(0, 1, kQuadDepth);
    device.ImmediateVertex(1, 1, kQuadDepth);
    device.ImmediateVertex(1, 0, kQuadDepth);
    device.ImmediateEnd();

    // The view first: setting it resets the world matrix.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetWireframe(wireframe);
    return true;
}
