#pragma once

#include <cstdint>
#include <functional>

// The OpenGL ES layer of a view: its drawable is the storage of one
// renderbuffer (HostRenderbufferStorageFromLayer), RGBA8 of the layer's size
// in pixels, which the host presents (HostPresentRenderbuffer). No window
// shows it: a presented frame is counted and its pixels go to the layer's
// present handler, when one is set.
class GLESLayer
{
public:
    // Pixels of a presented frame: RGBA, 4 bytes a pixel, bottom row first.
    using PresentHandler = std::function<void(const uint8_t* rgba, int width, int height)>;

    GLESLayer();
    ~GLESLayer();
    GLESLayer(const GLESLayer&) = delete;
    GLESLayer& operator=(const GLESLayer&) = delete;

    // The layer's bounds times its contents scale, which its view keeps.
    void SetDrawableSize(int width, int height);
    int GetDrawableWidth() const { return m_Width; }
    int GetDrawableHeight() const { return m_Height; }
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    // Whether a presented frame's contents stay in the drawable afterwards.
    bool GetRetainedBacking() const { return m_RetainedBacking; }
    void SetRetainedBacking(bool retained) { m_RetainedBacking = retained; }

    int GetPresentedFrames() const { return m_PresentedFrames; }
    void SetPresentHandler(PresentHandler handler) { m_PresentHandler = std::move(handler); }

private:
    friend bool HostRenderbufferStorageFromLayer(GLESLayer& layer);
    friend void HostReleaseRenderbufferStorage();
    friend bool HostPresentRenderbuffer();

    int m_Width = 0;
    int m_Height = 0;
    bool m_Opaque = false;
    bool m_RetainedBacking = true;
    // The renderbuffer whose storage is the drawable, 0 for none.
    uint32_t m_Renderbuffer = 0;
    int m_PresentedFrames = 0;
    PresentHandler m_PresentHandler;
};

// On the current context: the bound renderbuffer takes the layer's drawable
// as its storage. False without a bound renderbuffer.
bool HostRenderbufferStorageFromLayer(GLESLayer& layer);
// The bound renderbuffer gives its drawable back to its layer and keeps no storage.
void HostReleaseRenderbufferStorage();
// Shows the bound renderbuffer's drawable: the frame goes to its layer.
// False when the bound renderbuffer is no layer's drawable.
bool HostPresentRenderbuffer();
