#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The run-time form of a shader: its subshaders (its own, then its
// fallback's), which of them serves drawing and each render path, its render
// queue and the default property values materials start from.
namespace Lumacode
{
class Pass;
class PropertySheet;
class ShaderLookup;

class SubShader
{
public:
    SubShader() = default;
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes the caller's reference.
    void AddPass(Pass* pass) { m_Passes.push_back(pass); }
    // Appends every pass of that name, each with one more reference.
    void FindPassesByName(const std::string& name, std::vector<Pass*>& out) const;
    // A copy sharing the passes; the summary fields start over.
    std::unique_ptr<SubShader> Clone() const;

    // Drops the passes the device cannot run together with every pass of the
    // same render-path family; false when the subshader cannot do without
    // them.
    bool RemoveUnsupportedPasses();
    int FindShadowCasterPass() const;
    void Summarize();

    int GetPassCount() const { return int(m_Passes.size()); }
    Pass& GetPass(int i) const { return *m_Passes[size_t(i)]; }
    ParserTags& GetTags() { return m_Tags; }
    const ParserTags& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    uint32_t GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasForwardAdd() const { return m_ForwardAdd; }
    bool HasForwardAddShadows() const { return m_ForwardAddShadows; }
    bool GetLighting() const { return m_Lighting; }
    bool CastsShadows() const { return m_CastsShadows; }
    int GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetOwnQueue() const { return m_OwnQueue; }

private:
    void RemovePass(size_t index);

    std::vector<Pass*> m_Passes;
    ParserTags m_Tags;
    int m_LOD = 0;
    uint32_t m_RenderPathMask = 0;
    bool m_ForwardAdd = false;
    bool m_ForwardAddShadows = false;
    bool m_Lighting = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_OwnQueue = -1;
};

// A "QUEUE" tag value: a queue name in any letter case, optionally followed
// by a signed offset ("Geometry+1"). False, with the value unchanged, for an
// unknown name.
bool ParseRenderQueue(const std::string& text, int& value);

class ShaderInstance
{
public:
    enum DisableBatching
    {
        kBatchingAllowed = 0,
        kBatchingDisabled = 1,
        kBatchingDisabledWhenLODFading = 2,
    };

    ShaderInstance() = default;
    ShaderInstance(const ShaderInstance&) = delete;
    ShaderInstance& operator=(const ShaderInstance&) = delete;
    ~ShaderInstance();

    void AddSubShader(std::unique_ptr<SubShader> subShader) { m_SubShaders.push_back(std::move(subShader)); }
    // Summarises the subshaders and chooses the active and per-path ones.
    void PostLoad();
    void ResolveFallback(ShaderLookup& lookup);
    void ResolveDependencies(ShaderLookup& lookup);
    void RemoveUnsupportedSubShaders();

    // With activeOnly the active subshader's tag; otherwise the first
    // subshader's that has it. -1 when absent.
    int GetTag(int tagName, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    // A new sheet with the default values; the caller owns its reference.
    PropertySheet* CreatePropertySheet(MemoryLabel label) const;
    // Makes every pass hold state objects for the property hash.
    void PrepareStates(uint32_t propertyHash, const PropertySheet* local);

    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int i) const { return *m_SubShaders[size_t(i)]; }
    int GetPathSubShader(int family) const { return m_PathSubShader[family]; }
    int GetActiveSubShader() const { return m_ActiveSubShader; }
    int GetRenderQueue() const { return m_RenderQueue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int GetDisableBatching() const { return m_DisableBatching; }
    bool GetLighting() const { return m_Lighting; }
    const std::vector<int32_t>& GetStateProperties() const { return m_StateProperties; }
    // Takes the caller's reference.
    void SetDefaultProperties(PropertySheet* sheet);
    const PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    const std::string& GetCustomEditor() const { return m_CustomEditor; }
    void SetCustomEditor(std::string editor) { m_CustomEditor = std::move(editor); }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(std::string name) { m_FallbackName = std::move(name); }
    using Dependencies = std::vector<std::pair<std::string, std::string>>;
    const Dependencies& GetDependencies() const { return m_Dependencies; }
    void SetDependencies(Dependencies dependencies) { m_Dependencies = std::move(dependencies); }

private:
    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    int m_PathSubShader[5] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_RenderQueue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int m_DisableBatching = kBatchingAllowed;
    bool m_Lighting = false;
    std::vector<int32_t> m_StateProperties;
    PropertySheet* m_DefaultProperties = nullptr;
    std::string m_CustomEditor;
    std::string m_FallbackName;
    Dependencies m_Dependencies;
};
} // namespace Lumacode
