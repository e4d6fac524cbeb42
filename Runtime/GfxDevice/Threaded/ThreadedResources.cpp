/*
 * Makes and destroys the client's vertex declaration records, and translates requests that name
 * client records into ones naming real objects. The translations work on copies and read the real
 * pointers at once, so they must run after the commands that create those objects.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>

// The layout is not stored in the record, whose real object starts out null.
VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout&)
{
    return NewWithLabel<ThreadedVertexDeclaration>(kMemGfxThread);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        DeleteWithLabel(static_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
}

GPUSkinningInfo RealSkinningInfo(const GPUSkinningInfo& info)
{
    GPUSkinningInfo real = info;
    real.source.buffer = RealBuffer(info.source.buffer);
    real.skinData = RealBuffer(info.skinData);
    real.poseBuffer = RealPoseBuffer(info.poseBuffer);
    real.destination = RealBuffer(info.destination);
    return real;
}

std::unique_ptr<GeometryJobData[]> MakeRealGeometryJobs(const GeometryJobData* jobs, int count)
{
    // A negative count gives an empty array, and the loop does not run.
    auto real = std::make_unique<GeometryJobData[]>(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        real[size_t(i)] = jobs[i];
        real[size_t(i)].vertexBuffer = RealBuffer(jobs[i].vertexBuffer);
        real[size_t(i)].indexBuffer = RealBuffer(jobs[i].indexBuffer);
    }
    return real;
}

RenderTargetSetup MakeRealRenderTargetSetup(GfxDevice& real, const RenderTargetSetup& setup)
{
    RenderTargetSetup copy = setup;
    // Bounds the loop to the colour array; the copy's colorCount keeps the value it was given.
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = RealSurface(setup.color[i]);
        copy.color[i] = surface != nullptr ? surface : real.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurface(setup.depth);
    copy.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    return copy;
}
