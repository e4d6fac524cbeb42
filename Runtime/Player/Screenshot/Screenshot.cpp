/*
 * Turns a pending request into a PNG: the frame is read from the graphics device on the calling
 * thread and handed to a background thread that converts and encodes it. For a factor of 2 or more
 * the frame is first rendered several times with slightly shifted projections and the tiles are
 * woven together. The camera, mip bias and anisotropy settings changed for that are put back
 * before the writer starts. There is one request slot and one writer thread, so a newer request
 * replaces a pending one.
 */
#include "Runtime/Player/Screenshot/Screenshot.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct ScreenshotJob
{
    std::string path;
    std::unique_ptr<Image> image;
};

struct PendingScreenshot
{
    bool requested = false;
    std::string path;
    int superSize = 0;
};

// No lock guards this, so requests and captures belong on one thread. The writer does not read it;
// its job carries its own copy of the path.
PendingScreenshot gPending;
Thread gWriterThread;

void* ScreenshotWriterMain(void* userData)
{
    // The thread owns the job from here on and frees it, with its image, on return.
    std::unique_ptr<ScreenshotJob> job(static_cast<ScreenshotJob*>(userData));
    Image& image = *job->image;
    // Keeps the size and drops the alpha channel, so whatever alpha the frame left behind cannot
    // make the picture transparent.
    image.ReformatImage(image.GetWidth(), image.GetHeight(), kTexFormatRGB24, 0);
    if (!EncodeImageToPNGFile(image, job->path.c_str()))
        ErrorString("Failed to store screen shot");
    return nullptr;
}

// The image must be RGBA32 and hold the whole rectangle: the device gets a bare pointer and cannot
// check the buffer's size.
bool ReadScreen(const RectInt& rect, Image& image)
{
    return GetGfxDevice().CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, image.GetImageData());
}

// Holds an ID instead of a pointer, because the hooks that run between tiles can destroy a camera.
struct SavedScreenshotCamera
{
    InstanceID id;
    Rectf viewport;
};

// Called once before the first tile, so each tile shifts the same set of cameras. One that comes
// on screen later gets no shift. The list is empty without a manager.
std::vector<SavedScreenshotCamera> SaveOnscreenCameras()
{
    std::vector<SavedScreenshotCamera> saved;
    if (const CameraRenderManager* manager = GetCameraRenderManager())
    {
        for (int i = 0; i < manager->GetOnscreenCameraCount(); ++i)
        {
            if (const Camera* camera = manager->GetCamera(i))
                saved.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});
        }
    }
    return saved;
}

// Shifts the camera's projection by a fraction of a pixel, so that tile
// (k, j) samples the scene at sub-pixel offset (k / factor, j / factor).
void JitterProjection(Camera& camera, int k, int j, int factor)
{
    // Starts from the plain projection each time; otherwise the shifts of successive tiles would
    // add up.
    camera.ResetProjectionTransform();
    const Rectf pixels = camera.GetPixelViewport();
    // A camera without pixels renders nothing; its projection stays plain.
    if (!(pixels.width > 0.0f && pixels.height > 0.0f))
        return;
    Matrix4x4f projection = camera.GetProjectionTransform();
    // Clip space is 2 units wide, so dividing by half the pixel width turns pixels into clip
    // units. With factor 2 on 8 pixels, k = 0 gives -0.5 / 4 = -0.125 and k = 1 gives 0.
    const float dx = (float(k) / float(factor) - 0.5f) / (pixels.width * 0.5f);
    const float dy = (float(j) / float(factor) - 0.5f) / (pixels.height * 0.5f);
    // An orthographic projection has w = 1, so the translation column moves the picture directly.
    // A perspective one multiplies column 2 by z and then divides by w = -z, so adding there
    // shifts the same way as subtracting here.
    if (camera.GetOrthographic())
    {
        projection.Get(0, 3) -= dx;
        projection.Get(1, 3) -= dy;
    }
    else
    {
        projection.Get(0, 2) += dx;
        projection.Get(1, 2) += dy;
    }
    camera.SetExplicitProjectionTransform(projection);
}

// Renders the frame factor x factor times and interleaves the tiles: tile
// (k, j) gives result pixel (x * factor + k, y * factor + j). Textures sample
// one level finer per doubling and anisotropy is at its maximum meanwhile.
std::unique_ptr<Image> CaptureSuperSized(const RectInt& rect, int factor)
{
    const int width = rect.width;
    const int height = rect.height;
    auto result = std::make_unique<Image>(width * factor, height * factor, kTexFormatRGBA32);
    Image tile(width, height, kTexFormatRGBA32);
    const std::vector<SavedScreenshotCamera> cameras = SaveOnscreenCameras();

    struct SavedBias
    {
        InstanceID id;
        float bias;
    };
    std::vector<SavedBias> biases;
    std::vector<Object*> textures;
    FindObjectsOfClass(Texture::kClassID, textures, false);
    // Factor 2 gives -1 - 1 = -2 and factor 4 gives -1 - 2 = -3, added to the bias each texture
    // already has.
    const float extraBias = -1.0f - std::log2(float(factor));
    for (Object* object : textures)
    {
        auto& texture = static_cast<Texture&>(*object);
        const float bias = texture.GetSettings().m_MipBias;
        biases.push_back({texture.GetInstanceID(), bias});
        if (texture.GetMipCount() > 1 && texture.GetDimension() == 2)
            texture.SetMipMapBias(bias + extraBias);
        texture.ApplySettings();
    }
    int anisoMin = 0;
    int anisoMax = 0;
    Texture::GetAnisoLimits(anisoMin, anisoMax);
    Texture::SetAnisoLimits(16, 16);

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    const size_t rowBytes = size_t(width) * 4;
    for (int j = 0; j < factor; ++j)
    {
        for (int k = 0; k < factor; ++k)
        {
            // A camera destroyed meanwhile no longer resolves and is skipped.
            for (const SavedScreenshotCamera& saved : cameras)
            {
                if (Camera* camera = PPtr<Camera>(saved.id))
                    JitterProjection(*camera, k, j, factor);
            }
            // Repeats the drawing part of a frame for each tile. The shift is set before these
            // calls, so code they run sees the projection the tile is rendered with, and the read
            // comes after the overlay so that it is in the picture.
            PlayerLoopHooks::Call(hooks.CanvasCameraSpaceTransformsHook);
            PlayerLoopHooks::Call(hooks.CanvasWillRenderHook);
            PlayerLoopHooks::Call(hooks.CanvasRenderCameraSpaceHook);
            if (CameraRenderManager* manager = GetCameraRenderManager())
                manager->RenderOnscreenList();
            PlayerLoopHooks::Call(hooks.IMGUIRepaintHook);
            PlayerLoopHooks::Call(hooks.CanvasRenderOverlayHook);
            ReadScreen(rect, tile);
            for (int y = 0; y < height; ++y)
            {
                const uint8_t* source = tile.GetImageData() + size_t(y) * rowBytes;
                // A result row is rowBytes * factor bytes long, and tile row y lands in row y *
                // factor + j. With factor 4, pixel (3, 2) of tile (1, 2) goes to (3 * 4 + 1, 2 * 4
                // + 2) = (13, 10).
                uint8_t* row = result->GetImageData() + (size_t(y) * factor + size_t(j)) * rowBytes * size_t(factor);
                for (int x = 0; x < width; ++x)
                    std::memcpy(row + (size_t(x) * factor + size_t(k)) * 4, source + size_t(x) * 4, 4);
            }
        }
    }

    // Comes before the textures are restored, so that their settings are applied under the old
    // limits again.
    Texture::SetAnisoLimits(anisoMin, anisoMax);
    for (const SavedBias& saved : biases)
    {
        // A texture may be gone by now, and the cast below is valid only for an object of a
        // texture class.
        Object* object = FindLiveObject(saved.id);
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), Texture::kClassID))
        {
            auto& texture = static_cast<Texture&>(*object);
            texture.SetMipMapBias(saved.bias);
            texture.ApplySettings();
        }
    }
    for (const SavedScreenshotCamera& saved : cameras)
    {
        if (Camera* camera = PPtr<Camera>(saved.id))
        {
            camera->SetNormalizedViewportRect(saved.viewport);
            // Removes the explicit projection, so that later changes to the camera's settings take
            // effect again.
            camera->ResetProjectionTransform();
        }
    }
    return result;
}
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    gPending.requested = true;
    gPending.path = path;
    gPending.superSize = superSize;
}

bool IsScreenshotRequested()
{
    return gPending.requested;
}

void CaptureScreenshotIfRequested()
{
    if (!gPending.requested)
        return;
    // Without a screen the size is 0, and the request ends in the error below.
    const ScreenManager* screen = GetScreenManager();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const RectInt rect = RoundRectToPixels(Rectf(0.0f, 0.0f, width, height));

    std::unique_ptr<Image> image;
    if (rect.width > 0 && rect.height > 0)
    {
        if (gPending.superSize < 2)
        {
            image = std::make_unique<Image>(rect.width, rect.height, kTexFormatRGBA32);
            if (!ReadScreen(rect, *image))
                image.reset();
        }
        else
        {
            image = CaptureSuperSized(rect, gPending.superSize);
        }
    }

    if (image != nullptr)
    {
        auto* job = new ScreenshotJob{gPending.path, std::move(image)};
        // The thread object is reused, so the previous write must end before it runs again. A
        // capture soon after another blocks here until the earlier file is done.
        gWriterThread.WaitForExit(false);
        gWriterThread.Run(ScreenshotWriterMain, job);
    }
    else
    {
        ErrorString("Failed to capture screen shot");
    }
    gPending.requested = false;
    gPending.path.clear();
}

void WaitForScreenshotWriter()
{
    gWriterThread.WaitForExit(false);
}
