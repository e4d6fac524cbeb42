#pragma once

#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/Runtime/ShaderBuild.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <map>
#include <memory>
#include <string>

namespace Lumacode
{
// Shader texts by name, built on first lookup, standing in for the shader
// assets. A shader met again while its build runs is found without an
// instance.
class ShaderTextLibrary : public ShaderLookup
{
public:
    explicit ShaderTextLibrary(ShaderBuildOptions options = {}) : m_Options(std::move(options)) {}

    void Add(const std::string& name, const std::string& text) { m_Entries[name].text = text; }

    Result FindShader(const std::string& name) override
    {
        const auto entry = m_Entries.find(name);
        if (entry == m_Entries.end())
            return {};
        Entry& e = entry->second;
        if (!e.started)
        {
            e.started = true;
            std::unique_ptr<ParserShader> tree;
            e.instance = ParseAndBuildShader(e.text.data(), e.text.size(), *this, tree, e.errors, m_Options);
            if (e.instance != nullptr)
                e.instance->PostLoad();
        }
        return {true, e.instance.get()};
    }

    // Builds a text directly (not through the library), as a shader asset would.
    std::unique_ptr<ShaderInstance> Build(const std::string& text, ShaderErrors& errors)
    {
        std::unique_ptr<ParserShader> tree;
        auto instance = ParseAndBuildShader(text.data(), text.size(), *this, tree, errors, m_Options);
        if (instance != nullptr)
            instance->PostLoad();
        return instance;
    }

    const ShaderErrors& ErrorsOf(const std::string& name) { return m_Entries[name].errors; }

private:
    struct Entry
    {
        std::string text;
        bool started = false;
        std::unique_ptr<ShaderInstance> instance;
        ShaderErrors errors;
    };
    ShaderBuildOptions m_Options;
    std::map<std::string, Entry> m_Entries;
};

// A pass with one vertex and one fragment variant per keyword list given,
// written for every renderer.
inline std::string ProgramPass(const std::string& head, const std::string& vertexText = "!!GLES vp",
                               const std::string& fragmentText = "!!GLES fp")
{
    return "Pass { " + head + " Program \"vp\" { SubProgram \"gles \" { \"" + vertexText +
           "\" } } Program \"fp\" { SubProgram \"gles \" { \"" + fragmentText + "\" } } }";
}

inline std::string ShaderText(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" { " + body + " }";
}
} // namespace Lumacode
