#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/TextAsset.h"

#include <string>
#include <string_view>
#include <vector>

namespace Lumacode
{
class Pass;
class PropertySheet;
class ShaderInstance;
} // namespace Lumacode

// A shader asset: its text in the shader language and the run-time shader
// built from it. A text that builds nothing usable leaves the shader on the
// shared default run-time shader, the one of the built-in error shader.
class Shader : public TextAsset
{
public:
    DECLARE_CLASS_CONSTANTS(Shader)

    explicit Shader(MemoryLabel label);
    ~Shader() override;

    DECLARE_OBJECT_SERIALIZE()
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    // The name the text gives, not the asset's name.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    int GetClassID() const override { return kClassID; }
    // Stores and parses the text; true when it built a run-time shader of its own.
    bool SetScript(std::string_view text) override;
    // A shader's script class name is its parsed name too.
    const EngineString& GetScriptClassName() const override { return m_ParsedName; }

    // Builds the run-time shader from the text, falling back to the default.
    void Parse(const char* text, size_t length);
    // Selects the subshaders and finds the shader-wide shadow-caster pass.
    void PostLoad();
    // A shader still holding the default from loading is parsed before use.
    void EnsureParsed();

    bool IsSupported() const;
    // Null only while loading or when no default exists.
    Lumacode::ShaderInstance* GetShaderInstance() const { return m_ShaderInstance; }
    int GetActiveSubShaderIndex() const;
    int GetRenderQueue() const;
    // The passes of the active subshader; 0 without a run-time shader.
    int GetPassCount() const;
    // A new sheet holding the default property values; the caller owns its reference.
    Lumacode::PropertySheet* CreatePropertySheet(MemoryLabel label) const;
    struct ShadowCasterPass
    {
        Lumacode::Pass* pass = nullptr;
        int index = 0;
    };
    ShadowCasterPass GetShadowCasterPassToUse(int subShaderIndex) const;
    // The shader-wide shadow-caster pass, or null.
    Lumacode::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetSubShaderWithTagValue(int tagID, int valueID) const;
    bool GetDisableBatching(float lodFade) const;

    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool NeedsParsing() const { return m_NeedsParsing; }

    // The shader of that name in the name map (renamed names included), or null.
    static Shader* Find(const std::string& name);
    // The built-in error shader, loaded on first use; its run-time shader
    // becomes the shared default. Null when the built-in data lacks it.
    static Shader* GetDefault();
    static void LoadDefault() { GetDefault(); }
    static Shader* GetClearShader();
    // Releases the shared default and detaches it from the error shader.
    static void DeleteDefaultShader();
    static int GetGlobalMaximumLOD();
    // Queued by pass programs that failed on the device; handled by ProcessPendingShaderChecks.
    static void AddToDemoteList(const Shader* shader);
    static void AddToRecheckList(const Shader* shader);
    static void ClearPendingLists();
    // Rebuilds every loaded shader but the error shader from its text.
    static void ReloadAllShaders();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // Builds the run-time shader from the stored text.
    void ParseScript();
    friend void ProcessPendingShaderChecks();
    // Releases the run-time shader and uses the default from now on.
    void Demote();
    void ReleaseShaderInstance();
    void ClearShadowCasterPass();

    Lumacode::ShaderInstance* m_ShaderInstance;
    Lumacode::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    EngineString m_ParsedName;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
};

// Re-checks the shaders whose programs failed on the device and demotes to
// the default those left with no subshader; once a frame and after each camera.
void ProcessPendingShaderChecks();

// Lets passes whose programs fail draw with the error shader's programs and
// queue their shader for ProcessPendingShaderChecks.
void InstallShaderProgramFailureHandler();

// How the shader finds the engine's built-in objects; the player installs its
// built-in resource table. Until then nothing is found.
using BuiltinObjectFinder = Object* (*)(int classID, const char* name);
void SetBuiltinObjectFinder(BuiltinObjectFinder finder);
// The built-in object of that name and class through the installed finder;
// null until the player installs one.
Object* FindBuiltinObject(int classID, const char* name);
// The instance ID of that built-in object, loading nothing; the player
// installs its built-in resource table beside the object finder. Until then,
// and for a name the table does not hold, 0.
using BuiltinInstanceIDFinder = InstanceID (*)(int classID, const char* name);
void SetBuiltinInstanceIDFinder(BuiltinInstanceIDFinder finder);
InstanceID FindBuiltinInstanceID(int classID, const char* name);
