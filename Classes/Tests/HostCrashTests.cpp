#include "Classes/HostCrash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Without a handler installed before, the exception is only logged and the
// handler returns; with one, that handler gets the exception next.
TEST(HostCrash, TheHandlerInstalledBeforeGetsTheExceptionAfterTheLog)
{
    // Each in a process of its own, where nothing was installed before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HostUncaughtExceptionHandler(std::make_exception_ptr(std::runtime_error("lost save")));
            std::fputs("returned\n", stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "Uncaught exception: .*runtime_error: lost save\n(.|\n)*returned");
    EXPECT_EXIT(
        {
            std::set_terminate([] {
                std::fputs("the previous handler\n", stderr);
                std::_Exit(3);
            });
            HostInstallExceptionHandler();
            std::thread([] { throw std::runtime_error("broken invariant"); }).join();
        },
        testing::ExitedWithCode(3), "Uncaught exception: .*runtime_error: broken invariant(.|\n)*the previous handler");
}
