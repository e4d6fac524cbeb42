/*
 * Looks shaders up by name in an index derived from the stored map of shaders to names. FindShader
 * tries the name as given and only then its replacement from a fixed table of old names. The index
 * is a copy, so RebuildNameIndex has to follow every change to the stored map, as it does in
 * AddShader; otherwise lookups would go on using the old contents.
 */
#include "Runtime/Shaders/Assets/ScriptMapper.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <unordered_map>

namespace
{
// Hide flags of the built-in shaders, which never shadow a shader of the game.
constexpr int kBuiltinShaderHideFlags = 61;

// Names that moved under "Legacy Shaders/" unchanged.
constexpr const char* kLegacyNames[] = {
    "Diffuse",
    "Bumped Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Parallax Specular",
    "Parallax Diffuse",
    "Specular",
    "Diffuse Detail",
    "Decal",
    "Reflective/Bumped Diffuse",
    "Reflective/VertexLit",
    "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse",
    "Reflective/Specular",
    "Reflective/Diffuse",
    "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular",
    "Reflective/Bumped Unlit",
    "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular",
    "Self-Illumin/Parallax Diffuse",
    "Self-Illumin/Specular",
    "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular",
    "Self-Illumin/VertexLit",
    "Transparent/Bumped Diffuse",
    "Transparent/VertexLit",
    "Transparent/Parallax Specular",
    "Transparent/Parallax Diffuse",
    "Transparent/Specular",
    "Transparent/Diffuse",
    "Transparent/Bumped Specular",
    "Transparent/Cutout/VertexLit",
    "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse",
    "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse",
    "Lightmapped/VertexLit",
    "Lightmapped/Diffuse",
    "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse",
    "Lightmapped/Bumped Specular",
    "Diffuse Fast",
};

// Names that changed otherwise; those beginning with a space keep it.
constexpr const char* kRenamedNames[][2] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// Joins both lists into one table on the first call; the language runs the initialiser of a local
// static once, even if threads arrive together. "Diffuse" from the first list and " Diffuse", with
// its space, from the second are separate keys that both lead to "Legacy Shaders/Diffuse".
const std::unordered_map<std::string, std::string>& RenameTable()
{
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> built;
        for (const char* name : kLegacyNames)
            built.emplace(name, std::string("Legacy Shaders/") + name);
        // emplace keeps an entry that is already there, so a name put in both lists would keep its
        // "Legacy Shaders/" form.
        for (const auto& [name, replacement] : kRenamedNames)
            built.emplace(name, replacement);
        return built;
    }();
    return table;
}
} // namespace

// The returned pointer leads into the static table, so it stays valid while the program runs and
// must not be freed. Only one step is taken: the replacement is not looked up again.
const std::string* ScriptMapper::GetRenamedShaderName(const std::string& name)
{
    const auto& table = RenameTable();
    const auto found = table.find(name);
    return found != table.end() ? &found->second : nullptr;
}

Shader* ScriptMapper::FindStoredShader(const std::string& name) const
{
    Shader* result = nullptr;
    // Equal keys of a multimap keep their insertion order, here the reference order of the stored
    // map, which decides what the last match is.
    const auto [begin, end] = m_NameIndex.equal_range(name);
    for (auto entry = begin; entry != end; ++entry)
    {
        // A reference may resolve to nothing or to an object of another class; both are passed
        // over before the cast below.
        Object* object = PPtrToObject(entry->second.GetInstanceID());
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Shader::kClassID))
            continue;
        // Every bit of the mask must be set. 61 is 32+16+8+4+1, so flags of 63 match, while 60
        // lacks the 1 and does not.
        const bool hiddenBuiltin = (object->GetHideFlags() & kBuiltinShaderHideFlags) == kBuiltinShaderHideFlags;
        // With game shader A, built-in B and game shader C in this order the result is C; with A
        // and B it stays A; B alone is still returned, since nothing came before it.
        if (result == nullptr || !hiddenBuiltin)
            result = static_cast<Shader*>(object);
    }
    return result;
}

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    if (Shader* shader = FindStoredShader(name))
        return shader;
    // Reached only when nothing resolves under the name itself, so a game shader that is really
    // called "Diffuse" wins over "Legacy Shaders/Diffuse".
    const std::string* renamed = GetRenamedShaderName(name);
    return renamed != nullptr ? FindStoredShader(*renamed) : nullptr;
}

void ScriptMapper::AddShader(PPtr<Shader> shader, const std::string& name)
{
    // emplace does nothing for a shader already in the map. The whole index is rebuilt in either
    // case, so the cost of each call grows with the number of stored shaders.
    m_Shaders.m_ObjectToName.emplace(shader, name);
    RebuildNameIndex();
}

void ScriptMapper::RebuildNameIndex()
{
    // Cleared first, since a multimap would otherwise gather a second entry for each shader on
    // every rebuild.
    m_NameIndex.clear();
    for (const auto& [shader, name] : m_Shaders.m_ObjectToName)
        m_NameIndex.emplace(name, shader);
}
