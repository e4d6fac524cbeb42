#pragma once

#include <sstream>
#include <string>
#include <type_traits>

// The line-based readable sources in Data/: one entry per line, '#' starting
// a comment, blank lines skipped.

inline std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The rest of the line after the words read so far; names may hold blanks.
inline std::string RestOfLine(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    return Trimmed(rest);
}

// Hands parseLine(line, problem) every entry, its comment cut and its blanks
// trimmed (parseLine(line, problem, number) also gets the line's number);
// false, with "line <n>: <problem>", at the first entry it refuses.
template<class ParseLine>
bool ParseSourceLines(const std::string& text, std::string& error, ParseLine parseLine)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        line = Trimmed(line.substr(0, line.find('#')));
        std::string problem;
        bool parsed = true;
        if constexpr (std::is_invocable_v<ParseLine, const std::string&, std::string&, int>)
            parsed = line.empty() || parseLine(line, problem, number);
        else
            parsed = line.empty() || parseLine(line, problem);
        if (!parsed)
        {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    return true;
}
