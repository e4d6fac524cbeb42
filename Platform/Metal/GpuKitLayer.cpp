/*
 * Gives each frame one new texture through NextDrawable and counts how many drawables are out. A
 * drawable hands its slot back once: Present does so and leaves the texture with the layer as the
 * one shown, and the destructor does so if Present was never called. The drawable holds a
 * reference to its layer, so the layer still exists for either call.
 */
#include "Platform/Metal/GpuKitLayer.h"

#include "Platform/Metal/GpuKitDevice.h"

#include <cmath>

GpuKitLayer::GpuKitLayer() = default;

GpuKitLayer::~GpuKitLayer() = default;

void GpuKitLayer::SetDevice(GpuKitDevice* device)
{
    m_Device = GpuKitRef<GpuKitDevice>(device);
}

void GpuKitLayer::SetBackgroundColor(double red, double green, double blue, double alpha)
{
    m_BackgroundColor[0] = red;
    m_BackgroundColor[1] = green;
    m_BackgroundColor[2] = blue;
    m_BackgroundColor[3] = alpha;
}

GpuKitRef<GpuKitDrawable> GpuKitLayer::NextDrawable()
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(m_PixelFormat);
    // Fractions of a pixel are dropped: 100.7 becomes 100, and 0.9 becomes 0 and is refused below.
    const double width = std::floor(m_DrawableWidth);
    const double height = std::floor(m_DrawableHeight);
    if (!m_Device || width < 1 || height < 1 || width > kGpuKitMaxTextureSize || height > kGpuKitMaxTextureSize ||
        !layout.renderable || layout.depth || layout.stencil || m_DrawablesOut >= kMaxDrawables)
        return nullptr;
    GpuKitTextureDescriptor descriptor;
    descriptor.pixelFormat = m_PixelFormat;
    descriptor.width = uint32_t(width);
    descriptor.height = uint32_t(height);
    GpuKitRef<GpuKitTexture> texture = m_Device->NewTexture(descriptor);
    if (!texture)
        return nullptr;
    // Counted only once the texture exists, so a failed NewTexture takes no slot.
    ++m_DrawablesOut;
    return GpuKitMake<GpuKitDrawable>(*this, std::move(texture));
}

void GpuKitLayer::DrawablePresented(GpuKitTexture* texture)
{
    --m_DrawablesOut;
    m_Presented = GpuKitRef<GpuKitTexture>(texture);
    ++m_PresentCount;
}

GpuKitDrawable::GpuKitDrawable(GpuKitLayer& layer, GpuKitRef<GpuKitTexture> texture)
    : m_Layer(&layer), m_Texture(std::move(texture))
{
}

GpuKitDrawable::~GpuKitDrawable()
{
    if (!m_Presented)
        m_Layer->DrawableReleased();
}

void GpuKitDrawable::Present()
{
    if (m_Presented)
        return;
    // Set first, so that neither a second Present nor the destructor lowers the layer's count
    // again.
    m_Presented = true;
    m_Layer->DrawablePresented(m_Texture.Get());
}
