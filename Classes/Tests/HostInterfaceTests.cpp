/*
 * Checks what the host tells its callers about capture permission, the current GL context and
 * appearing views. The tests share the HostTest fixture: the first varies the device profile and
 * the system's answer, the second moves between two contexts, and the third subscribes before the
 * launch and reads what arrived. Contexts and observers are handled by pointer, so a test has to
 * give back what it registers or creates.
 */
#include "Classes/Display/OrvexDisplaySurface.h"
#include "Classes/HostInterface.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Media/MediaCapture.h"

#include <gtest/gtest.h>

#include <vector>

TEST_F(HostTest, CaptureAuthorizationIsTheSystemsAnswerForTheKindsMediaType)
{
    EXPECT_STREQ(HostMediaTypeForKind(1), kMediaTypeVideo);
    EXPECT_STREQ(HostMediaTypeForKind(2), kMediaTypeAudio);
    // Kinds 1 and 2 are the ones with a media type; the values on either side of them give null.
    EXPECT_EQ(HostMediaTypeForKind(0), nullptr);
    EXPECT_EQ(HostMediaTypeForKind(3), nullptr);

    using Status = MediaAuthorizationStatus;
    struct Case
    {
        const char* system;
        Status video;
        // 0 is undecided, 1 authorised and 2 refused; restricted and denied both come out as 2.
        int expected;
    };
    // A system before 7.0 cannot say, which counts as authorised.
    const Case cases[] = {{"9.0", Status::kNotDetermined, 0}, {"9.0", Status::kRestricted, 2},
                          {"9.0", Status::kDenied, 2},        {"9.0", Status::kAuthorized, 1},
                          {"6.1", Status::kDenied, 1},        {"6.1", Status::kNotDetermined, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.system << ", status " << int(c.video));
        GetDeviceProfile().systemVersion = c.system;
        MediaCaptureDevice::SetAuthorizationStatusForMediaType(kMediaTypeVideo, c.video);
        EXPECT_EQ(HostGetCaptureAuthorizationStatus(1), c.expected);
        EXPECT_EQ(HostGetCaptureAuthorizationStatus(2), 1) << "audio keeps its own answer";
        // No media type: refused without asking, although every type is authorised.
        EXPECT_EQ(HostGetCaptureAuthorizationStatus(3), 2);
    }
    // Later tests expect kind 1 to be authorised, so the last status of the table must not stay
    // behind.
    MediaCaptureDevice::SetAuthorizationStatusForMediaType(kMediaTypeVideo, Status::kAuthorized);
}

TEST_F(HostTest, ScopedGLContextRestoresOnlyWhatItChanged)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    void* host = HostGetGLESContext();
    void* other = HostCreateSharedGLContext(host, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(HostMakeGLContextCurrent(host));
    {
        ScopedGLContext same(host);
        EXPECT_EQ(HostGetCurrentGLContext(), host);
        // Entering changed nothing, so leaving restores nothing.
        HostMakeGLContextCurrent(other);
    }
    // The switch made inside the scope survives it, which shows that a scope entered on the
    // current context puts nothing back.
    EXPECT_EQ(HostGetCurrentGLContext(), other);

    // The other context is current here, so both the switch to the surface's context and the
    // return from it can be seen.
    OrvexDisplaySurfaceGLES surface;
    surface.api = apiOpenGLES3;
    surface.context = host;
    {
        ScopedGLContext scoped(&surface);
        EXPECT_EQ(HostGetCurrentGLContext(), host) << "the surface's context";
    }
    EXPECT_EQ(HostGetCurrentGLContext(), other) << "the context it found";

    OrvexDisplaySurfaceMTL metal;
    metal.api = apiMetal;
    {
        ScopedGLContext none(&metal);
        EXPECT_EQ(HostGetCurrentGLContext(), other) << "a Metal surface touches no context";
        HostMakeGLContextCurrent(host);
    }
    EXPECT_EQ(HostGetCurrentGLContext(), host);
    // The host's context is current again by now, so the shared one is not destroyed while in use.
    HostDestroySharedGLContext(other);
}

// The splash's and the game's controllers appear during launch; each
// notification carries the application's root view controller, whichever
// controller appeared.
TEST_F(HostTest, ViewNotificationsReachObserversWithTheRootViewController)
{
    std::vector<const HostViewController*> appeared;
    HostLifecycleObserver handlers;
    // A lambda without captures has no state of its own; the observer pointer comes back as self,
    // and here it is the vector to fill.
    handlers.viewDidAppear = [](void* self, const HostViewController* root) {
        static_cast<std::vector<const HostViewController*>*>(self)->push_back(root);
    };
    // Subscribed before Launch, because the controllers appear while it runs.
    HostAddLifecycleObserver(&appeared, handlers);
    Launch();
    ASSERT_NE(HostGetRootViewController(), nullptr);
    EXPECT_GE(appeared.size(), 2u) << "the splash's and the game's";
    for (const HostViewController* root : appeared)
        EXPECT_EQ(root, HostGetRootViewController());
    // The observer is a local vector, so it has to be removed before the test returns; a later
    // notification would write into a dead object.
    HostRemoveLifecycleObserver(&appeared);
}
