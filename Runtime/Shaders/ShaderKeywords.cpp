/*
 * Turns keyword texts into small indices and builds keyword sets from them. GetShaderKeywordIndex
 * is where entries are added, and both the string parser and SetNamed go through it, so merely
 * naming a keyword registers it. InitShaderKeywords must have run first, because lookups use the
 * registry without testing it for null. An index is the registry's size at insertion, and entries
 * are never removed singly, so indices stay dense and unique until cleanup.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/CStringLess.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <map>

namespace
{
// Their indices are fixed by this order; shaders and materials rely on them.
constexpr const char* kBuiltinKeywords[] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "ORVEX_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};

// Owns every key text.
std::map<const char*, ShaderKeyword, CStringLess>* gKeywords;

void ReportLimitReached(const char* text)
{
    EngineString message = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou "
                                  "will have to delete some shaders or make them use less keywords.\nKeywords used in "
                                  "project now:",
                                  kMaxShaderKeywords, text);
    // A full registry no longer grows, so a refused keyword produces the same message on every try
    // and the once-only report can drop the repeats.
    for (const auto& entry : *gKeywords)
    {
        message += ' ';
        message += entry.first;
    }
    ReportMessageOnce(message.c_str(), kLogModeError);
}

// The shader module's registries: keywords first, then tags, and released in
// that same order.
const StartupCleanupRegistration gShaderModuleRegistration(
    [](void*) {
        InitShaderKeywords();
        Lumacode::InitializeTagRegistry();
    },
    [](void*) {
        CleanupShaderKeywords();
        Lumacode::CleanupTagRegistry();
    });
} // namespace

void InitShaderKeywords()
{
    // A second call must leave the indices already handed out alone.
    if (gKeywords != nullptr)
        return;
    gKeywords = new std::map<const char*, ShaderKeyword, CStringLess>();
    // Registering into the empty map in array order gives SPOT index 0, DIRECTIONAL 1 and so on up
    // to 30; the first keyword added later gets 31.
    for (const char* keyword : kBuiltinKeywords)
        GetShaderKeywordIndex(keyword);
}

void CleanupShaderKeywords()
{
    if (gKeywords == nullptr)
        return;
    // The map stores bare pointers and would not free the texts itself. After this loop its keys
    // dangle, so it must not be searched again before it is deleted.
    for (const auto& entry : *gKeywords)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
    delete gKeywords;
    gKeywords = nullptr;
}

ShaderKeyword GetShaderKeywordIndex(const char* text)
{
    auto found = gKeywords->find(text);
    if (found != gKeywords->end())
        return found->second;
    // Checked after the lookup, so known keywords still resolve when the registry is full.
    if (gKeywords->size() >= size_t(kMaxShaderKeywords))
    {
        ReportLimitReached(text);
        return -1;
    }
    // The key has to outlive the caller's string, so the map gets its own copy, terminator
    // included.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(size, 16, kMemShader));
    std::memcpy(copy, text, size);
    const ShaderKeyword index = ShaderKeyword(gKeywords->size());
    gKeywords->emplace(copy, index);
    return index;
}

ShaderKeywordSet ShaderKeywordSet::FromString(const char* text)
{
    ShaderKeywordSet set;
    // One piece buffer as long as the whole string: on the stack for the
    // usual short strings, from the temporary allocator for long ones.
    ScopedTempArray<char> piece(std::strlen(text) + 1);
    size_t length = 0;
    // The terminator is handled like a space, so the last piece is registered before returning.
    // Leading or doubled spaces leave the length at 0 and yield no keyword.
    for (const char* cursor = text;; ++cursor)
    {
        if (*cursor != ' ' && *cursor != '\0')
        {
            piece[length++] = *cursor;
            continue;
        }
        if (length != 0)
        {
            piece[length] = '\0';
            const ShaderKeyword keyword = GetShaderKeywordIndex(piece.data());
            if (keyword >= 0)
                set.Enable(keyword);
            length = 0;
        }
        if (*cursor == '\0')
            return set;
    }
}

void ShaderKeywordSet::SetNamed(const char* text, bool enabled)
{
    // An unknown text takes an index here even when it is being disabled.
    const ShaderKeyword keyword = GetShaderKeywordIndex(text);
    if (keyword >= 0 && keyword < kMaxShaderKeywords)
        Set(keyword, enabled);
}
