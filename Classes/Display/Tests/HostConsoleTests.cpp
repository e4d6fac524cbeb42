#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInitialize.h"
#include "Platform/Host/HostSystemLog.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The host's start-up with standard output on a pipe or on a file, then one
// console print: what standard output received.
std::string StartUpAndPrint(bool toFile)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    int ends[2] = {-1, -1};
    char path[] = "/tmp/orvex-host-console-XXXXXX";
    int target = -1;
    if (toFile)
        target = mkstemp(path);
    else if (pipe(ends) == 0)
        target = ends[1];
    EXPECT_GE(target, 0);
    dup2(target, STDOUT_FILENO);
    HostInitialize();
    PrintConsole("a console line %d\n", 7);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(target);
    std::string written;
    const int source = toFile ? open(path, O_RDONLY) : ends[0];
    char buffer[256];
    for (ssize_t got = 0; (got = read(source, buffer, sizeof(buffer))) > 0;)
        written.append(buffer, size_t(got));
    close(source);
    if (toFile)
        unlink(path);
    EngineSetLogHook(nullptr);
    return written;
}
} // namespace

// Standard output that is no file (a terminal or a pipe) is not kept: the
// host's start-up copies every console print to the system log, and the
// print still goes out on standard output through the engine's hook below.
TEST(HostConsole, StandardOutputThatIsNoFileIsCopiedToTheSystemLog)
{
    HostClearSystemLog();
    EXPECT_EQ(StartUpAndPrint(false), "\na console line 7\n");
    EXPECT_EQ(HostGetSystemLog(), std::vector<std::string>{"a console line 7"});

    HostClearSystemLog();
    EXPECT_EQ(StartUpAndPrint(true), "\na console line 7\n");
    EXPECT_TRUE(HostGetSystemLog().empty()) << "a file keeps the prints itself";
}
