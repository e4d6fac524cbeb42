/*
 * Builds run-time shaders from shader text, answers the renderer's questions about them and keeps
 * the process-wide error and clear shaders. ParseScript runs Parse, which makes the instance, and
 * then PostLoad, which picks the shadow caster pass out of it. Shaders that build nothing share
 * the error shader's instance, so code that frees or judges an instance first compares it with
 * gSharedDefault. Failing passes queue their shader in one of two lists, which
 * ProcessPendingShaderChecks later works through, either trimming the shader or demoting it to the
 * shared instance.
 */
#include "Runtime/Shaders/Assets/Shader.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/Runtime/ShaderBuild.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
// Both are looked up on first request and forgotten in CleanupBeforeDelete when the shader itself
// goes.
Shader* gErrorShader = nullptr;
Shader* gClearShader = nullptr;
// The error shader's run-time shader, held by every shader that built nothing.
Lumacode::ShaderInstance* gSharedDefault = nullptr;
// The lists hold instance IDs instead of pointers, so a shader deleted after it was queued leaves
// no dangling entry.
dynamic_array<InstanceID> gRecheckList{kMemShader};
dynamic_array<InstanceID> gDemoteList{kMemShader};

Object* FindNoBuiltinObject(int, const char*)
{
    return nullptr;
}
// Never null: the setter puts the finder that finds nothing in place of a null one, so calls need
// no check.
BuiltinObjectFinder gBuiltinObjectFinder = &FindNoBuiltinObject;

InstanceID FindNoBuiltinInstanceID(int, const char*)
{
    return 0;
}
BuiltinInstanceIDFinder gBuiltinInstanceIDFinder = &FindNoBuiltinInstanceID;

// Null unless the object is a shader: references from files may name anything.
Shader* AsShader(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Shader::kClassID) ? static_cast<Shader*>(object)
                                                                                      : nullptr;
}

Shader* LoadBuiltinShader(const char* name)
{
    return AsShader(FindBuiltinObject(Shader::kClassID, name));
}

// A pass whose programs fail draws with the error shader's and has its
// shader checked after the frame.
class ShaderProgramFailures final : public Lumacode::ProgramFailureHandler
{
public:
    const Lumacode::ShaderInstance* GetErrorShaderInstance() override
    {
        const Shader* error = Shader::GetDefault();
        return error != nullptr ? error->GetShaderInstance() : nullptr;
    }
    // An excluded failure leads to a recheck, which may leave the shader its remaining subshaders;
    // any other failure demotes it outright.
    void QueueShaderCheck(const Shader* shader, bool excluded) override
    {
        if (excluded)
            Shader::AddToRecheckList(shader);
        else
            Shader::AddToDemoteList(shader);
    }
};
ShaderProgramFailures gShaderProgramFailures;

// Reads the graphics device and its capabilities, so both must be set up before the first shader
// is parsed.
Lumacode::ShaderBuildOptions DeviceBuildOptions()
{
    Lumacode::ShaderBuildOptions options;
    options.renderer = GetGfxDevice().GetRendererType();
    const GraphicsCaps& caps = GetGraphicsCaps();
    options.acceptedProgramNames.assign(caps.shaderPlatformKeywords,
                                        caps.shaderPlatformKeywords + caps.shaderPlatformKeywordCount);
    return options;
}

// Finds the shaders a build refers to by name: a baked shader only among its
// stored references, any other through the name map, collecting them.
class ReferencedShaders : public Lumacode::ShaderLookup
{
public:
    // Keeps a reference to the caller's list, which must outlive this object and receives the
    // shaders found.
    ReferencedShaders(std::vector<PPtr<Shader>>& references, bool referencesOnly)
        : m_References(references), m_ReferencesOnly(referencesOnly)
    {
    }

    Result FindShader(const std::string& name) override
    {
        // The lookup can load and parse another shader, which changes the process-wide name. Parse
        // reads that name after its build, so it is put back here.
        const std::string loading = Lumacode::GetShaderNameBeingLoaded();
        Shader* found = m_ReferencesOnly ? FindAmongReferences(name) : Shader::Find(name);
        Lumacode::SetShaderNameBeingLoaded(loading);
        if (found == nullptr)
            return {};
        found->EnsureParsed();
        if (!m_ReferencesOnly &&
            std::find(m_References.begin(), m_References.end(), PPtr<Shader>(found)) == m_References.end())
            m_References.push_back(found);
        // A shader whose build is under way has no instance yet, which ends reference cycles.
        return {true, found->IsSupported() ? found->GetShaderInstance() : nullptr};
    }

private:
    Shader* FindAmongReferences(const std::string& name)
    {
        // A stored reference matches under its old or its new name: a request for "Diffuse" also
        // accepts a shader named "Legacy Shaders/Diffuse".
        const std::string* renamed = ScriptMapper::GetRenamedShaderName(name);
        for (PPtr<Shader> reference : m_References)
        {
            Shader* shader = AsShader(PPtrToObject(reference.GetInstanceID()));
            if (shader == nullptr)
                continue;
            shader->EnsureParsed();
            if (name == shader->GetName() || (renamed != nullptr && *renamed == shader->GetName()))
                return shader;
        }
        return nullptr;
    }

    std::vector<PPtr<Shader>>& m_References;
    bool m_ReferencesOnly;
};
} // namespace

Object* FindBuiltinObject(int classID, const char* name)
{
    return gBuiltinObjectFinder(classID, name);
}

void InstallShaderProgramFailureHandler()
{
    Lumacode::SetProgramFailureHandler(&gShaderProgramFailures);
}

void SetBuiltinObjectFinder(BuiltinObjectFinder finder)
{
    gBuiltinObjectFinder = finder != nullptr ? finder : &FindNoBuiltinObject;
}

InstanceID FindBuiltinInstanceID(int classID, const char* name)
{
    return gBuiltinInstanceIDFinder(classID, name);
}

void SetBuiltinInstanceIDFinder(BuiltinInstanceIDFinder finder)
{
    gBuiltinInstanceIDFinder = finder != nullptr ? finder : &FindNoBuiltinInstanceID;
}

// Starts on the shared instance, which marks the shader as not built; it is null until GetDefault
// has found the error shader.
Shader::Shader(MemoryLabel label) : TextAsset(label), m_ShaderInstance(gSharedDefault) {}

Shader::~Shader() = default;

// The shared instance belongs to no single shader, not even the error shader, and is freed only in
// DeleteDefaultShader. The member ends up null in either case, so a caller that wants the fallback
// must assign it afterwards.
void Shader::ReleaseShaderInstance()
{
    if (m_ShaderInstance != gSharedDefault)
        delete m_ShaderInstance;
    m_ShaderInstance = nullptr;
}

// The pass pointer leads into a subshader of the instance, so it has to be dropped whenever the
// instance is released or replaced.
void Shader::ClearShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// The built-in shaders forget this one here, on the main thread: a shader
// deleted in a batch is destroyed on the deletion thread, which must not
// touch them.
void Shader::CleanupBeforeDelete()
{
    if (gErrorShader == this)
        gErrorShader = nullptr;
    if (gClearShader == this)
        gClearShader = nullptr;
    ReleaseShaderInstance();
    TextAsset::CleanupBeforeDelete();
}

void Shader::AwakeOnLoadingThread()
{
    // A shader that already has an instance of its own keeps it. Any other is marked for parsing,
    // so that a shader referring to it can have it built through EnsureParsed before its own
    // AwakeAfterLoad runs.
    if (m_ShaderInstance != gSharedDefault)
        return;
    m_ShaderInstance = nullptr;
    ClearShadowCasterPass();
    m_NeedsParsing = true;
}

void Shader::AwakeAfterLoad(int mode)
{
    TextAsset::AwakeAfterLoad(mode);
    ParseScript();
}

bool Shader::SetScript(std::string_view text)
{
    TextAsset::SetScript(text);
    ClearShadowCasterPass();
    ParseScript();
    // False when the text built nothing, because Parse has then put the shared instance in place.
    return IsSupported();
}

void Shader::EnsureParsed()
{
    if (!m_NeedsParsing)
        return;
    // This parse may happen in the middle of another shader's build, whose name must still be
    // current when that build ends.
    const std::string loading = Lumacode::GetShaderNameBeingLoaded();
    ParseScript();
    Lumacode::SetShaderNameBeingLoaded(loading);
}

void Shader::ParseScript()
{
    // PostLoad has to come second, since it searches the instance that Parse has just made.
    Parse(GetScript().data(), GetScript().size());
    PostLoad();
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the build, so that a reference leading back to this shader does not start a
    // second parse inside the first.
    m_NeedsParsing = false;
    ReleaseShaderInstance();
    // A baked shader can resolve names only among these references, so they are kept. Any other
    // shader gathers them afresh while it builds, and old entries would linger if the list were
    // not emptied.
    if (!m_ShaderIsBaked)
        m_Dependencies.clear();
    Lumacode::ShaderErrors errors;
    ReferencedShaders references(m_Dependencies, m_ShaderIsBaked);
    std::unique_ptr<Lumacode::ParserShader> parseTree;
    Lumacode::ShaderBuildOptions options = DeviceBuildOptions();
    options.persistent = IsPersistent();
    // release() hands ownership to the raw member, which ReleaseShaderInstance later deletes.
    m_ShaderInstance = Lumacode::ParseAndBuildShader(text, length, references, parseTree, errors, options).release();
    ClearShadowCasterPass();
    // The build leaves the name it read in the process-wide slot; it is copied because the next
    // parse overwrites that slot.
    const std::string& parsedName = Lumacode::GetShaderNameBeingLoaded();
    m_ParsedName.assign(parsedName.data(), parsedName.size());
    if (m_ShaderInstance == nullptr)
    {
        PrintConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        // Still null if the error shader has not been found yet, which is why users of the
        // instance check for null.
        m_ShaderInstance = gSharedDefault;
    }
}

void Shader::PostLoad()
{
    ClearShadowCasterPass();
    if (m_ShaderInstance == nullptr)
        return;
    m_ShaderInstance->PostLoad();
    // The first subshader in index order that has a shadow caster pass wins.
    // GetShadowCasterPassToUse falls back on this pass for subshaders without one of their own.
    for (int i = 0; i < m_ShaderInstance->GetSubShaderCount(); ++i)
    {
        const Lumacode::SubShader& subShader = m_ShaderInstance->GetSubShader(i);
        const int pass = subShader.FindShadowCasterPass();
        if (pass >= 0)
        {
            m_ShadowCasterPass = &subShader.GetPass(pass);
            m_ShadowCasterPassIndex = pass;
            return;
        }
    }
}

// Tells only whether the instance differs from the shared one. While a shared instance exists, a
// null instance counts as supported, so callers that go on to use it test for null too. The error
// shader holds the shared instance and counts as unsupported.
bool Shader::IsSupported() const
{
    return m_ShaderInstance != gSharedDefault;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ShaderInstance != nullptr ? m_ShaderInstance->GetActiveSubShader() : 0;
}

int Shader::GetRenderQueue() const
{
    return m_ShaderInstance != nullptr ? m_ShaderInstance->GetRenderQueue() : 2000;
}

int Shader::GetPassCount() const
{
    // A shader left without subshaders has no active one to ask, hence the check before indexing.
    if (m_ShaderInstance == nullptr || m_ShaderInstance->GetSubShaderCount() == 0)
        return 0;
    return m_ShaderInstance->GetSubShader(m_ShaderInstance->GetActiveSubShader()).GetPassCount();
}

Lumacode::PropertySheet* Shader::CreatePropertySheet(MemoryLabel label) const
{
    return m_ShaderInstance != nullptr ? m_ShaderInstance->CreatePropertySheet(label) : nullptr;
}

// Needs an instance and a valid subshader index. A subshader that casts no shadows gives an empty
// result; one with its own caster pass gives that; any other gives the pass PostLoad found, which
// may be null.
Shader::ShadowCasterPass Shader::GetShadowCasterPassToUse(int subShaderIndex) const
{
    const Lumacode::SubShader& subShader = m_ShaderInstance->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return {};
    const int own = subShader.GetShadowCasterPass();
    if (own >= 0)
        return {&subShader.GetPass(own), own};
    return {m_ShadowCasterPass, m_ShadowCasterPassIndex};
}

// The first match wins: if subshaders 1 and 3 both carry the value, the result is 1.
int Shader::GetSubShaderWithTagValue(int tagID, int valueID) const
{
    if (m_ShaderInstance == nullptr)
        return -1;
    for (int i = 0; i < m_ShaderInstance->GetSubShaderCount(); ++i)
    {
        const Lumacode::ParserTags& tags = m_ShaderInstance->GetSubShader(i).GetTags();
        const auto tag = tags.find(tagID);
        if (tag != tags.end() && tag->second == valueID)
            return i;
    }
    return -1;
}

bool Shader::GetDisableBatching(float lodFade) const
{
    if (m_ShaderInstance == nullptr)
        return false;
    switch (m_ShaderInstance->GetDisableBatching())
    {
    case Lumacode::ShaderInstance::kBatchingDisabled: return true;
    // Batching stops only while a fade is in progress, that is for any fade value other than
    // exactly 0.
    case Lumacode::ShaderInstance::kBatchingDisabledWhenLODFading: return lodFade != 0.0f;
    default: return false;
    }
}

Shader* Shader::Find(const std::string& name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

Shader* Shader::GetDefault()
{
    if (gErrorShader != nullptr)
        return gErrorShader;
    gErrorShader = LoadBuiltinShader("Internal-ErrorShader.shader");
    // The first error shader found also supplies the shared instance. Shaders that failed earlier
    // hold null and are not updated here.
    if (gErrorShader != nullptr && gSharedDefault == nullptr)
        gSharedDefault = gErrorShader->m_ShaderInstance;
    return gErrorShader;
}

Shader* Shader::GetClearShader()
{
    // A failed lookup leaves the pointer null, so the next call tries again.
    if (gClearShader == nullptr)
        gClearShader = LoadBuiltinShader("Internal-Clear.shader");
    return gClearShader;
}

void Shader::DeleteDefaultShader()
{
    if (gSharedDefault != nullptr)
    {
        // Every shader that fell back to it is left without a run-time shader,
        // which the rest of the engine tolerates, rather than with a freed one.
        std::vector<Object*> shaders;
        FindObjectsOfClass(kClassID, shaders, false);
        for (Object* object : shaders)
        {
            Shader& shader = static_cast<Shader&>(*object);
            if (shader.m_ShaderInstance == gSharedDefault)
            {
                shader.m_ShaderInstance = nullptr;
                shader.ClearShadowCasterPass();
            }
        }
        // Freed after the loop, which still compares against the pointer.
        delete gSharedDefault;
        gSharedDefault = nullptr;
    }
    Lumacode::ReleaseShaderNameBeingLoaded();
}

int Shader::GetGlobalMaximumLOD()
{
    const Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    return state != nullptr ? state->maximumLOD : Lumacode::GlobalShaderState::kUnlimitedLOD;
}

void Shader::AddToDemoteList(const Shader* shader)
{
    // A null shader is queued as ID 0, the same value FindNoBuiltinInstanceID returns for nothing
    // found.
    gDemoteList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::AddToRecheckList(const Shader* shader)
{
    gRecheckList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ClearPendingLists()
{
    // Their storage goes back at module shutdown, not at process exit.
    gRecheckList = dynamic_array<InstanceID>(kMemShader);
    gDemoteList = dynamic_array<InstanceID>(kMemShader);
}

void ProcessPendingShaderChecks()
{
    if (gRecheckList.empty() && gDemoteList.empty())
        return;
    // Rechecks come before demotions because they can add to the demote list; a shader that loses
    // its last subshader here is demoted in the same call.
    for (InstanceID id : gRecheckList)
    {
        Shader* shader = AsShader(FindLiveObject(id));
        if (shader == nullptr || !shader->IsSupported() || shader->GetShaderInstance() == nullptr)
            continue;
        // A shader with three subshaders of which one is unsupported carries on with two; only a
        // count of 0 leads to demotion.
        shader->GetShaderInstance()->RemoveUnsupportedSubShaders();
        if (shader->GetShaderInstance()->GetSubShaderCount() == 0)
            Shader::AddToDemoteList(shader);
    }
    gRecheckList.clear();
    // Taken out first: demoting runs no code that queues again, but the list
    // must not change under the loop either way.
    dynamic_array<InstanceID> demoted(std::move(gDemoteList));
    // A shader queued several times is demoted once: after the first time it holds the shared
    // instance and IsSupported returns false.
    for (InstanceID id : demoted)
        if (Shader* shader = AsShader(FindLiveObject(id)); shader != nullptr && shader->IsSupported())
            shader->Demote();
}

void Shader::Demote()
{
    // Must precede the assignment below, or the shader's own instance would be lost without being
    // freed.
    ReleaseShaderInstance();
    m_ShaderInstance = gSharedDefault;
    ClearShadowCasterPass();
}

// Works in two rounds: all instances are released before anything is parsed. A build that refers
// to another shader by name therefore can't pick up an instance from before the reload, but has
// that shader parsed on demand.
void Shader::ReloadAllShaders()
{
    std::vector<Object*> objects;
    FindObjectsOfClass(kClassID, objects, false);
    for (Object* object : objects)
    {
        Shader& shader = static_cast<Shader&>(*object);
        // Shaders on the shared instance own nothing to release. Apart from the error shader they
        // are still parsed in the second round and may gain an instance of their own.
        if (!shader.IsSupported())
            continue;
        shader.ReleaseShaderInstance();
        shader.ClearShadowCasterPass();
        shader.m_NeedsParsing = true;
    }
    // The error shader is left out because a parse would give it a new instance, different from
    // the shared one that other shaders hold.
    for (Object* object : objects)
        if (Shader& shader = static_cast<Shader&>(*object); &shader != gErrorShader)
            shader.ParseScript();
    // Materials prepare the render states of the new passes on their next draw.
    objects.clear();
    FindObjectsOfClass(Material::kClassID, objects, false);
    for (Object* object : objects)
        static_cast<Material*>(object)->MarkHashesDirty();
}
