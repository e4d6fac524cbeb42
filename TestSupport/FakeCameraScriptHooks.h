#pragma once

#include "Runtime/Core/Modules/CameraScriptHooks.h"

#include <vector>

// The camera layer as the test sees it, installed while it lives: the
// render-object list and the image filters of every camera, in the order
// they were added.
class FakeCameraScriptHooks final : public CameraScriptHooks
{
public:
    struct ImageFilter
    {
        Component* camera;
        MoxtarBehaviour* behaviour;
        ImageFilterFunction function;
        bool afterOpaque;
        bool transformsToLDR;
    };

    FakeCameraScriptHooks() { SetCameraScriptHooks(this); }
    ~FakeCameraScriptHooks()
    {
        renderObjects.UnlinkAll();
        SetCameraScriptHooks(nullptr);
    }
    FakeCameraScriptHooks(const FakeCameraScriptHooks&) = delete;
    FakeCameraScriptHooks& operator=(const FakeCameraScriptHooks&) = delete;

    void AddToRenderObjectList(ListNode<MoxtarBehaviour>& node) override { renderObjects.PushBack(node); }
    void AddImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function, bool afterOpaque,
                        bool transformsToLDR) override
    {
        imageFilters.push_back({&camera, &behaviour, function, afterOpaque, transformsToLDR});
    }
    void RemoveImageFilter(Component& camera, MoxtarBehaviour& behaviour, ImageFilterFunction function) override
    {
        std::erase_if(imageFilters, [&](const ImageFilter& f) {
            return f.camera == &camera && f.behaviour == &behaviour && f.function == function;
        });
    }

    ListHead renderObjects;
    std::vector<ImageFilter> imageFilters;
};
