#include "Classes/Tests/HostTestFixture.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostState.h"
#include "Classes/UI/OrvexViewControllers.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Metal/GpuKitDevice.h"

void HostTest::SetUp()
{
    // The displays' surfaces make real GL objects where EGL gives a context;
    // tests that read them require one.
    if (HostGetGLESApi() != 0 && HostGetGLESApi() != kHostGLESApi3)
        HostDestroyGLESContext();
    CreateTestGLESContext(kHostGLESApi3);
    // The software rasterizer's threads run from now on: a death test runs
    // in a new process rather than a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ResetFakeEngine();
    GetHostState() = HostState{};
    GetDeviceProfile() = HostDeviceProfile{};
    GetMainPropertyList().Parse("");
    ResetStatusBarCache();
    HostInitialize();
    HostApplication& application = GetSharedApplication();
    application.SetStatusBarOrientation(1);
    application.SetStatusBarHidden(false);
    application.SetDeviceOrientation(1);
    m_App = std::make_unique<OrvexAppController>();
    application.SetDelegate(m_App.get());
    m_Now = GetMainRunLoop().Now();
}

void HostTest::TearDown()
{
    // Blocks left by the test must not run into the next one.
    GetMainRunLoop().RunPass(GetMainRunLoop().Now() + 1.0);
    m_App.reset();
    GetSharedApplication().SetDelegate(nullptr);
    EngineSetLogHook(nullptr);
    GpuKitSetFrameworkOffered(false);
}

void HostTest::Launch()
{
    m_App->WillFinishLaunching({});
    m_App->DidFinishLaunching({});
    m_App->DidBecomeActive();
    GetMainRunLoop().RunPass(m_Now);
}

void HostTest::Refresh(int count)
{
    for (int i = 0; i < count; ++i)
    {
        m_Now += 1.0 / 60.0;
        GetMainRunLoop().Refresh(m_Now);
    }
}

std::vector<std::string> HostTest::TakeActions()
{
    std::vector<std::string> actions = GetFakeEngine().Actions();
    GetFakeEngine().calls.clear();
    return actions;
}

int HostTest::PresentedFrames() const
{
    const DisplayConnection* main = m_App->GetMainDisplay();
    const OrvexDisplaySurfaceGLES* surface = main != nullptr ? main->GetSurfaceGLES() : nullptr;
    return surface != nullptr && surface->layer != nullptr ? surface->layer->GetPresentedFrames() : 0;
}
