#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
// Names the test that the new process runs in its body.
constexpr const char* kFreshProcessVariable = "ORVEX_FRESH_PROCESS_TEST";

std::string CurrentTestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(status);
}
} // namespace

bool RunTestInFreshProcess()
{
    const std::string name = CurrentTestName();
    const char* running = getenv(kFreshProcessVariable);
    if (running != nullptr && name == running)
        return false;
    // Alone in a new process the test runs the same on every repetition of
    // the program's tests, so it runs there once per invocation.
    static std::set<std::string> s_RunAlready;
    if (!s_RunAlready.insert(name).second)
    {
        printf("%s ran alone in a process of its own before: not again in this run\n", name.c_str());
        return true;
    }

    // The run's own GoogleTest settings are the flags below: settings from
    // the environment (an output file, repeats) stay with this process.
    const std::string marker = std::string(kFreshProcessVariable) + "=" + name;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        if (strncmp(*entry, "GTEST_", 6) != 0 &&
            strncmp(*entry, kFreshProcessVariable, strlen(kFreshProcessVariable)) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(marker.c_str()));
    environment.push_back(nullptr);

    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + name;
    std::string once = "--gtest_repeat=1";
    std::string brief = "--gtest_brief=1";
    char* arguments[] = {program.data(), filter.data(), once.data(), brief.data(), nullptr};

    // What this process printed so far comes before the new process's lines.
    fflush(stdout);
    fflush(stderr);
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data());
    if (error != 0)
    {
        ADD_FAILURE() << "could not start a process for " << name << ": " << strerror(error);
        return true;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            ADD_FAILURE() << "lost the process of " << name << ": " << strerror(errno);
            return true;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " failed in its own process, which " << DescribeStatus(status) << " (its output is above)";
    return true;
}
