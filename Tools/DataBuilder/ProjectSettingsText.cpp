/*
 * Reads the tag and layer entries of a settings text by giving ParseSourceLines a callback that
 * handles one line and answers a problem as text. Entries are appended to the result in the order
 * of the text.
 */
#include "Tools/DataBuilder/ProjectSettingsText.h"
#include "Tools/DataBuilder/SourceText.h"

#include <sstream>

namespace
{
// ParseLine's message spells out 8 to 31, so it has to change with these two.
constexpr unsigned kFirstUserLayer = 8;
constexpr unsigned kLayerCount = 32;

// problem must arrive empty, because success is judged by it staying so.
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
    return ParseSourceLines(
        text, error, [&](const std::string& line, std::string& problem) { return ParseLine(line, result, problem); });
}
