#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class Material;
class Shader;
class ShaderVariantCollection;

// A shader that a render path draws its full-screen passes with. The mode is
// kept for the tools that build the data; the run time looks at the shader alone.
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// The rendering settings of the main data file: the deferred paths' shaders
// and the shaders and variant collections every build keeps.
class GraphicsSettings : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(GraphicsSettings)

    explicit GraphicsSettings(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void ApplyContextDefaults() override;

    const BuiltinShaderSettings& GetDeferred() const { return m_Deferred; }
    const BuiltinShaderSettings& GetDeferredReflections() const { return m_DeferredReflections; }
    const BuiltinShaderSettings& GetLegacyDeferred() const { return m_LegacyDeferred; }
    void SetDeferred(const BuiltinShaderSettings& setting) { m_Deferred = setting; }
    void SetDeferredReflections(const BuiltinShaderSettings& setting) { m_DeferredReflections = setting; }
    void SetLegacyDeferred(const BuiltinShaderSettings& setting) { m_LegacyDeferred = setting; }
    const dynamic_array<PPtr<ShaderVariantCollection>>& GetPreloadedShaders() const { return m_PreloadedShaders; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Warms each preloaded collection up once, in list order, loading it from
    // its file when it is not live; a reference that resolves to no
    // collection is skipped. Graphics start-up calls it.
    void WarmPreloadedCollections();

    // The shader a deferred path draws its full-screen passes with, keeping
    // the caller's cached material pointed at it. Null without a shader or
    // when its active subshader has fewer passes than the path needs; the
    // cached material is then left as it was.
    static Shader* EnsurePathMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& cachedMaterial,
                                      int minimumPassCount);

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
};

// Null when the main data holds none.
inline GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromContext(ManagerContext::kGraphicsSettings));
}
