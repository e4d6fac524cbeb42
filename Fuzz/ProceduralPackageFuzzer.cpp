// Reads a procedural-kit package from arbitrary bytes; what reads is linked
// with itself and, when its outputs are small, rendered: counts and UIDs from
// the bytes must never reach past what was read.
#include "Platform/Procedural/ProceduralKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// Sides up to this are rendered; the kit's own limit is far larger.
constexpr int kRenderedSide = 64;

void* Allocate(size_t size, size_t)
{
    return std::malloc(size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralPackage package;
    if (!ReadProceduralPackage(data, size, package))
        return 0;
    ProceduralLinkerContext* context = nullptr;
    ProceduralLinkerHandle* linker = nullptr;
    ProceduralLinkerCreateContext(&context, kProceduralLinkerVersion, 27);
    ProceduralLinkerCreateHandle(&linker, context);
    ProceduralLinkerPushAssembly(linker, data, uint32_t(size));
    ProceduralLinkerPushAssembly(linker, data, uint32_t(size));
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    ProceduralKitContext kit{&Allocate, &std::free, nullptr, nullptr};
    ProceduralKitHandle* handle = nullptr;
    if (ProceduralLinkerLink(linker, &linked, &linkedSize) == kProceduralKitOk &&
        ProceduralKitCreateHandle(&handle, &kit, linked, linkedSize) == kProceduralKitOk)
    {
        bool small = true;
        for (const ProceduralPackageOutput& output : package.outputs)
            small = small && output.width <= kRenderedSide && output.height <= kRenderedSide;
        for (const ProceduralPackageInput& input : package.inputs)
            small = small && input.name != "$outputsize";
        for (const ProceduralPackageOutput& output : package.outputs)
        {
            if (small)
                ProceduralKitPushOutputs(handle, kProceduralKitListHoldsLinkedUIDs, &output.uid, 1);
        }
        ProceduralKitStart(handle, 0);
        ProceduralKitReleaseHandle(handle);
    }
    ProceduralLinkerReleaseHandle(linker);
    ProceduralLinkerReleaseContext(context);
    return 0;
}
