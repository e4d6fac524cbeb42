#include "Classes/Engine/EngineEntryPoints.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The host's console hook: records each print it is given and answers as set.
std::vector<std::string> gHostPrints;
int gHostAnswer = 1;

int RecordingHostHook(int, const char* format, va_list arguments)
{
    char line[256];
    std::vsnprintf(line, sizeof(line), format, arguments);
    gHostPrints.push_back(line);
    return gHostAnswer;
}
} // namespace

// The host's hook sees every print first; a print it lets through goes on to
// the hook that was in place before (here the test's capture), one it stops
// does not. Installing it again does not layer it over itself, and taking it
// off puts the earlier hook back.
TEST(EngineEntryPoints, TheHostsConsoleHookIsLayeredOverTheHookBeforeIt)
{
    LogCapture below;
    gHostPrints.clear();
    gHostAnswer = 1;
    EngineSetLogHook(&RecordingHostHook);
    EngineSetLogHook(&RecordingHostHook);
    PrintConsole("let through %d\n", 1);
    gHostAnswer = 0;
    PrintConsole("stopped %s\n", "here");
    gHostAnswer = 1;
    EngineSetLogHook(nullptr);
    PrintConsole("after\n");
    EXPECT_EQ(gHostPrints, (std::vector<std::string>{"let through 1\n", "stopped here\n"}));
    EXPECT_EQ(below.Lines(), (std::vector<std::string>{"let through 1\n", "after\n"}));
}

// The build's first three graphics-device kinds in order, as interface
// numbers; a list with nothing usable offers OpenGL ES 2 alone.
TEST(EngineEntryPoints, TheRenderingCandidatesAreTheBuildsFirstThreeKnownKinds)
{
    struct Case
    {
        std::vector<int32_t> kinds;
        std::vector<int> candidates;
    };
    const Case cases[] = {
        {{16, 11, 8}, {4, 3, 2}}, {{8, 8, 11, 16}, {2, 2, 3}}, {{}, {2}}, {{5, 99}, {2}}, {{99, 16}, {4}}};
    ScopedObject<BuildSettings> build;
    SetManagerPtrInContext(ManagerContext::kBuildSettings, build.object);
    for (const Case& c : cases)
    {
        build->m_GraphicsAPIs.assign(c.kinds.begin(), c.kinds.end());
        int apis[3] = {};
        const int count = EngineSelectRenderingAPI(3, apis);
        EXPECT_EQ(std::vector<int>(apis, apis + count), c.candidates) << c.kinds.size();
    }
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
}
