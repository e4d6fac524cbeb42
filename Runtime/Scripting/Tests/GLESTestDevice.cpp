#include "Runtime/Scripting/Tests/GLESTestDevice.h"

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace ScriptingTests
{
namespace
{
// One device for the whole program: vertex formats keep the declarations of
// the device they were first asked on.
class GLESTestDeviceEnvironment final : public testing::Environment
{
public:
    static GfxDevice* Get()
    {
        if (!s_Tried)
        {
            s_Tried = true;
            if (CreateTestGLESContext(kHostGLESApi3, kGLESTestScreen, kGLESTestScreen))
                s_Device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        }
        return s_Device.get();
    }
    void TearDown() override { s_Device.reset(); }

private:
    static inline std::unique_ptr<GfxDevice> s_Device;
    static inline bool s_Tried = false;
};
testing::Environment* const gGLESTestDevice = testing::AddGlobalTestEnvironment(new GLESTestDeviceEnvironment);
} // namespace

GfxDevice* GetGLESTestDevice()
{
    return GLESTestDeviceEnvironment::Get();
}
} // namespace ScriptingTests
