#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Shaders/OrvexPropertySheet.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <string>

class GenericSlowGarbageCollector;
class Shader;
class Texture;
struct VertexChannelBindings;

namespace Lumacode
{
class Pass;
class ShaderInstance;
struct GlobalShaderState;
} // namespace Lumacode

// A shader with the values of its properties: the authored values in a saved
// sheet, the enabled keywords, an optional render queue and override tags,
// and the run-time sheet that its passes read while drawing. Without a shader
// of its own it draws with the error shader.
class Material : public NamedObject, private Lumacode::PropertySheetOwner
{
public:
    DECLARE_CLASS_CONSTANTS(Material)

    explicit Material(MemoryLabel label);
    ~Material() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    size_t GetMemorySize() const override;

    static Material* CreateMaterial(Shader& shader, int hideFlags);
    static Material* CreateMaterial(const Material& source, int hideFlags);
    // Process-wide materials: one without a shader, one on "Standard".
    static Material* GetDefaultMaterial();
    static Material* GetStandardMaterial();
    // Forgets both, as the class's clean-up does.
    static void ForgetDefaultMaterials();

    // With a shader the run-time sheet is rebuilt and the queue becomes the
    // shader's; without one only the reference is cleared.
    void SetShader(Shader* shader);
    // The material's shader, else the error shader.
    Shader* GetShader() const;
    void BuildProperties();
    void ReleaseProperties();
    // Every loaded material's, as the player's shutdown does before it destroys objects.
    static void ReleaseAllProperties();
    // Null when no run-time shader could give one.
    const Lumacode::PropertySheet* GetProperties() const { return m_Properties; }

    // Sets up a pass of the shader's subshader for drawing with the state's
    // keywords (the material's added while the call lasts) and global values.
    const VertexChannelBindings* SetPass(int passIndex, Lumacode::GlobalShaderState& state, int subShaderIndex);
    const VertexChannelBindings* SetPassWithShader(Lumacode::Pass& pass, Lumacode::GlobalShaderState& state,
                                                   Shader& shader, int passIndex);
    int GetPassCount() const;
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    // The value ID of the tag, or -1.
    int GetTag(int tagID) const;
    void SetTag(int tagID, int valueID) { m_TagMap[tagID] = valueID; }

    void UpdateCachedHashes();
    uint32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    uint32_t GetStateKeyHash() const { return m_StateKeyHash; }
    bool AreHashesDirty() const { return m_HashesDirty; }
    void MarkHashesDirty() { m_HashesDirty = true; }
    // CRC-32 of the shader, keywords and saved values: equal for equal materials.
    uint32_t ComputeCRC() const;

    // Keywords as text separated by spaces; the set follows the text.
    const std::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    void SetShaderKeywords(const std::string& keywords);
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_ShaderKeywordSet; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    OrvexPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const OrvexPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // Single property values. Setters keep the authored value in the saved
    // sheet (entries it already has) and the run-time form, in linear space
    // for gamma properties when the project renders in it, in the run-time
    // sheet; getters read the run-time sheet back, textures the saved one.
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    float GetFloat(FastPropertyName name);
    ColorRGBAf GetColor(FastPropertyName name);
    Texture* GetTexture(FastPropertyName name);
    bool HasProperty(FastPropertyName name);
    // Re-arms the hashes when the name feeds the render state or the shadow caster.
    void NotePropertyChange(FastPropertyName name);

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The material's part of the unused-object traversal: marks its shader
    // and the textures of its saved properties.
    static void MarkDependencies(Object& material, GenericSlowGarbageCollector& collector);

private:
    void MarkPropertiesChanged() override { m_HashesDirty = true; }
    // The run-time sheet, built when missing; null when none can be.
    Lumacode::PropertySheet* EnsureProperties();

    PPtr<Shader> m_Shader;
    Lumacode::PropertySheet* m_Properties = nullptr;
    int m_CustomRenderQueue = -1;
    OrvexPropertySheet m_SavedProperties;
    std::string m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateKeyHash = 0;
    uint32_t m_LightmapFlags = 5;
    bool m_HashesDirty = false;
    std::map<int, int> m_TagMap;
};
