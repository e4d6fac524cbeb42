#include "Tools/DataBuilder/ProjectSettingsText.h"

#include <sstream>

namespace
{
constexpr unsigned kFirstUserLayer = 8;
constexpr unsigned kLayerCount = 32;

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The rest of the line after the words read so far; names may hold blanks.
std::string RestOfLine(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    return Trimmed(rest);
}

bool ParseLine(const std::string& line, TagsAndLayers& result, std::string& problem)
{
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "tag")
    {
        std::string name = RestOfLine(words);
        if (name.empty())
            problem = "a tag needs a name";
        else
            result.tags.push_back(std::move(name));
    }
    else if (keyword == "layer")
    {
        unsigned index = 0;
        if (!(words >> index) || index < kFirstUserLayer || index >= kLayerCount)
            problem = "a layer needs an index from 8 to 31";
        else if (std::string name = RestOfLine(words); name.empty())
            problem = "a layer needs a name";
        else
            result.layers.emplace_back(index, std::move(name));
    }
    else
        problem = "unknown entry '" + keyword + "'";
    return problem.empty();
}
} // namespace

bool ParseTagsAndLayers(const std::string& text, TagsAndLayers& result, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        line = Trimmed(line.substr(0, line.find('#')));
        std::string problem;
        if (!line.empty() && !ParseLine(line, result, problem))
        {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    return true;
}
