/*
 * Holds a shader's subshaders at run time and decides which of them the device and the LOD limit
 * allow. ResolveFallback appends clones of another shader's subshaders, and ResolveDependencies
 * then removes what is unsupported and gathers the properties that pass states read. PostLoad
 * works on the finished list: it summarizes each subshader, then picks the active one, one per
 * render path family, and the queue and batching settings. Clones share their passes through
 * reference counts, so removing a pass from one subshader leaves the others intact. The position
 * in the list is the order of preference throughout.
 */
#include "Runtime/Shaders/Runtime/ShaderInstance.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderBuild.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Lumacode
{
namespace
{
struct QueueName
{
    const char* name;
    int value;
};
// The names are in upper case because ParseRenderQueue raises its input before comparing.
constexpr QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};
constexpr int kDefaultRenderQueue = 2000;

// Answers -1 for a missing tag, which callers use as "not set".
int FindTag(const ParserTags& tags, int name)
{
    const auto tag = tags.find(name);
    return tag == tags.end() ? -1 : tag->second;
}

// Reads a "QUEUE" tag value into the queue; an unknown name is reported and
// leaves the queue as it was.
void ReadQueueTag(int valueTag, int& queue)
{
    const std::string text = GetTagName(valueTag);
    if (!ParseRenderQueue(text, queue))
        ErrorString(("Undefined Queue: '" + text + "'").c_str());
}
} // namespace

// Accepts a queue name in either case, alone or followed by a signed offset: "Transparent" gives
// 3000, "Transparent+50" gives 3050 and "Geometry-1" gives 1999. On failure `value` is untouched,
// which ReadQueueTag relies on to keep the earlier queue.
bool ParseRenderQueue(const std::string& text, int& value)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const QueueName& row : kQueueNames)
    {
        const size_t length = std::char_traits<char>::length(row.name);
        // Only the start is compared, so that an offset may follow. Text shorter than the name
        // compares unequal.
        if (upper.compare(0, length, row.name) != 0)
            continue;
        if (upper.size() == length)
        {
            value = row.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // `end` stays at `rest` when no number was read; the name then does not count as a match
        // and the search goes on.
        if (end != rest)
        {
            value = row.value + int(offset);
            return true;
        }
    }
    return false;
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Appends every pass whose name matches exactly, case included. Each one is retained for the
// caller, who must release it or hand it to a subshader.
void SubShader::FindPassesByName(const std::string& name, std::vector<Pass*>& out) const
{
    for (Pass* pass : m_Passes)
    {
        if (pass->GetName() != name)
            continue;
        pass->Retain();
        out.push_back(pass);
    }
}

// The passes are shared, not copied, with one more reference for each. The render path mask, the
// forward-add flags and the own queue are not carried over; Summarize derives them from the passes
// and tags.
std::unique_ptr<SubShader> SubShader::Clone() const
{
    auto copy = std::make_unique<SubShader>();
    for (Pass* pass : m_Passes)
    {
        pass->Retain();
        copy->m_Passes.push_back(pass);
    }
    copy->m_Tags = m_Tags;
    copy->m_LOD = m_LOD;
    copy->m_CastsShadows = m_CastsShadows;
    copy->m_ShadowCasterPass = m_ShadowCasterPass;
    return copy;
}

// Later passes move down by one, so a loop that removes must stay at the same index, and a stored
// pass index may become stale.
void SubShader::RemovePass(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(index));
}

// Works in two sweeps: the first removes unsupported passes and notes their light mode families,
// the second removes the remaining passes of those families, since a render path with a pass
// missing would draw incompletely. False tells the caller to drop the subshader, which may by then
// have lost some passes.
bool SubShader::RemoveUnsupportedPasses()
{
    uint32_t removedFamilies = 0;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass& pass = *m_Passes[i];
        // The light mode has to be parsed before GetLightMode is used below, in both sweeps.
        pass.ParseLightModeTag();
        if (pass.IsSupported())
        {
            ++i;
            continue;
        }
        // Without its vertex-lit passes, or with an untagged pass missing, a
        // subshader has no render path left to fall back on.
        const int lightMode = FindTag(pass.GetTags(), kTagLightMode);
        if (lightMode == -1 || lightMode == kTagVertex || lightMode == kTagVertexLM || lightMode == kTagVertexLMRGBM)
            return false;
        // One bit per family: a failing pass of family 2 sets 0b100, and the second sweep then
        // removes every pass whose family bit is in the mask.
        removedFamilies |= 1u << GetLightModeFamily(pass.GetLightMode());
        RemovePass(i);
    }
    if (removedFamilies != 0)
    {
        for (size_t i = 0; i < m_Passes.size();)
        {
            if (removedFamilies & (1u << GetLightModeFamily(m_Passes[i]->GetLightMode())))
                RemovePass(i);
            else
                ++i;
        }
        // Removals shift the indices, so a recorded shadow caster is searched for again.
        if (m_ShadowCasterPass >= 0)
            m_ShadowCasterPass = FindShadowCasterPass();
    }
    // A subshader that had no passes to begin with also ends as unsupported.
    if (!m_Passes.empty())
        return true;
    PrintConsole("WARNING: Shader Unsupported: '%s' - All passes removed\n", GetShaderNameBeingLoaded().c_str());
    return false;
}

// Reads the tag rather than the parsed light mode, and answers the first match or -1.
int SubShader::FindShadowCasterPass() const
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        const int lightMode = FindTag(m_Passes[i]->GetTags(), kTagLightMode);
        if (lightMode == kTagShadowCaster)
            return int(i);
    }
    return -1;
}

void SubShader::Summarize()
{
    // Reset first, because the values below are only ever added to and a repeated call must not
    // keep old ones.
    m_RenderPathMask = 0;
    m_ForwardAdd = m_ForwardAddShadows = m_Lighting = false;
    bool sawAlways = false;
    for (const Pass* pass : m_Passes)
    {
        const int lightMode = pass->GetLightMode();
        // The range test depends on the order of the light mode constants; a mode placed between
        // the two ends would count as a render path too.
        if ((lightMode >= kLightModeVertex && lightMode <= kLightModePrePassFinal) || lightMode == kLightModeDeferred)
            m_RenderPathMask |= 1u << GetLightModeFamily(lightMode);
        // Families 0, 2 and 3 count as lit; family 1 alone does not.
        if (m_RenderPathMask & 0b1101)
            m_Lighting = true;
        sawAlways = sawAlways || lightMode == kLightModeAlways;
        if (lightMode == kLightModeForwardAdd)
        {
            m_ForwardAdd = true;
            // The mere presence of the tag is enough, whatever its value; otherwise one program
            // with shadow variants in any stage decides.
            bool shadows = pass->GetTags().count(kTagShadowSupport) != 0;
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
            {
                const Program* program = pass->GetState().GetProgram(stage);
                shadows = shadows || (program != nullptr && program->HasShadowVariants());
            }
            m_ForwardAddShadows = m_ForwardAddShadows || shadows;
        }
    }
    // A subshader with "always" passes but no render path pass is offered to families 0 and 2, so
    // that PostLoad can choose it. The lighting flag stays off, as it was settled in the loop.
    if (m_RenderPathMask == 0 && sawAlways)
        m_RenderPathMask = 0b101;
    m_ShadowCasterPass = FindShadowCasterPass();
    if (FindTag(m_Tags, kTagForceNoShadowCasting) == kTagTrue)
        m_CastsShadows = false;
    const int queue = FindTag(m_Tags, kTagQueue);
    // An unknown queue name leaves -1, so GetSubShaderQueue uses the shader's queue.
    m_OwnQueue = -1;
    if (queue != -1)
        ReadQueueTag(queue, m_OwnQueue);
}

ShaderInstance::~ShaderInstance()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
}

// Takes over the caller's reference without retaining it; the sheet held before is released.
void ShaderInstance::SetDefaultProperties(PropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
    m_DefaultProperties = sheet;
}

// Needs the final subshader list, since it stores indices into it; a later change to the list
// would make them point elsewhere.
void ShaderInstance::PostLoad()
{
    for (const auto& subShader : m_SubShaders)
    {
        subShader->Summarize();
        m_Lighting = m_Lighting || subShader->GetLighting();
    }
    const GlobalShaderState* global = GetGlobalShaderState();
    const int globalLOD = global != nullptr ? global->maximumLOD : GlobalShaderState::kUnlimitedLOD;
    // The shader's own limit replaces the global one, even when it is higher; -1 means it has
    // none. Without global state there is no limit.
    const int maximumLOD = m_MaximumLOD == -1 ? globalLOD : m_MaximumLOD;
    const auto usable = [&](const SubShader& s) { return s.GetPassCount() > 0 && s.GetLOD() <= maximumLOD; };

    std::fill(std::begin(m_PathSubShader), std::end(m_PathSubShader), -1);
    m_ActiveSubShader = -1;
    for (int i = 0; i < int(m_SubShaders.size()); ++i)
    {
        const SubShader& subShader = *m_SubShaders[size_t(i)];
        if (!usable(subShader))
            continue;
        if (m_ActiveSubShader == -1)
            m_ActiveSubShader = i;
        // A family keeps the first usable subshader that serves it, so different families may end
        // up with different subshaders.
        for (int family = 0; family < kRenderPathFamilyCount; ++family)
            if (m_PathSubShader[family] == -1 && (subShader.GetRenderPathMask() & (1u << family)))
                m_PathSubShader[family] = i;
    }
    // A render path served only by a later subshader than an earlier path's
    // is left to that earlier path.
    for (int family = 2; family < kRenderPathFamilyCount; ++family)
    {
        if (m_PathSubShader[family] == -1)
            continue;
        for (int earlier = 0; earlier < family; ++earlier)
            if (m_PathSubShader[earlier] != -1 && m_PathSubShader[earlier] < m_PathSubShader[family])
            {
                m_PathSubShader[family] = -1;
                break;
            }
    }
    // With nothing usable the first subshader still supplies the tags below, and the index is
    // valid for any list that is not empty.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // The defaults are set before the empty-list return, so a shader without subshaders has
    // defined values too.
    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_DisableBatching = kBatchingAllowed;
    if (m_SubShaders.empty())
        return;
    const ParserTags& tags = m_SubShaders[size_t(m_ActiveSubShader)]->GetTags();
    if (const int queue = FindTag(tags, kTagQueue); queue != -1)
        ReadQueueTag(queue, m_RenderQueue);
    m_IgnoreProjector = FindTag(tags, kTagIgnoreProjector) == kTagTrue;
    const int disableBatchingTag = GetTagID("DisableBatching");
    const int lodFadingTag = GetTagID("LodFading");
    const int batching = FindTag(tags, disableBatchingTag);
    if (batching == kTagTrue)
        m_DisableBatching = kBatchingDisabled;
    else if (batching == lodFadingTag)
        m_DisableBatching = kBatchingDisabledWhenLODFading;
}

void ShaderInstance::ResolveFallback(ShaderLookup& lookup)
{
    if (m_FallbackName.empty())
        return;
    const std::string loading = GetShaderNameBeingLoaded();
    const ShaderLookup::Result fallback = lookup.FindShader(m_FallbackName);
    // The lookup may have built the fallback and changed the global name, so it is restored before
    // any message or later step.
    SetShaderNameBeingLoaded(loading);
    if (!fallback.found)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", loading.c_str(), m_FallbackName.c_str());
        return;
    }
    // Found without an instance covers a fallback whose own build is still under way, which is how
    // a fallback cycle ends.
    if (fallback.instance == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", loading.c_str(), m_FallbackName.c_str());
        return;
    }
    // Appended after the shader's own subshaders, so they are chosen only where no earlier one
    // serves. Clones are needed because this shader removes unsupported passes from its own lists.
    for (int i = 0; i < fallback.instance->GetSubShaderCount(); ++i)
        AddSubShader(fallback.instance->GetSubShader(i).Clone());
}

void ShaderInstance::ResolveDependencies(ShaderLookup& lookup)
{
    const std::string loading = GetShaderNameBeingLoaded();
    for (const auto& [dependency, shaderName] : m_Dependencies)
    {
        // Only whether the shader was found matters here; a missing dependency is reported and
        // does not stop the build.
        const bool found = lookup.FindShader(shaderName).found;
        SetShaderNameBeingLoaded(loading);
        if (!found)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", loading.c_str(), dependency.c_str(),
                         shaderName.c_str());
    }
    // Done before the collection below, so that dropped passes add no properties to the shader's
    // list.
    RemoveUnsupportedSubShaders();
    for (const auto& subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
        {
            Pass& pass = subShader->GetPass(i);
            if (pass.GetKind() == Pass::kNormal && m_DefaultProperties != nullptr)
                pass.GetState().CollectStateProperties(*m_DefaultProperties, m_StateProperties);
        }
}

void ShaderInstance::RemoveUnsupportedSubShaders()
{
    // Going backwards keeps the indices still to be visited valid after an erase.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
        if (!m_SubShaders[i]->RemoveUnsupportedPasses())
            m_SubShaders.erase(m_SubShaders.begin() + std::ptrdiff_t(i));
}

// Either asks the active subshader alone or takes the first subshader in list order that has the
// tag; -1 when there is none.
int ShaderInstance::GetTag(int tagName, bool activeOnly) const
{
    if (activeOnly)
        return m_SubShaders.empty() ? -1 : FindTag(m_SubShaders[size_t(m_ActiveSubShader)]->GetTags(), tagName);
    for (const auto& subShader : m_SubShaders)
        if (const int value = FindTag(subShader->GetTags(), tagName); value != -1)
            return value;
    return -1;
}

// The index must be in range. A subshader without its own queue uses the shader's, which PostLoad
// took from the active subshader.
int ShaderInstance::GetSubShaderQueue(int index) const
{
    const int own = m_SubShaders[size_t(index)]->GetOwnQueue();
    return own == -1 ? m_RenderQueue : own;
}

// The caller owns the new sheet. It is built from the defaults when the shader has them and is
// empty otherwise.
PropertySheet* ShaderInstance::CreatePropertySheet(MemoryLabel label) const
{
    if (m_DefaultProperties == nullptr)
        return NewWithLabel<PropertySheet>(label, label);
    return NewWithLabel<PropertySheet>(label, label, *m_DefaultProperties);
}

// Makes the state blocks of all normal passes ahead of drawing. The hash must belong to the
// property values in `local`, because the blocks are looked up by it alone.
void ShaderInstance::PrepareStates(uint32_t propertyHash, const PropertySheet* local)
{
    for (const auto& subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i).GetKind() == Pass::kNormal)
                subShader->GetPass(i).GetState().GetOrCreateStateBlock(propertyHash, local);
}
} // namespace Lumacode
