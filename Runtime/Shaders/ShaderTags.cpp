/*
 * Interns tag strings in one ordered map from text to a dense integer id. Start-up creates the map
 * and registers the built-in strings through the same path as later ones, so they take ids 0 to
 * 11. Lookups dereference the map unchecked, so they must fall between initialisation and
 * clean-up.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <map>

namespace Lumacode
{
namespace
{
// Folds only the ASCII capitals, so other bytes compare as they are.
struct AsciiCaseInsensitiveLess
{
    static unsigned char Fold(char c)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
    }
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i)
        {
            const unsigned char x = Fold(a[i]);
            const unsigned char y = Fold(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

// The order must match BuiltinTag, since position becomes id: "QUEUE" is eighth and gets 7, the
// value of kTagQueue.
constexpr const char* kBuiltinTags[] = {
    "LIGHTMODE", "SHADOWCASTER",   "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",      "VertexLMRGBM", "true",
    "QUEUE",     "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

std::map<std::string, int, AsciiCaseInsensitiveLess>* gTags;
} // namespace

int GetTagID(const std::string& name)
{
    // Ids are dense, so the next one is the count.
    const auto inserted = gTags->emplace(name, int(gTags->size()));
    // For a known string emplace inserts nothing and yields the existing entry, so "queue" also
    // returns 7.
    return inserted.first->second;
}

std::string GetTagName(int id)
{
    for (const auto& [name, tagId] : *gTags)
    {
        if (tagId == id)
            return name;
    }
    return "<unknown tag>";
}

void InitializeTagRegistry()
{
    if (gTags != nullptr)
        return;
    gTags = new std::map<std::string, int, AsciiCaseInsensitiveLess>();
    for (const char* tag : kBuiltinTags)
        GetTagID(tag);
}

void CleanupTagRegistry()
{
    delete gTags;
    gTags = nullptr;
}
} // namespace Lumacode
