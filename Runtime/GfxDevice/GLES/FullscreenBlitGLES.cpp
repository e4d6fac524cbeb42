/*
 * Draws a texture into the bound framebuffer with a small shader program and one oversized
 * triangle. Prepare must have succeeded before Blit or BlitRect, since neither checks for a
 * program. Both end in Draw, which differs only in the texture offset and scale it is given;
 * BlitRect also sets the viewport around it and puts the previous viewport and scissor back. The
 * program, blend, depth, stencil and raster states set by Draw stay in place afterwards, so the
 * caller must set its own before drawing again.
 */
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"

#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
const char* const kVertexShader = "precision mediump float;attribute vec4 vertex;\n"
                                  "uniform vec4 uvOffsetAndScale;\n"
                                  "varying vec2 texCoord;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                                  "}\n";

// The %s is filled from kColorExpressions before compiling, so the alpha handling is fixed in the
// program rather than chosen per draw.
const char* const kFragmentShader = "precision mediump float;varying vec2 texCoord;\n"
                                    "uniform sampler2D tex;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec4 c = texture2D(tex, texCoord);\n"
                                    "    gl_FragColor = %s;\n"
                                    "}\n";

const char* const kColorExpressions[] = {"vec4(c.rgb, 1.0)", "c"};

// One triangle over twice the clip square, (x, y, u, v) per vertex, so that
// the clip square gets texture coordinates 0 to 1.
const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kIndices[3] = {0, 1, 2};
} // namespace

// While m_Program is 0 each call tries the build again. The state objects are requested even when
// the build fails.
bool FullscreenBlitGLES::Prepare(GfxDeviceGLES& device, Variant variant)
{
    if (m_Program != 0)
        return true;
    GLDispatchGLES& dispatch = device.GetDispatch();
    auto& gl = dispatch.gl;
    GLuint vertex = dispatch.CompileShader(0, kVertexShader);
    const auto fragmentText = Format(kFragmentShader, kColorExpressions[variant == kKeepAlpha ? 1 : 0]);
    GLuint fragment = dispatch.CompileShader(4, fragmentText.c_str());
    m_Program = dispatch.CreateProgram(vertex, 0, 0, 0, fragment);
    // Attribute locations take effect at link time, so this must precede LinkProgram; Draw feeds
    // its vertices to location 0.
    gl.glBindAttribLocation(m_Program, 0, "vertex");
    dispatch.LinkProgram(m_Program);
    dispatch.DeleteShader(&vertex);
    dispatch.DeleteShader(&fragment);
    m_TexLocation = gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    // Buffers are made only for a usable program, so a retry after a failed build has none to
    // overwrite.
    if (m_Program != 0)
    {
        m_VertexBuffer = dispatch.CreateBuffer(kGLBufferArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        m_IndexBuffer = dispatch.CreateBuffer(kGLBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    m_Depth = device.CreateDepthState(depth);
    m_Stencil = device.CreateStencilState(GfxStencilState());
    m_Blend = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    m_Raster = device.CreateRasterState(raster);
    return m_Program != 0;
}

// Without a dispatch nothing is deleted, but the names are still forgotten. The state objects are
// only dropped here, not destroyed.
void FullscreenBlitGLES::Release()
{
    if (GLDispatchGLES* dispatch = GetGLDispatchGLES())
    {
        dispatch->DeleteProgram(&m_Program);
        dispatch->DeleteBuffer(&m_VertexBuffer);
        dispatch->DeleteBuffer(&m_IndexBuffer);
    }
    Clear();
}

void FullscreenBlitGLES::Clear()
{
    m_Program = m_VertexBuffer = m_IndexBuffer = 0;
    m_TexLocation = m_UVLocation = -1;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_Blend = nullptr;
    m_Raster = nullptr;
}

void FullscreenBlitGLES::Draw(GfxDeviceGLES& device, int32_t texture, const float uvOffsetAndScale[4])
{
    GLDispatchGLES& dispatch = device.GetDispatch();
    auto& gl = dispatch.gl;
    device.ForgetBoundProgram();
    dispatch.UseProgram(m_Program, false);
    dispatch.SetVertexAttribute(0, m_VertexBuffer, kGLAttribFloat, 4, kVertexFormatFloat, 0, 0);
    // Arrays a previous draw left enabled would be read past their data.
    for (int location = 1; location < kGLMaxVertexAttributes; ++location)
        dispatch.DisableVertexAttribute(location);
    // The indices come from this buffer, so the zero passed to DrawElements is an offset into it
    // and not a pointer.
    dispatch.BindElementArrayBuffer(m_IndexBuffer);
    BindTextureUnit(GLuint(device.GetNativeTextureName(texture)), kGLTexDim2D, 0, kSamplerKindNone);
    gl.glUniform1i(m_TexLocation, 0);
    gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    dispatch.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    // Left bound, this buffer would make a later draw with client-side indices read its pointer as
    // an offset.
    dispatch.BindElementArrayBuffer(0);
}

void FullscreenBlitGLES::Blit(GfxDeviceGLES& device, int32_t texture)
{
    const float whole[4] = {0, 0, 1, 1};
    Draw(device, texture, whole);
}

void FullscreenBlitGLES::BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, int32_t texture,
                                  int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destX, int destY,
                                  int destWidth, int destHeight)
{
    const float width = float(textureWidth);
    const float height = float(textureHeight);
    // Texels become fractions of the texture, so its size must not be zero. For a width of 256,
    // sourceX 64 and sourceWidth 128 give offset 0.25 and scale 0.5, and u runs from 0.25 to 0.75
    // across the destination.
    const float offsetAndScale[4] = {float(sourceX) / width, float(sourceY) / height, float(sourceWidth) / width,
                                     float(sourceHeight) / height};
    const bool scissor = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const RectInt savedViewport = device.GetViewport();
    // The clip square maps onto the viewport, so this alone places the image and cuts off the
    // triangle's excess.
    device.SetViewport({destX, destY, destWidth, destHeight});
    device.DisableScissor();
    Draw(device, texture, offsetAndScale);
    device.SetViewport(savedViewport);
    if (scissor)
        device.SetScissorRect(savedScissor);
}

FullscreenBlitGLES& GetHostBlitterGLES()
{
    // Built on the first call without touching GL. Its destruction frees no GL objects, so Release
    // has to do that.
    static FullscreenBlitGLES blitter;
    return blitter;
}
