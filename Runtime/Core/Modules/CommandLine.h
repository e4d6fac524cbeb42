#pragma once

#include <string>
#include <vector>

// The process's command line, parsed once at process entry. Arguments are
// named with a leading '-' compared without regard to ASCII letter case.
void SetupCommandLine(int argc, const char* const* argv);
bool HasCommandLineArgument(const char* name);
// The arguments after "-name" up to the next one that starts with '-'.
std::vector<std::string> GetValuesForArgument(const char* name);
// Empty when there is none.
std::string GetFirstValueForArgument(const char* name);

bool IsBatchMode();
bool IsAutomated();
// Neither batch mode nor automated.
bool IsInteractiveSession();
bool IsRunningUnitTests();
