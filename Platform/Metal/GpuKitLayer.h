#pragma once

#include "Platform/Metal/GpuKitResources.h"

#include <cstdint>

class GpuKitDevice;
class GpuKitDrawable;

// The layer a view shows GPU frames in: each frame takes a drawable of the
// layer's size and pixel format. The flags are kept as the host sets them.
class GpuKitLayer final : public GpuKitObject
{
public:
    static constexpr int kMaxDrawables = 3;

    GpuKitLayer();

    GpuKitDevice* GetDevice() const { return m_Device.Get(); }
    void SetDevice(GpuKitDevice* device);
    GpuKitPixelFormat GetPixelFormat() const { return m_PixelFormat; }
    void SetPixelFormat(GpuKitPixelFormat format) { m_PixelFormat = format; }
    // Width and height in pixels.
    void SetDrawableSize(double width, double height)
    {
        m_DrawableWidth = width;
        m_DrawableHeight = height;
    }
    double GetDrawableWidth() const { return m_DrawableWidth; }
    double GetDrawableHeight() const { return m_DrawableHeight; }
    bool IsFramebufferOnly() const { return m_FramebufferOnly; }
    void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
    void SetPresentsWithTransaction(bool with) { m_PresentsWithTransaction = with; }
    bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
    void SetDrawsAsynchronously(bool asynchronously) { m_DrawsAsynchronously = asynchronously; }
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    // Red, green, blue, alpha.
    const double* GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(double red, double green, double blue, double alpha);

    // Null without a device, with a size below one pixel, a pixel format no
    // pass can draw into, or while kMaxDrawables are taken and not yet
    // presented or released (as a GPU that lags behind leaves the host).
    GpuKitRef<GpuKitDrawable> NextDrawable();
    // The texture of the drawable shown last; null before the first present.
    GpuKitTexture* GetPresentedTexture() const { return m_Presented.Get(); }
    int GetPresentCount() const { return m_PresentCount; }

    // Kept up to date by the drawables: a drawable is out from NextDrawable
    // until it is presented or released.
    void DrawablePresented(GpuKitTexture* texture);
    void DrawableReleased() { --m_DrawablesOut; }

private:
    ~GpuKitLayer() override;

    GpuKitRef<GpuKitDevice> m_Device;
    GpuKitPixelFormat m_PixelFormat = kGpuKitPixelBGRA8Unorm;
    double m_DrawableWidth = 0;
    double m_DrawableHeight = 0;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    bool m_Opaque = false;
    double m_BackgroundColor[4] = {};
    int m_DrawablesOut = 0;
    GpuKitRef<GpuKitTexture> m_Presented;
    int m_PresentCount = 0;
};

// The colour buffer of one frame of a layer. It is shown once a command
// buffer that presents it runs; the layer then keeps its texture as what
// the screen shows.
class GpuKitDrawable final : public GpuKitObject
{
public:
    GpuKitDrawable(GpuKitLayer& layer, GpuKitRef<GpuKitTexture> texture);

    GpuKitTexture* GetTexture() const { return m_Texture.Get(); }
    GpuKitLayer& GetLayer() const { return *m_Layer; }
    bool IsPresented() const { return m_Presented; }
    // Shows the drawable; a second present does nothing.
    void Present();

private:
    ~GpuKitDrawable() override;

    GpuKitRef<GpuKitLayer> m_Layer;
    GpuKitRef<GpuKitTexture> m_Texture;
    bool m_Presented = false;
};
