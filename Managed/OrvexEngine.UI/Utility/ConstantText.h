#pragma once

// A constant text as a template argument, for attributes placed with a text.

#include <algorithm>
#include <cstddef>

namespace OrvexEngine::UI
{
template<size_t N>
struct ConstantText
{
    constexpr ConstantText(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};
} // namespace OrvexEngine::UI
