#pragma once

#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"

class GfxDeviceGLES;
class ImageView;

// Moving pixels out of the bound render target: resolving multisampled
// surfaces, copying a rectangle into a render texture and reading a
// rectangle back into an image. Callers bind pending targets first.

// Whether reading the source needs a resolve first; with a destination, also
// whether a format change forces one.
bool NeedsResolveGLES(GfxDeviceGLES& device, const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination);
// Resolves a multisampled colour surface into the framebuffer of the destination.
void ResolveColorGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination, RenderSurfaceGLES& source);
// Blits the depth of the bound framebuffer into the destination depth surface.
void ResolveDepthGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination);
// Copies a rectangle of the bound target's first colour surface to the
// corner of the destination's texture.
void GrabIntoTextureGLES(GfxDeviceGLES& device, RenderSurfaceGLES& destination, int x, int y, int width, int height);
// Reads a rectangle of the bound target into the image at (destX, destY).
// False for image formats it cannot read into and for rectangles that do
// not fit the image, which is then left untouched.
bool ReadbackIntoImageGLES(GfxDeviceGLES& device, ImageView& image, int x, int y, int width, int height, int destX,
                           int destY);
