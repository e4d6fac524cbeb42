#pragma once

#include <cstdint>

// Shader variants are told apart by keywords. Each keyword text gets a small
// index once, stable for the process; a set of keywords is a 128-bit mask.
typedef int ShaderKeyword;

constexpr int kMaxShaderKeywords = 128;

struct ShaderKeywordSet
{
    uint64_t words[2] = {0, 0};

    void Enable(ShaderKeyword keyword) { words[keyword / 64] |= uint64_t(1) << (keyword % 64); }
    void Disable(ShaderKeyword keyword) { words[keyword / 64] &= ~(uint64_t(1) << (keyword % 64)); }
    void Set(ShaderKeyword keyword, bool enabled) { enabled ? Enable(keyword) : Disable(keyword); }
    // Sets the keyword of that text, registering it when new; nothing when
    // every index is taken.
    void SetNamed(const char* text, bool enabled);
    bool IsEnabled(ShaderKeyword keyword) const { return (words[keyword / 64] >> (keyword % 64)) & 1; }
    bool IsEmpty() const { return (words[0] | words[1]) == 0; }
    int Count() const { return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]); }

    ShaderKeywordSet operator&(const ShaderKeywordSet& other) const
    {
        return {{words[0] & other.words[0], words[1] & other.words[1]}};
    }
    // The keywords of this set that the other lacks.
    ShaderKeywordSet Without(const ShaderKeywordSet& other) const
    {
        return {{words[0] & ~other.words[0], words[1] & ~other.words[1]}};
    }
    friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return a.words[0] == b.words[0] && a.words[1] == b.words[1];
    }

    // The set of the keywords named in a space-separated string, registering
    // new ones. Only the space separates: a tab is part of a keyword.
    static ShaderKeywordSet FromString(const char* text);
};

// Creates the registry with the built-in keywords at their fixed indices.
void InitShaderKeywords();
void CleanupShaderKeywords();

// The keyword's index, registering it when new; -1 once all 128 are taken
// (reported once per distinct keyword).
ShaderKeyword GetShaderKeywordIndex(const char* text);
