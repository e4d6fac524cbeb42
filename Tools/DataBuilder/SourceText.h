#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// The line-based readable sources in Data/: one entry per line, '#' starting
// a comment, blank lines skipped. Sources whose entries hold '#' themselves
// (colours as #RRGGBB) take only whole lines as comments.

// The whole text of a file; false when it cannot be read.
inline bool ReadTextFile(const std::filesystem::path& path, std::string& text)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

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

enum class SourceComments
{
    // '#' starts a comment anywhere on a line.
    kFromHash,
    // A line whose first character other than a blank is '#' is a comment.
    kWholeLines,
};

// Hands parseLine(line, problem) every entry, its comment cut and its blanks
// trimmed (parseLine(line, problem, number) also gets the line's number);
// false, with "line <n>: <problem>", at the first entry it refuses.
template<class ParseLine>
bool ParseSourceLines(const std::string& text, std::string& error, ParseLine parseLine,
                      SourceComments comments = SourceComments::kFromHash)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        line = Trimmed(comments == SourceComments::kFromHash ? line.substr(0, line.find('#')) : line);
        if (line.starts_with('#'))
            line.clear();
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

// "#RRGGBB" or "#RRGGBBAA" (alpha 255 when left out) into RGBA bytes.
inline bool ParseHexColor(std::string_view word, uint8_t rgba[4])
{
    if ((word.size() != 7 && word.size() != 9) || word[0] != '#')
        return false;
    rgba[3] = 255;
    for (size_t i = 0; i * 2 + 1 < word.size(); ++i)
    {
        const char* start = word.data() + 1 + i * 2;
        auto [stop, problem] = std::from_chars(start, start + 2, rgba[i], 16);
        if (problem != std::errc() || stop != start + 2)
            return false;
    }
    return true;
}
