// Property paths of animation curves through both renderer bindings' path
// parsers: the first byte picks an object-reference or a float curve, the
// rest is the path. A parsed material property also looks its name up as
// binding a curve does.
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool objectReference = (data[0] & 1) != 0;
    // Paths are text: they end at the first zero byte.
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    const RendererAnimationBinding slots;
    const RendererMaterialAnimationBinding properties;
    for (const IAnimationBinding* binding :
         {static_cast<const IAnimationBinding*>(&slots), static_cast<const IAnimationBinding*>(&properties)})
    {
        GenericBinding parsed;
        if (binding->ParseAttribute(path.c_str(), objectReference, parsed) && parsed.classID != Renderer::kClassID)
            __builtin_trap();
    }
    return 0;
}
