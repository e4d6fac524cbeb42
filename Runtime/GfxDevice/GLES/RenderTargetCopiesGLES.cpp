/*
 * Copies pixels out of the bound render targets: into another surface by multisample resolve, into
 * a texture by copy, blit or draw, and into CPU memory by pixel read. GrabIntoTextureGLES and
 * ReadbackIntoImageGLES share one pattern: they save the framebuffer bindings kept by the dispatch
 * object, where slot 0 is draw and slot 1 is read, then aim the read slot at the current draw
 * framebuffer. If the source cannot be read directly, it is resolved into a temporary surface that
 * takes its place. The read slot is put back before a temporary is destroyed.
 */
#include "Runtime/GfxDevice/GLES/RenderTargetCopiesGLES.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <vector>

namespace
{
// How many colour components a format has and whether it has alpha; a copy
// may drop components but cannot make them up.
struct ComponentClass
{
    // Stays false for a format the switch in ClassOf does not list, which tells it apart from
    // depth: known, but with zero components.
    bool known = false;
    int components = 0;
    bool alpha = false;

    // RGBA (3, alpha) covers RGB (3, no alpha), but not the other way round, since false >= true
    // fails. Alpha-only is not covered by RGB for the same reason.
    bool Covers(const ComponentClass& other) const { return components >= other.components && alpha >= other.alpha; }
};

// Sized formats are first reduced to their external format, so GL_RGBA8 is classed as GL_RGBA.
// Alpha is not counted in components: RGBA is 3 plus the flag, not 4.
ComponentClass ClassOf(GLenum internalFormat)
{
    switch (GLFormatForInternalFormat(internalFormat))
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL: return {true, 0, false};
    case GL_ALPHA: return {true, 0, true};
    case GL_RED:
    case GL_RED_INTEGER: return {true, 1, false};
    case GL_RG:
    case GL_RG_INTEGER: return {true, 2, false};
    case GL_RGB:
    case GL_RGB_INTEGER: return {true, 3, false};
    case GL_RGBA:
    case GL_RGBA_INTEGER: return {true, 3, true};
    default: return {};
    }
}

bool IsFloatFormat(GLenum format)
{
    switch (format)
    {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGB16F: return true;
    default: return false;
    }
}

// Decides between copy methods, as GL does not blit between integer and non-integer colour
// buffers. Only these three signed 32-bit formats count.
bool IsIntegerFormat(GLenum format)
{
    return format == GL_R32I || format == GL_RG32I || format == GL_RGBA32I;
}

// The back buffer's format comes from the caps and not from its own internalFormat field, so
// compare formats through this function.
GLenum FormatOf(GfxDeviceGLES& device, const RenderSurfaceGLES& surface)
{
    if (!surface.backBuffer)
        return surface.internalFormat;
    // The unsigned casts let one comparison reject both ends of the range: -1 becomes a huge value
    // and falls back to GL_RGBA8, like an index past the table.
    const int format = GetGraphicsCaps().gles.backBufferRenderTextureFormat;
    return unsigned(format) < unsigned(kRenderTextureFormatCount)
               ? device.GetDispatch().formats.renderTextureFormats[format]
               : GLenum(GL_RGBA8);
}

// Returns 0 for a surface without a texture, which callers take to mean that it can be neither
// sampled nor written as one.
GLuint TextureOf(GfxDeviceGLES& device, const RenderSurfaceGLES& surface)
{
    return surface.textureID != 0 ? GLuint(device.GetNativeTextureName(surface.textureID)) : 0;
}

// A single-sampled copy of the source, bound for reading; null when the
// source can be read as it is.
RenderSurfaceGLES* ResolveToTemporary(GfxDeviceGLES& device, RenderSurfaceGLES& source,
                                      const RenderSurfaceGLES* destination)
{
    // The caller owns the returned surface and must pass it to ReleaseTemporary, after putting its
    // own read binding back.
    if (!NeedsResolveGLES(device, source, destination))
        return nullptr;
    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    // Surface creation takes an engine render texture format, so the GL format is translated back.
    const uint32_t format = device.GetDispatch().formats.RenderTextureFormatFor(FormatOf(device, source));
    RenderSurfaceGLES* temporary =
        framebuffers.CreateColorSurface(device.CreateTextureID(), source.width, source.height, 1, 1, 2, int(format), 0);
    ResolveColorGLES(device, *temporary, source);
    // Reads after this point take the single-sampled pixels instead of the source's.
    device.GetDispatch().BindFramebuffer(1, framebuffers.FramebufferForColor(temporary));
    return temporary;
}

// Rebinds the draw slot before destroying anything. With the read slot already restored by the
// caller, neither slot still refers to the temporary's framebuffer when it goes away. A null
// temporary only restores the binding.
void ReleaseTemporary(GfxDeviceGLES& device, GLuint drawFramebuffer, RenderSurfaceGLES* temporary)
{
    device.GetDispatch().BindFramebuffer(0, drawFramebuffer);
    if (temporary)
        device.GetFramebuffers().DestroySurface(temporary, true);
}
} // namespace

// The destination is optional: passing null skips the float test and asks about sample counts
// alone.
bool NeedsResolveGLES(GfxDeviceGLES& device, const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return false;
    // A blit between float and non-float formats forces a resolve even without multisampling: an
    // RGBA16F source with samples == 1 and an RGBA8 destination returns true.
    if (destination && caps.gles.hasFramebufferBlit &&
        IsFloatFormat(FormatOf(device, source)) != IsFloatFormat(FormatOf(device, *destination)))
        return true;
    if (source.backBuffer)
    {
        // GL_SAMPLES describes the framebuffer bound for drawing, so the answer for the back
        // buffer holds only while it is bound there.
        GLint samples = 0;
        device.GetDispatch().gl.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return source.samples > 1;
}

// Resolves the surface as a whole; there is no rectangle to pass. It returns silently, leaving the
// destination as it was, when multisampling is absent, the driver resolves by itself, or neither
// resolve method is available.
void ResolveColorGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination, RenderSurfaceGLES& source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return;
    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    GLDispatchGLES& dispatch = device.GetDispatch();
    auto& gl = dispatch.gl;
    // OpenGL ES 2.0 has no framebuffer blit: multisampled sources resolve
    // through the vendor resolve call, which reads all of the read framebuffer.
    const bool vendorResolve = device.GetRendererLevel() == kGLLevelES20 && NeedsResolveGLES(device, source, nullptr) &&
                               gl.glResolveMultisampleFramebufferAPPLE;
    if (!vendorResolve && !caps.gles.hasFramebufferBlit)
        return;
    const RenderTargetSetup& current = framebuffers.GetCurrentSetup();
    if (auto* depth = static_cast<RenderSurfaceGLES*>(current.depth); depth && depth->discardPending == 1)
        framebuffers.InvalidatePendingDiscards();
    // A source outside the bound setup is read from its own framebuffer.
    const int index = int(std::find(current.color, current.color + current.colorCount, &source) - current.color);
    // std::find yields the end pointer for a missing source, so index then equals colorCount. With
    // two colours bound, the second gives index 1 and read buffer entry 3 + 1 = 4; an unbound
    // source gives index 2 and is read through entry 3 of its own framebuffer.
    const bool bound = index < current.colorCount;
    const GLuint read = bound ? framebuffers.GetCurrentFramebuffer() : framebuffers.FramebufferForColor(&source);
    const GLuint draw = framebuffers.FramebufferForColor(&destination);
    if (vendorResolve)
    {
        // The cache knows one binding for both targets at this level; it is
        // put back as it was.
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, read);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, draw);
        gl.glResolveMultisampleFramebufferAPPLE();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, dispatch.GetFramebuffer(0));
    }
    else
    {
        // Read-buffer table index 3 is colour attachment 0.
        dispatch.ResolveBlit(read, 3 + (bound ? index : 0), draw, destination.width, destination.height, 0);
    }
    // Must follow the copy: discarded attachments have undefined contents, and the resolve still
    // had to read its source.
    framebuffers.InvalidatePendingDiscards();
}

// The source is whatever framebuffer is current. Unlike colour, depth has no vendor fallback, so
// without framebuffer blit the destination is left unchanged.
void ResolveDepthGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination)
{
    if (!GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    GLDispatchGLES& dispatch = device.GetDispatch();
    const GLuint current = framebuffers.GetCurrentFramebuffer();
    // Index 1 leaves the read buffer alone: depth has none.
    dispatch.ResolveBlit(current, 1, framebuffers.FramebufferForDepth(&destination), destination.width,
                         destination.height, 1);
    // The blit was given the destination as its draw framebuffer; later rendering must go to the
    // current targets again.
    dispatch.BindFramebuffer(0, current);
}

// Tries the cheapest route first: a direct resolve for a full grab, then a framebuffer copy or
// blit when the source cannot be sampled, and otherwise a textured draw.
void GrabIntoTextureGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination, int x, int y, int width, int height)
{
    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    GLDispatchGLES& dispatch = device.GetDispatch();
    auto& gl = dispatch.gl;
    const RenderTargetSetup& current = framebuffers.GetCurrentSetup();
    const GLuint destinationTexture = TextureOf(device, destination);
    if (current.colorCount < 1 || !current.color[0] || destinationTexture == 0)
        return;
    // The copy lands at the texture's corner and stays inside it.
    width = std::min(width, destination.width);
    // A 512-row grab into a 256-row texture copies the 256 rows starting at y.
    height = std::min(height, destination.height);
    if (width <= 0 || height <= 0)
        return;
    const GLuint drawFramebuffer = dispatch.GetFramebuffer(0);
    const GLuint readFramebuffer = dispatch.GetFramebuffer(1);
    dispatch.BindFramebuffer(1, drawFramebuffer);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(current.color[0]);
    const GLenum destinationFormat = FormatOf(device, destination);
    RenderSurfaceGLES* temporary = nullptr;
    if (NeedsResolveGLES(device, *source, &destination))
    {
        device.IssueFramebufferBarrierFor(destination.textureID);
        const GLenum sourceFormat = FormatOf(device, *source);
        // Only a grab of the full source may resolve straight into the destination, because
        // ResolveColorGLES cannot take an offset or a smaller area. Partial grabs go through the
        // temporary.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && (sourceFormat == destinationFormat || ClassOf(sourceFormat).Covers(ClassOf(destinationFormat))))
        {
            ResolveColorGLES(device, destination, *source);
            dispatch.BindFramebuffer(1, readFramebuffer);
            return;
        }
        // The temporary has the source's size, so x, y, width and height stay valid for it.
        temporary = ResolveToTemporary(device, *source, &destination);
        if (temporary)
            source = temporary;
    }
    const GLenum sourceFormat = FormatOf(device, *source);
    const GLuint sourceTexture = TextureOf(device, *source);
    // The draw path samples the source as a texture, so a surface without one, or with an integer
    // format, is read through the framebuffer instead.
    if (sourceTexture == 0 || IsIntegerFormat(sourceFormat))
    {
        // glCopyTexSubImage2D writes to the currently bound texture, so the destination has to be
        // bound first.
        GfxTextureBinding binding;
        binding.textureID = destination.textureID;
        binding.unit = 0;
        device.SetTextures(kShaderFragment, 1, &binding);
        const ComponentClass from = ClassOf(sourceFormat);
        const ComponentClass to = ClassOf(destinationFormat);
        // Identical formats always pass. Otherwise R8 into RGBA8 is rejected, as 1 component
        // cannot cover 3, and so is RGBA16F into RGBA8, as one side is float. RGBA8 into RGB8
        // passes, since alpha may be dropped.
        const bool incompatible =
            sourceFormat != destinationFormat &&
            (IsFloatFormat(sourceFormat) || IsFloatFormat(destinationFormat) ||
             IsIntegerFormat(sourceFormat) != IsIntegerFormat(destinationFormat) || !from.known || !to.known ||
             (from.components == 0 && !from.alpha) || (to.components == 0 && !to.alpha) || !from.Covers(to));
        if (!incompatible)
            gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (GetGraphicsCaps().gles.hasFramebufferBlit &&
                 IsIntegerFormat(sourceFormat) == IsIntegerFormat(destinationFormat))
        {
            // Only the draw slot moves; the read slot still holds the source. ReleaseTemporary
            // puts the draw slot back at the end.
            dispatch.BindFramebuffer(0, framebuffers.FramebufferForColor(&destination));
            gl.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        else if (destinationFormat == GL_RGBA8)
        {
            // Last route, through CPU memory. Widening width first keeps the product from being
            // computed in int.
            std::vector<uint8_t> pixels(size_t(width) * height * 4);
            gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            dispatch.TextureSubImage(destinationTexture, kGLTexDim2D, 0, 0, 0, width, height,
                                     dispatch.formats.Texture(kTexFormatRGBA32), false, pixels.data(), pixels.size());
        }
        else
            ErrorString(Format("Unsupported render texture format :%d", int(destinationFormat)).c_str());
    }
    else
    {
        FullscreenBlitGLES& blitter = framebuffers.GetBlitter();
        const GLuint target = framebuffers.FramebufferForColor(&destination);
        // Taking the source's framebuffer off both slots matters because the draw samples the
        // source's texture, and sampling a texture that is also the render target is undefined.
        dispatch.BindFramebuffer(0, target);
        dispatch.BindFramebuffer(1, target);
        if (blitter.Prepare(device, FullscreenBlitGLES::kKeepAlpha))
            blitter.BlitRect(device, source->width, source->height, source->textureID, x, y, width, height, 0, 0, width,
                             height);
    }
    dispatch.BindFramebuffer(1, readFramebuffer);
    ReleaseTemporary(device, drawFramebuffer, temporary);
}

namespace
{
// Bytes a pixel of the image formats a readback can fill; 0 for the rest.
int ReadbackBytesPerPixel(TextureFormat format)
{
    // These sizes drive the destination offset and the pitch test in ReadbackIntoImageGLES, so
    // they must match the image's real layout. A result of 0 makes the readback return false.
    switch (format)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatRGB24: return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32: return 4;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat: return 16;
    case kTexFormatRGB565: return 2;
    case kTexFormatRGBAHalf: return 8;
    default: return 0;
    }
}

bool IsFloatImage(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
}
} // namespace

// Returns false before touching any GL state if the image is empty, its format is not supported or
// the rectangle does not fit. The fit test subtracts rather than adds, so it cannot overflow: a
// 64-wide image with destX 48 accepts widths up to 16.
bool ReadbackIntoImageGLES(GfxDeviceGLES& device, ImageView& image, int x, int y, int width, int height, int destX,
                           int destY)
{
    const TextureFormat format = image.GetFormat();
    const int bytesPerPixel = ReadbackBytesPerPixel(format);
    if (image.IsEmpty() || bytesPerPixel == 0)
        return false;
    // Every byte written lies inside the image.
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || width > image.GetWidth() - destX ||
        height > image.GetHeight() - destY)
        return false;

    FramebufferManagerGLES& framebuffers = device.GetFramebuffers();
    GLDispatchGLES& dispatch = device.GetDispatch();
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto& gl = dispatch.gl;
    const GLuint drawFramebuffer = dispatch.GetFramebuffer(0);
    const GLuint readFramebuffer = dispatch.GetFramebuffer(1);
    dispatch.BindFramebuffer(1, drawFramebuffer);
    const RenderTargetSetup& current = framebuffers.GetCurrentSetup();
    RenderSurfaceGLES* temporary = nullptr;
    if (current.colorCount > 0 && current.color[0])
    {
        auto* source = static_cast<RenderSurfaceGLES*>(current.color[0]);
        // Gives the surface a format to look up when the temporary is created. The value stays on
        // the surface afterwards.
        if (source->internalFormat == 0)
            source->internalFormat = GL_RGBA8;
        temporary = ResolveToTemporary(device, *source, nullptr);
    }

    // Format 5 has no GL format, so it never matches a read format.
    const GLTextureFormatGLES& imageFormat = dispatch.formats.Texture(format);
    GLint readFormat = GL_RGBA;
    GLint readType = IsFloatImage(format) ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
    // The implementation's preferred format depends on the framebuffer bound for reading, so this
    // query must come after a temporary has been bound.
    if (caps.gles.hasImplementationReadFormat)
    {
        gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    }
    // The ES 2.0 extension's half-float enum has a different value from GL_HALF_FLOAT, so either
    // one is accepted.
    const bool halfRead = GLenum(readType) == caps.gles.halfFloatType || GLenum(readType) == GL_HALF_FLOAT;
    const bool floatRead = GLenum(readType) == GL_FLOAT;
    uint8_t* destination = image.GetRowPtr(destY) + size_t(destX) * bytesPerPixel;
    // Straight reads write rows packed at the image's own pitch; a half-float
    // read fills only a half-float image and a float read only a float one,
    // so no read writes more bytes a pixel than the image has.
    const bool packed = width == image.GetWidth() && image.GetRowBytes() == width * bytesPerPixel;
    const bool sameFormat = GLenum(readFormat) == imageFormat.externalFormat && GLenum(readType) == imageFormat.type;
    const bool rgbaRead = GLenum(readFormat) == GL_RGBA;
    const bool straight =
        packed && (sameFormat || (rgbaRead && format == kTexFormatRGBAHalf && halfRead) ||
                   (rgbaRead && format == kTexFormatRGBAFloat && floatRead && !caps.gles.isNotDesktop));
    // Rows must be tightly packed for both reads below. Five RGB24 pixels take 15 bytes; the
    // default alignment of 4 would pad each row to 16 and run past the expected size.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (straight)
        gl.glReadPixels(x, y, width, height, GLenum(readFormat), GLenum(readType), destination);
    else
    {
        // The temporary holds RGBA pixels of the read type: half floats and
        // floats keep their own width, so a float target never reads into a
        // buffer of bytes. Any other read format is read as RGBA of that type.
        TextureFormat readAs = kTexFormatRGBA32;
        GLenum type = GL_UNSIGNED_BYTE;
        // A float image can take half floats through the conversion, so they are kept. The
        // driver's own enum is passed on, as it may be the extension's.
        if (halfRead && IsFloatImage(format))
        {
            readAs = kTexFormatRGBAHalf;
            type = GLenum(readType);
        }
        else if (halfRead || floatRead)
        {
            // Reached by any float read, and by half-float reads into byte images.
            readAs = kTexFormatRGBAFloat;
            type = GL_FLOAT;
        }
        const int readBytes = GetImageBytesPerPixel(readAs);
        std::vector<uint8_t> pixels(size_t(width) * height * readBytes);
        gl.glReadPixels(x, y, width, height, GL_RGBA, type, pixels.data());
        const ImageView read(width, height, width * readBytes, readAs, pixels.data());
        // A view of just the target rectangle: it starts at the destination pixel but keeps the
        // full image's row pitch, so pixels beside the rectangle are untouched. The blit converts
        // from the read format to the image's.
        const ImageView target(width, height, image.GetRowBytes(), format, destination);
        target.BlitImage(read, kImageBlitCopy);
    }
    // Back to GL's default alignment.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    dispatch.BindFramebuffer(1, readFramebuffer);
    ReleaseTemporary(device, drawFramebuffer, temporary);
    return true;
}
