#pragma once

#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

// A dispatch record initialised on a real context of the host API, with the
// start-up output kept off the test's console.
class GLESDispatchTest : public testing::Test
{
protected:
    void InitOn(int api)
    {
        if (HostGetGLESApi() != 0 && HostGetGLESApi() != api)
            HostDestroyGLESContext();
        if (!CreateTestGLESContext(api))
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        LogCapture quiet;
        dispatch.Init(api == kHostGLESApi2 ? kGLLevelES20 : kGLLevelES30, GetGraphicsCaps());
        dispatch.ResetState();
    }
    void SetUp() override { InitOn(kHostGLESApi3); }

    GLDispatchGLES dispatch;
};

// The command line for one test; the plain one is put back afterwards. The
// command line keeps the argument array, so it lives here.
struct ScopedCommandLine
{
    explicit ScopedCommandLine(const char* argument) : argv{"tests", argument} { SetupCommandLine(2, argv); }
    ~ScopedCommandLine() { SetupCommandLine(1, kPlain); }
    const char* argv[2];
    static constexpr const char* kPlain[] = {"tests"};
};

// The graphics capabilities a test changes, put back afterwards.
struct ScopedCaps
{
    ScopedCaps() : saved(GetGraphicsCaps()) {}
    ~ScopedCaps() { GetGraphicsCaps() = saved; }
    GraphicsCaps saved;
};
