#pragma once

#include "Runtime/Shaders/Runtime/PassState.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One pass of a subshader: a normal pass (render state and programs), an
// unresolved "UsePass" reference, or a GrabPass. Passes are shared between
// subshaders by reference count.
namespace Lumacode
{
class PropertySheet;

enum LightMode
{
    kLightModeAlways,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeCount,
};

// Render-path families 0 vertex, 1 vertex lightmapped, 2 forward, 3 light
// pre-pass, 4 deferred; 5 for the light modes of no render path.
constexpr int kFamilyVertex = 0;
constexpr int kFamilyVertexLightmapped = 1;
constexpr int kFamilyForward = 2;
constexpr int kFamilyLightPrePass = 3;
constexpr int kFamilyDeferred = 4;
constexpr int kRenderPathFamilyCount = 5;
constexpr int kFamilyNoRenderPath = 5;
int GetLightModeFamily(int lightMode);

class Pass
{
public:
    enum Kind
    {
        kNormal = 0,
        kUse = 1,
        kGrab = 2,
    };

    explicit Pass(Kind kind) : m_Kind(kind) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // Passes live under the label Shader.
    static void* operator new(size_t size);
    static void operator delete(void* storage);

    void Retain() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Light mode and the soft-vegetation requirement from the tags.
    void ParseLightModeTag();
    bool IsSupported() const;
    // Binds a normal pass for the keywords (the caller's merged with the
    // global ones); answers the vertex variant's channel bindings. A GrabPass
    // copies the rendering camera's target into a temporary texture and
    // publishes it to all shaders under its name ("_GrabTexture" unnamed).
    // `shader` is the asset that owns the pass, queued for a check when the
    // pass's programs fail.
    const VertexChannelBindings* ApplyPass(uint32_t propertyHash, const PropertySheet* local,
                                           const ShaderKeywordSet& keywords, const ::Shader* shader = nullptr);
    // A hash of everything the programs chosen for the keywords would read.
    uint32_t ComputeStateHash(const ShaderKeywordSet& keywords, const PropertySheet* local);

    Kind GetKind() const { return m_Kind; }
    PassState& GetState() { return m_State; }
    const PassState& GetState() const { return m_State; }
    int GetLightMode() const { return m_LightMode; }
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    const std::string& GetName() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    ParserTags& GetTags() { return m_Tags; }
    const ParserTags& GetTags() const { return m_Tags; }
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int32_t name) { m_GrabTextureName = name; }
    GpuProgramUsedNames& GetCreationRecord() { return m_CreationRecord; }

private:
    void ApplyGrab();
    ~Pass() = default;

    PassState m_State;
    int m_LightMode = kLightModeAlways;
    std::string m_Name;
    Kind m_Kind;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    ParserTags m_Tags;
    int32_t m_GrabTextureName = -1;
    GpuProgramUsedNames m_CreationRecord;
};
} // namespace Lumacode
