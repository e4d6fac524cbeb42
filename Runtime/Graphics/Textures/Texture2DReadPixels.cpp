/*
 * Copies a rectangle of the current render target into level 0 of one of the texture's images.
 * Arguments and formats are checked first, then the rectangle is clipped, read back through the
 * device and, on request, flipped and followed by a mip rebuild. The result stays in the CPU
 * pixels until an upload.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>

void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, uint32_t flags)
{
    // Only the destination corner has to lie inside the image; a rectangle reaching past the far
    // edges is cut down later.
    if (destX < 0 || destY < 0 || destX >= m_DataWidth || destY >= m_DataHeight)
    {
        ReportError("Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        ReportError("Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    RenderTexture* target = GetActiveRenderTexture();
    if (!device.IsInsideFrame() && target == nullptr)
        ReportError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    if (image < 0 || image >= GetImageCount())
    {
        ReportError(
            Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, GetImageCount() - 1)
                .c_str());
        return;
    }
    const TextureFormat format = GetTextureFormat();
    const RenderTextureFormat targetFormat = target != nullptr ? target->GetColorFormat() : -1;
    // Alpha8 is accepted only when the active target has one of these three formats, so not
    // without a target.
    const bool alphaFromSingleChannel =
        format == kTexFormatAlpha8 && (targetFormat == 8 || targetFormat == 11 || targetFormat == 16);
    if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat &&
        format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && !alphaFromSingleChannel)
    {
        ReportError("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageView view;
    // Asking for a writable view also separates the pixels from other holders of the block.
    if (!GetWriteImageView(view, image, 0))
    {
        ReportError("Unable to retrieve image reference");
        return;
    }
    ClipRectToOrigin(x, y, width, height);
    // With a 64 wide texture and destX 60, at most 4 columns remain.
    width = std::min(width, m_DataWidth - destX);
    height = std::min(height, m_DataHeight - destY);
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(view, x, y, width, height, destX, destY);
    // Only the rectangle just read is flipped, not the rest of the image.
    if (flags & 0xFF)
        view.GetSubImage(destX, destY, width, height).FlipImageY();
    if ((flags & 0x100) && HasMipMap())
        RebuildMipMap();
}
