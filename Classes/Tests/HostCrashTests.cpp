#include "Classes/HostCrash.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

TEST(HostCrash, UncaughtExceptionIsLoggedBeforeTheProcessEnds)
{
    // Other tests leave the software rasterizer's threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HostInstallExceptionHandler();
            // Nothing catches an exception that leaves a thread's function.
            std::thread([] { throw std::runtime_error("broken invariant"); }).join();
        },
        "Uncaught exception: .*runtime_error: broken invariant");
    EXPECT_DEATH(HostCrash(), "");
}
