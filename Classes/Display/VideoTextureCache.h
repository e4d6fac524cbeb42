#pragma once

// The video texture cache: textures of the selected interface (GL or Metal)
// over the memory of pixel buffers, for an offscreen target backed by a
// pixel buffer and for a stream of video samples (CMVideoSampling).

#include <cstdint>

class HostPixelBuffer;
class HostSampleBuffer;
class HostVideoTexture;
class HostVideoTextureCache;
class GpuKitTexture;

// For the Metal device, or the main display's OpenGL ES context; null, after
// printing the error code, on failure.
HostVideoTextureCache* MakeCVTextureCache();
void FlushCVTextureCache(HostVideoTextureCache* cache);
// A texture over plane 0 of the image; null, after printing the error code, on failure.
HostVideoTexture* MakeTextureFromCVTextureCache(HostVideoTextureCache* cache, HostPixelBuffer* image, int width,
                                                int height);
// Each stops the process when called under the other interface.
uint32_t GetGLTextureFromCVTextureCache(HostVideoTexture* texture);
GpuKitTexture* GetMetalTextureFromCVTextureCache(HostVideoTexture* texture);
// The texture of the selected interface as an integer handle.
uintptr_t GetTextureFromCVTextureCache(HostVideoTexture* texture);
// A pixel buffer to render into, usable by the selected interface; null on failure.
HostPixelBuffer* MakePixelBufferForCVTextureCache(int width, int height);
// Makes the pixel buffer into `pixelBuffer` and answers a texture over it.
HostVideoTexture* MakeReadableTargetFromCVTextureCache(HostVideoTextureCache* cache, int width, int height,
                                                       HostPixelBuffer** pixelBuffer);

// Turns a stream of video samples into one current texture; all none
// before the first sample. The record holds one reference on each.
struct CMVideoSampling
{
    HostVideoTextureCache* cvTextureCache = nullptr;
    HostVideoTexture* cvTextureCacheTexture = nullptr;
    HostPixelBuffer* cvImageBuffer = nullptr;
};

// Clears the record and makes its cache; answers the cache.
HostVideoTextureCache* VideoSamplingInit(CMVideoSampling* sampling);
void VideoSamplingRelease(CMVideoSampling* sampling);
// The sample's image becomes the current texture; answers its handle, 0 when
// none was made (a sample without an image among them).
uintptr_t VideoSamplingSample(CMVideoSampling* sampling, HostSampleBuffer* sampleBuffer, int* width, int* height);
// 0 before the first texture.
uintptr_t VideoSamplingLastTexture(CMVideoSampling* sampling);
