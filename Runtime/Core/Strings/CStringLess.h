#pragma once

#include <cstring>

// Orders C strings by their bytes, for maps and sets keyed by constant texts.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
