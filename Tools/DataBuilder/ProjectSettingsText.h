#pragma once

#include <string>
#include <utility>
#include <vector>

// The user tags and layers of Data/ProjectSettings/Tags.txt: one entry per
// line, "tag <name>" or "layer <index> <name>", '#' starting a comment.
struct TagsAndLayers
{
    std::vector<std::string> tags;
    std::vector<std::pair<unsigned, std::string>> layers;
};

// False with a message naming the line when the text is not understood.
bool ParseTagsAndLayers(const std::string& text, TagsAndLayers& result, std::string& error);
