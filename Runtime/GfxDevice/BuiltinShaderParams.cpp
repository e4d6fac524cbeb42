#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

namespace
{
struct BuiltinParamEntry
{
    const char* name;
    int index;
};

constexpr const char* kPerDrawMatrixNames[] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};
static_assert(std::size(kPerDrawMatrixNames) == kBuiltinPerDrawMatrixCount);

constexpr const char* kMatrixNames[] = {
    "orvex_MatrixV",
    "glstate_matrix_projection",
    "orvex_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "orvex_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "orvex_CameraProjection",
    "orvex_CameraInvProjection",
};

constexpr BuiltinParamEntry kMatrixAliases[] = {
    {"orvex_World2Shadow", 5},  {"orvex_World2Shadow0", 5}, {"orvex_World2Shadow1", 6},
    {"orvex_World2Shadow2", 7}, {"orvex_World2Shadow3", 8},
};
static_assert(std::size(kMatrixNames) == kBuiltinMatrixCount);
static_assert(std::size(kMatrixAliases) == kBuiltinMatrixAliasCount);

constexpr const char* kVectorNames[] = {
    "orvex_LightColor0",
    "orvex_LightColor1",
    "orvex_LightColor2",
    "orvex_LightColor3",
    "orvex_LightColor4",
    "orvex_LightColor5",
    "orvex_LightColor6",
    "orvex_LightColor7",
    "orvex_LightPosition0",
    "orvex_LightPosition1",
    "orvex_LightPosition2",
    "orvex_LightPosition3",
    "orvex_LightPosition4",
    "orvex_LightPosition5",
    "orvex_LightPosition6",
    "orvex_LightPosition7",
    "orvex_SpotDirection0",
    "orvex_SpotDirection1",
    "orvex_SpotDirection2",
    "orvex_SpotDirection3",
    "orvex_SpotDirection4",
    "orvex_SpotDirection5",
    "orvex_SpotDirection6",
    "orvex_SpotDirection7",
    "orvex_LightAtten0",
    "orvex_LightAtten1",
    "orvex_LightAtten2",
    "orvex_LightAtten3",
    "orvex_LightAtten4",
    "orvex_LightAtten5",
    "orvex_LightAtten6",
    "orvex_LightAtten7",
    "orvex_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "orvex_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "orvex_OrthoParams",
    "_LightPositionRange",
    "orvex_Ambient",
    "orvex_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "orvex_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "orvex_ShadowSplitSpheres0",
    "orvex_ShadowSplitSpheres1",
    "orvex_ShadowSplitSpheres2",
    "orvex_ShadowSplitSpheres3",
    "orvex_ShadowSplitSqRadii",
    "orvex_ShadowCascadeScales",
    "orvex_ShadowFadeCenterAndType",
    "orvex_LODFade",
    "orvex_LightmapST",
    "orvex_DynamicLightmapST",
    "orvex_SHAr",
    "orvex_SHAg",
    "orvex_SHAb",
    "orvex_SHBr",
    "orvex_SHBg",
    "orvex_SHBb",
    "orvex_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "orvex_DeltaTime",
    "orvex_4LightPosX0",
    "orvex_4LightPosY0",
    "orvex_4LightPosZ0",
    "orvex_4LightAtten0",
    "orvex_FogStart",
    "orvex_FogEnd",
    "orvex_FogDensity",
    "orvex_FogColor",
    "orvex_FogParams",
    "orvex_ColorSpaceGrey",
    "orvex_ColorSpaceDouble",
    "orvex_ColorSpaceLuminance",
    "orvex_LightGammaCorrectionConsts",
    "orvex_NPOTScale",
    "orvex_CameraWorldClipPlanes0",
    "orvex_CameraWorldClipPlanes1",
    "orvex_CameraWorldClipPlanes2",
    "orvex_CameraWorldClipPlanes3",
    "orvex_CameraWorldClipPlanes4",
    "orvex_CameraWorldClipPlanes5",
    "orvex_AmbientSky",
    "orvex_AmbientEquator",
    "orvex_AmbientGround",
    "orvex_ColorSpaceDielectricSpec",
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    "orvex_SpecCube0_HDR",
    "orvex_SpecCube0_BoxMax",
    "orvex_SpecCube0_BoxMin",
    "orvex_SpecCube0_ProbePosition",
    "orvex_SpecCube1_HDR",
    "orvex_SpecCube1_BoxMax",
    "orvex_SpecCube1_BoxMin",
    "orvex_SpecCube1_ProbePosition",
};
static_assert(std::size(kVectorNames) == kBuiltinVectorCount);

constexpr BuiltinParamEntry kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};
static_assert(std::size(kVectorAliases) == kBuiltinVectorAliasCount);

constexpr const char* kTextureNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "orvex_Lightmap",
    "orvex_LightmapInd",
    "orvex_DynamicLightmap",
    "orvex_DynamicDirectionality",
    "orvex_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "orvex_RandomRotation16",
    "orvex_NHxRoughness",
    "orvex_SpecCube0",
    "orvex_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

static_assert(std::size(kTextureNames) == kBuiltinTextureCount);

// One group's canonical names then its aliases, sorted by name so that a
// lookup is a binary search; names are unique within a group.
template<size_t Capacity>
struct BuiltinParamLookup
{
    BuiltinParamEntry entries[Capacity];

    void Fill(std::span<const char* const> names, std::span<const BuiltinParamEntry> aliases)
    {
        size_t count = 0;
        for (size_t i = 0; i < names.size(); ++i)
            entries[count++] = {names[i], int(i)};
        for (const BuiltinParamEntry& alias : aliases)
            entries[count++] = alias;
        std::sort(std::begin(entries), std::end(entries), Less);
    }

    bool Find(const char* name, int* outIndex) const
    {
        const BuiltinParamEntry key{name, 0};
        const BuiltinParamEntry* found = std::lower_bound(std::begin(entries), std::end(entries), key, Less);
        if (found == std::end(entries) || std::strcmp(found->name, name) != 0)
            return false;
        if (outIndex != nullptr)
            *outIndex = found->index;
        return true;
    }

    static bool Less(const BuiltinParamEntry& a, const BuiltinParamEntry& b) { return std::strcmp(a.name, b.name) < 0; }
};

struct BuiltinParamLookups
{
    BuiltinParamLookup<kBuiltinPerDrawMatrixCount> perDrawMatrices;
    BuiltinParamLookup<kBuiltinVectorCount + std::size(kVectorAliases)> vectors;
    BuiltinParamLookup<kBuiltinMatrixCount + std::size(kMatrixAliases)> matrices;
    BuiltinParamLookup<kBuiltinTextureCount> textures;
};

BuiltinParamLookups gLookups;
bool gRegistryCreated;

template<size_t Capacity>
bool FindIfCreated(const BuiltinParamLookup<Capacity>& lookup, const char* name, int* outIndex)
{
    return gRegistryCreated && lookup.Find(name, outIndex);
}

const char* NameAt(std::span<const char* const> names, int index)
{
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : nullptr;
}
} // namespace

void BuiltinParamRegistry::Create()
{
    if (gRegistryCreated)
        return;
    gLookups.perDrawMatrices.Fill(kPerDrawMatrixNames, {});
    gLookups.vectors.Fill(kVectorNames, kVectorAliases);
    gLookups.matrices.Fill(kMatrixNames, kMatrixAliases);
    gLookups.textures.Fill(kTextureNames, {});
    gRegistryCreated = true;
}

void BuiltinParamRegistry::Destroy()
{
    gRegistryCreated = false;
}

bool IsBuiltinPerDrawMatrix(const char* name, int* outIndex)
{
    return FindIfCreated(gLookups.perDrawMatrices, name, outIndex);
}

bool IsBuiltinVector(const char* name, int* outIndex)
{
    return FindIfCreated(gLookups.vectors, name, outIndex);
}

bool IsBuiltinMatrix(const char* name, int* outIndex)
{
    return FindIfCreated(gLookups.matrices, name, outIndex);
}

bool IsBuiltinTexture(const char* name, int* outIndex)
{
    return FindIfCreated(gLookups.textures, name, outIndex);
}

namespace
{
int32_t gPerDrawMatrixNameIDs[kBuiltinPerDrawMatrixCount] = {-1, -1, -1, -1, -1, -1};
}

void SetBuiltinPerDrawMatrixNameID(int index, int32_t nameID)
{
    if (index >= 0 && index < kBuiltinPerDrawMatrixCount)
        gPerDrawMatrixNameIDs[index] = nameID;
}

int GetBuiltinPerDrawMatrixIndex(int32_t nameID)
{
    if (nameID == -1)
        return -1;
    for (int i = 0; i < kBuiltinPerDrawMatrixCount; ++i)
        if (gPerDrawMatrixNameIDs[i] == nameID)
            return i;
    return -1;
}

const char* GetBuiltinPerDrawMatrixName(int index)
{
    return NameAt(kPerDrawMatrixNames, index);
}

const char* GetBuiltinMatrixName(int index)
{
    return NameAt(kMatrixNames, index);
}

const char* GetBuiltinVectorName(int index)
{
    return NameAt(kVectorNames, index);
}

const char* GetBuiltinTextureName(int index)
{
    return NameAt(kTextureNames, index);
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (int light = 0; light < kBuiltinLightCount; ++light)
        m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
}
