/*
 * Reduces the inputs of GI to 128-bit hashes, so that a changed environment, skybox, material or
 * light shows as a changed hash. The hashes are built with HashChain, and larger ones take in
 * smaller ones: the environment hash can start from the skybox hash, which starts from the
 * material hash. The zero hash stands for no ambient light or no material. Two helpers beside the
 * hashes select the lights that take part and fill the kit's falloff table.
 */
#include "Runtime/GIRuntime/GIInputHashes.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// A running pair of hash words, each step seeded with the last.
class HashChain
{
public:
    HashChain() = default;
    explicit HashChain(const Hash128& seeds) { std::memcpy(m_Words, seeds.bytes, sizeof(m_Words)); }

    HashChain& Add(const void* bytes, size_t length)
    {
        // The two words are both seed and result, so the order of the Add calls is part of the
        // hash: reordering them changes every hash built that way.
        SpookyHash128(bytes, length, &m_Words[0], &m_Words[1]);
        return *this;
    }
    template<class Value>
    HashChain& Add(const Value& value)
    {
        // Hashes the raw bytes of the value, so only types without padding or pointers belong
        // here. An array is taken whole: three int32_t are 12 bytes.
        return Add(&value, sizeof(value));
    }
    HashChain& AddText(std::string_view text) { return Add(text.data(), text.size()); }

    Hash128 Result() const
    {
        Hash128 hash;
        std::memcpy(hash.bytes, m_Words, sizeof(m_Words));
        return hash;
    }

private:
    uint64_t m_Words[2] = {0, 0};
};

int32_t LinearColorSpaceFlag()
{
    return IsLinearColorSpaceActive() ? 1 : 0;
}

// First 64-bit word, then the second, unsigned.
bool HashLess(const Hash128& left, const Hash128& right)
{
    uint64_t a[2], b[2];
    std::memcpy(a, left.bytes, sizeof(a));
    std::memcpy(b, right.bytes, sizeof(b));
    return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
}

Vector3f SunDirection(const Light* sun)
{
    // The same direction as a sun without rotation, whose forward axis (0, 0, 1) is negated below.
    if (sun == nullptr)
        return {0.0f, 0.0f, -1.0f};
    Vector3f forward = Matrix4x4f().SetTR(Vector3f(), sun->rotation).GetAxisZ();
    return {-forward.x, -forward.y, -forward.z};
}

} // namespace

int32_t QuantizeGIValue(float value)
{
    // Keeps thousandths, so that tiny float differences don't change a hash: 0.1234 gives 123.9
    // and so 123, as does 0.1231. The product must fit into 32 bits, which limits the value to
    // about two million either way.
    return int32_t(value * 1000.0f + 0.5f);
}

ColorRGBAf ScaleAmbientColor(const ColorRGBAf& color, float ambientIntensity)
{
    return {color.r * ambientIntensity, color.g * ambientIntensity, color.b * ambientIntensity,
            color.a * ambientIntensity};
}

GIEnvironment GetGIEnvironment(const RenderSettings& settings, const Light* sun)
{
    // Filled by position, so the order must match the fields of GIEnvironment. The skybox and sun
    // are passed on as pointers and must outlive the result.
    return {settings.GetAmbientMode(),
            settings.GetAmbientIntensity(),
            settings.GetAmbientSkyColor(),
            settings.GetAmbientEquatorColor(),
            settings.GetAmbientGroundColor(),
            settings.GetSkyboxMaterial(),
            sun};
}

Hash128 CalculateEnvironmentHash(const GIEnvironment& environment)
{
    float intensity = environment.ambientIntensity;
    if (intensity <= 0.0f)
        return {};
    // The intensity is added separately because the skybox hash doesn't contain it. Skybox mode
    // without a material falls through to the plain sky colour below.
    if (environment.ambientMode == RenderSettings::kAmbientSkybox && environment.skybox != nullptr)
        return HashChain(CalculateSkyboxHash(*environment.skybox, environment.sun)).Add(intensity).Result();
    // Colours are hashed after scaling, so only the product counts: 0.25 at intensity 2 hashes
    // like 0.5 at intensity 1.
    ColorRGBAf sky = ScaleAmbientColor(environment.sky, intensity);
    if (environment.ambientMode == RenderSettings::kAmbientTrilight)
    {
        return HashChain()
            .Add(sky)
            .Add(ScaleAmbientColor(environment.equator, intensity))
            .Add(ScaleAmbientColor(environment.ground, intensity))
            .Add(LinearColorSpaceFlag())
            .Result();
    }
    // A black sky gives no light, so it shares the zero hash with zero intensity; alpha plays no
    // part in this test.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return {};
    return HashChain().Add(sky).Result();
}

Hash128 CalculateSkyboxHash(const Material& skybox, const Light* sun)
{
    Vector3f direction = SunDirection(sun);
    int32_t quantized[3] = {QuantizeGIValue(direction.x), QuantizeGIValue(direction.y), QuantizeGIValue(direction.z)};
    Hash128 sunHash = HashChain().Add(quantized).Result();
    return HashChain(CalculateMaterialHash(&skybox)).Add(sunHash.bytes).Add(LinearColorSpaceFlag()).Result();
}

Hash128 CalculateMaterialHash(const Material* material)
{
    if (material == nullptr)
        return {};
    const OrvexPropertySheet& properties = material->GetSavedProperties();
    // Each property becomes a hash of its own and the list is sorted before it is hashed, so the
    // order in which the maps are walked has no influence. Of a texture property the name, scale
    // and offset count.
    std::vector<Hash128> entries;
    for (const auto& [name, texEnv] : properties.GetTexEnvsMap())
        entries.push_back(HashChain().AddText(name.GetName()).Add(texEnv.m_Scale).Add(texEnv.m_Offset).Result());
    for (const auto& [name, value] : properties.GetFloatsMap())
        entries.push_back(HashChain().AddText(name.GetName()).Add(value).Result());
    for (const auto& [name, color] : properties.GetColorsMap())
        entries.push_back(HashChain().AddText(name.GetName()).Add(color).Result());
    std::sort(entries.begin(), entries.end(), HashLess);
    return HashChain()
        .Add(entries.data(), entries.size() * sizeof(Hash128))
        .Add(material->GetLightmapFlags())
        .AddText(material->GetShaderKeywords())
        .Result();
}

Hash128 CalculateLightHash(const Light& light)
{
    Matrix4x4f matrix = light.GetWorldToLocal();
    if (light.type == kLightDirectional)
    {
        // The position of a directional light doesn't affect its lighting, so the translation is
        // cleared and moving such a light keeps its hash; turning it does not.
        for (int row = 0; row < 3; ++row)
            matrix.Get(row, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    int32_t quantized[16];
    // Only the matrix is quantized; range, angle, colour and intensities go in as exact floats, so
    // their smallest change counts.
    for (int i = 0; i < 16; ++i)
        quantized[i] = QuantizeGIValue(matrix.m_Data[i]);
    Hash128 matrixHash = HashChain().Add(quantized).Result();
    int32_t shadows = light.shadowType;
    return HashChain()
        .Add(int32_t(light.type))
        .Add(matrixHash.bytes)
        .Add(light.range)
        .Add(light.spotAngle)
        .Add(light.color)
        .Add(light.intensity)
        .Add(light.bounceIntensity)
        .Add(shadows)
        .Result();
}

// Stand-in: the light record is never read from a file yet, so every listed
// light counts as made at run time.
int CollectGILights(const dynamic_array<Light*>& lights, uint32_t lightmappingMask, bool collectAll,
                    dynamic_array<Light*>& collected)
{
    int appended = 0;
    for (Light* light : lights)
    {
        // A disabled light, or one on an inactive game object, is left out
        // even when all are collected.
        if (!light->activeAndEnabled)
            continue;
        uint32_t bakeMode = uint32_t(GetLightBakeMode(*light));
        // Every bit of the light's mode must be in the mask: mode 4 passes mask 6, mode 1 does
        // not. The list is appended to, never cleared, and the result counts only what this call
        // added.
        if (collectAll || (bakeMode & lightmappingMask) == bakeMode)
        {
            collected.push_back(light);
            ++appended;
        }
    }
    return appended;
}

void FillLightFalloffTable(GIKit::LightFalloffTable& table)
{
    table.entries[0] = 0.0f;
    table.entries[1] = 0.0f;
    for (int i = 2; i < GIKit::kLightFalloffTableSize - 1; ++i)
    {
        const float distance = GIKit::kLightFalloffSampleDistances[i];
        // The attenuation lookup goes by squared distance: a sample at 0.5 reads the value at
        // 0.25.
        table.entries[i] = GetAttenuationTextureValue(distance * distance);
    }
}
