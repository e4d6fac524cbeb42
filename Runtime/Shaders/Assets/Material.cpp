/*
 * Implements a material: a shader reference, the saved property values and keywords, and the
 * property sheet built from them for drawing. The saved values are the lasting data; the sheet and
 * the cached hashes are derived, can be dropped, and are rebuilt when a pass is set. A change of
 * shader therefore goes through BuildProperties, which makes the sheet, fills it and refreshes the
 * hashes. Without a shader of its own a material draws with the default one, and that too may be
 * absent, so the drawing and query paths handle a null shader.
 */
#include "Runtime/Shaders/Assets/Material.h"

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <new>
#include <vector>

using Lumacode::PropertySheet;

namespace
{
// Process-wide materials keep this; scripts and unloading leave them alone.
constexpr int kProcessWideHideFlags = 61;
// The geometry queue, for a material that has no shader at all.
constexpr int kGeometryQueue = 2000;

// Both are created on first request and are only remembered here; ForgetDefaultMaterials clears
// the pointers.
Material* gDefaultMaterial = nullptr;
Material* gStandardMaterial = nullptr;

// Made as the factory's objects are: an instance ID, a reset, an awake.
Material* NewMaterial(int hideFlags)
{
    auto* material = new (AllocateObjectStorage(sizeof(Material), kMemBaseObject)) Material(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    material->SetHideFlags(hideFlags);
    return material;
}

// Feeds the raw bytes of the value, so T has to be a plain type without padding, or equal values
// could give different sums.
template<class T>
uint32_t AddToCRC(uint32_t crc, const T& value)
{
    return CRC32Update(crc, &value, sizeof(value));
}
} // namespace

Material::Material(MemoryLabel label) : NamedObject(label) {}

Material::~Material()
{
    ReleaseProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_SavedProperties.Clear();
    // A reference that no longer resolves is replaced by an empty one. If there is no default
    // shader either, Reset stops without a sheet, and EnsureProperties or the first pass set tries
    // again.
    if (static_cast<Shader*>(m_Shader) == nullptr)
    {
        m_Shader = PPtr<Shader>();
        if (Shader::GetDefault() == nullptr)
            return;
    }
    m_ShaderKeywordSet = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
    BuildProperties();
}

void Material::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    // The keyword set is derived from the string, so it is parsed again after a load may have
    // replaced the string.
    m_ShaderKeywordSet = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
    BuildProperties();
}

size_t Material::GetMemorySize() const
{
    return NamedObject::GetMemorySize() + (m_Properties != nullptr ? m_Properties->GetMemorySize() : 0);
}

Material* Material::CreateMaterial(Shader& shader, int hideFlags)
{
    Material* material = NewMaterial(hideFlags);
    material->SetName(shader.GetName());
    material->m_Shader = &shader;
    // NewMaterial has already built a sheet, but for the default shader; this one replaces it.
    // Assigning m_Shader directly rather than through SetShader leaves the custom queue at -1, so
    // the queue keeps following the shader.
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags)
{
    Material* material = NewMaterial(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.CopyMissingPropertiesFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->m_ShaderKeywords = source.m_ShaderKeywords;
    material->m_ShaderKeywordSet = source.m_ShaderKeywordSet;
    material->m_CustomRenderQueue = source.m_CustomRenderQueue;
    material->m_TagMap = source.m_TagMap;
    material->m_LightmapFlags = source.m_LightmapFlags;
    return material;
}

Material* Material::GetDefaultMaterial()
{
    // It is given no shader of its own, so GetShader resolves it to the current default shader at
    // each use.
    if (gDefaultMaterial == nullptr)
        gDefaultMaterial = NewMaterial(kProcessWideHideFlags);
    return gDefaultMaterial;
}

Material* Material::GetStandardMaterial()
{
    // The first result is kept, fallback included: if "Standard" was not found then, a later call
    // does not search again.
    if (gStandardMaterial != nullptr)
        return gStandardMaterial;
    Shader* shader = Shader::Find("Standard");
    if (shader == nullptr)
        shader = Shader::GetDefault();
    // Without even the error shader the material draws with whatever
    // becomes the error shader later.
    gStandardMaterial =
        shader != nullptr ? CreateMaterial(*shader, kProcessWideHideFlags) : NewMaterial(kProcessWideHideFlags);
    return gStandardMaterial;
}

// Drops the pointers without deleting anything; the next getter call creates a new material.
// Needed once the objects themselves are gone, or the getters would return dangling pointers.
void Material::ForgetDefaultMaterials()
{
    gDefaultMaterial = nullptr;
    gStandardMaterial = nullptr;
}

// Passes on instance IDs without resolving the references, so marking does not load a shader or
// texture; UnloadUnusedAssets reports an error if the object count changes during marking.
void Material::MarkDependencies(Object& object, GenericSlowGarbageCollector& collector)
{
    const Material& material = static_cast<const Material&>(object);
    collector.MarkInstanceID(material.m_Shader.GetInstanceID());
    for (const auto& [name, slot] : material.m_SavedProperties.GetTexEnvsMap())
        collector.MarkInstanceID(slot.m_Texture.GetInstanceID());
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    if (shader == nullptr)
        return;
    BuildProperties();
    const Lumacode::ShaderInstance* instance = shader->GetShaderInstance();
    // Replaces any custom queue set earlier with the new shader's own; -1 makes
    // GetActualRenderQueue ask the shader.
    m_CustomRenderQueue = instance != nullptr ? instance->GetRenderQueue() : -1;
}

// The fallback is not stored in m_Shader, so the field still tells whether the material has a
// shader of its own. The result is null when there is no default shader either.
Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetDefault();
}

void Material::BuildProperties()
{
    // The old sheet goes first in every case, so when no shader instance is found the material is
    // left without a sheet instead of with one laid out for another shader.
    ReleaseProperties();
    Shader* shader = GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    if (instance == nullptr)
        return;
    m_Properties = instance->CreatePropertySheet(GetMemoryLabel());
    m_Properties->SetOwner(this);
    // Defaults are added before the values are assigned, so a property the material never saved
    // reaches the sheet with the shader's default.
    if (instance->GetDefaultProperties() != nullptr)
        m_SavedProperties.AddNewShaderProperties(*instance->GetDefaultProperties());
    m_SavedProperties.AssignDefinedPropertiesTo(*m_Properties);
    // Comes last because the hashes are computed from the filled sheet.
    UpdateCachedHashes();
}

// The saved values stay, so each material can rebuild its sheet at the next EnsureProperties or
// SetPassWithShader.
void Material::ReleaseAllProperties()
{
    std::vector<Object*> materials;
    FindObjectsOfClass(kClassID, materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->ReleaseProperties();
}

void Material::ReleaseProperties()
{
    if (m_Properties == nullptr)
        return;
    // Another holder may keep the sheet alive; it no longer speaks for us.
    m_Properties->SetOwner(nullptr);
    m_Properties->Release(GetMemoryLabel());
    m_Properties = nullptr;
}

// The result can still be null, when there is no shader instance to build a sheet from.
PropertySheet* Material::EnsureProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
    return m_Properties;
}

void Material::UpdateCachedHashes()
{
    m_ShadowCasterHash = 0;
    m_StateKeyHash = 0;
    // Cleared even if the function returns early, so a material without a shader does not retry at
    // each draw. Both hashes are then 0.
    m_HashesDirty = false;
    // Reads the material's own shader, not the fallback of GetShader, so a material drawn with the
    // default shader keeps zero hashes.
    Shader* shader = m_Shader;
    Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    if (instance == nullptr || m_Properties == nullptr)
        return;
    if (Lumacode::Pass* caster = shader->GetShadowCasterPass())
        m_ShadowCasterHash = caster->ComputeStateHash(m_ShaderKeywordSet, m_Properties);
    m_StateKeyHash = Lumacode::HashFloatProperties(instance->GetStateProperties(), m_Properties);
    // Registers the states under the same key that SetPassWithShader later hands to ApplyPass.
    instance->PrepareStates(m_StateKeyHash, m_Properties);
}

const VertexChannelBindings* Material::SetPass(int passIndex, Lumacode::GlobalShaderState& state, int subShaderIndex)
{
    Shader* shader = GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    // Only possible when not even the error shader could be loaded: nothing is drawn.
    if (instance == nullptr)
        return nullptr;
    // Both indices must be valid for the shader GetShader returned, which may be the default one
    // with fewer passes than the caller expects.
    Lumacode::Pass& pass = instance->GetSubShader(subShaderIndex).GetPass(passIndex);
    return SetPassWithShader(pass, state, *shader, passIndex);
}

const VertexChannelBindings* Material::SetPassWithShader(Lumacode::Pass& pass, Lumacode::GlobalShaderState& state,
                                                         Shader& shader, int)
{
    // The caller's keywords come back unchanged however the call ends.
    struct KeywordRestore
    {
        ShaderKeywordSet& keywords;
        const ShaderKeywordSet saved;
        ~KeywordRestore() { keywords = saved; }
    } restore{state.keywords, state.keywords};
    // Keywords are only added: global bits 0101 and material bits 0011 give 0111, so a material
    // cannot switch off a global keyword.
    state.keywords.words[0] |= m_ShaderKeywordSet.words[0];
    state.keywords.words[1] |= m_ShaderKeywordSet.words[1];
    // The sheet may have been dropped by ReleaseAllProperties since the last draw. A successful
    // build also clears the dirty flag, so the hashes are not computed twice.
    if (m_Properties == nullptr)
        BuildProperties();
    if (m_HashesDirty)
        UpdateCachedHashes();
    GetGfxDevice().AddSetPassCall();
    return pass.ApplyPass(m_StateKeyHash, m_Properties, state.keywords, &shader);
}

int Material::GetPassCount() const
{
    const Shader* shader = GetShader();
    return shader != nullptr ? shader->GetPassCount() : 0;
}

int Material::GetActualRenderQueue() const
{
    // Zero counts as a set queue; only negative values defer. With -1 and a shader queue of 3000
    // the result is 3000, and with no shader at all it is 2000.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const Shader* shader = GetShader();
    return shader != nullptr ? shader->GetRenderQueue() : kGeometryQueue;
}

int Material::GetTag(int tagID) const
{
    // Only the material's own tags are searched; -1 means the tag is not set here, and the shader
    // is not asked.
    const auto found = m_TagMap.find(tagID);
    return found != m_TagMap.end() ? found->second : -1;
}

// The string is what Reset and AwakeAfterLoad parse again, while the set is what drawing combines
// with the global keywords, so the two must change together.
void Material::SetShaderKeywords(const std::string& keywords)
{
    m_ShaderKeywords = keywords;
    m_ShaderKeywordSet = ShaderKeywordSet::FromString(keywords.c_str());
}

// Covers the shader, keywords and saved properties; render queue, tags and lightmap flags do not
// enter. Instance IDs are part of the sum, so compare results only within one session.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Begin();
    crc = AddToCRC(crc, m_Shader.GetInstanceID());
    crc = AddToCRC(crc, m_ShaderKeywordSet.words[0]);
    crc = AddToCRC(crc, m_ShaderKeywordSet.words[1]);
    for (const auto& [name, slot] : m_SavedProperties.GetTexEnvsMap())
    {
        // The name goes in ahead of its values, so the same value under a different property gives
        // a different sum.
        crc = AddToCRC(crc, name.index);
        crc = AddToCRC(crc, slot.m_Scale);
        crc = AddToCRC(crc, slot.m_Offset);
        crc = AddToCRC(crc, slot.m_Texture.GetInstanceID());
    }
    for (const auto& [name, value] : m_SavedProperties.GetFloatsMap())
    {
        crc = AddToCRC(crc, name.index);
        crc = AddToCRC(crc, value);
    }
    for (const auto& [name, color] : m_SavedProperties.GetColorsMap())
    {
        crc = AddToCRC(crc, name.index);
        crc = AddToCRC(crc, color);
    }
    return CRC32Finish(crc);
}
