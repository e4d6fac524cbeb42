#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>

// Shader values no material sets (camera matrices, lights, fog, time,
// ambient, shadow and reflection-probe data, standard textures). Each name
// has a fixed index in its group; the values live in the device.

constexpr int kBuiltinPerDrawMatrixCount = 6;
constexpr int kBuiltinMatrixCount = 17;
constexpr int kBuiltinMatrixAliasCount = 5;
constexpr int kBuiltinVectorCount = 116;
constexpr int kBuiltinVectorAliasCount = 16;
constexpr int kBuiltinTextureCount = 24;
constexpr int kBuiltinLightCount = 8;

// The entries the device itself writes.
enum BuiltinMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    // Four consecutive world-to-shadow matrices.
    kShaderMatWorldToShadow0 = 5,
};

enum BuiltinVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecLightModelAmbient = 33,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecProjectionParams = 38,
    kShaderVecLightPositionRange = 42,
    kShaderVecLightmapFade = 44,
    // Four consecutive sample offsets.
    kShaderVecShadowOffsets0 = 45,
    kShaderVecLightShadowData = 49,
    kShaderVecLightShadowBias = 50,
    kShaderVecLightSplitsNear = 51,
    kShaderVecLightSplitsFar = 52,
    // Four consecutive spheres.
    kShaderVecShadowSplitSpheres0 = 53,
    kShaderVecShadowSplitSqRadii = 57,
    kShaderVecShadowCascadeScales = 58,
    kShaderVecShadowFadeCenterAndType = 59,
    kShaderVecLODFade = 60,
    // Start, end and density, each in all four components, then the colour
    // and the parameter vector of the fog modes.
    kShaderVecFogStart = 79,
    kShaderVecFogEnd = 80,
    kShaderVecFogDensity = 81,
    kShaderVecFogColor = 82,
    kShaderVecFogParams = 83,
    // Six consecutive entries, left, right, bottom, top, near, far.
    kShaderVecCameraWorldClipPlanes0 = 89,
    // Sky, equator and ground, consecutive.
    kShaderVecAmbientSky = 95,
};

// Where a program wants one of the six per-draw matrices: the index is its
// uniform location or its offset in its constant buffer (-1 when it reads
// none); the constant buffer is 0 outside one.
struct BuiltinMatrixBinding
{
    int32_t index = -1;
    uint16_t rows = 0;
    uint16_t columns = 0;
    int32_t constantBuffer = 0;
};

// In the order of the per-draw matrix names (GetBuiltinPerDrawMatrixName).
struct BuiltinMatrixBindings
{
    BuiltinMatrixBinding matrices[kBuiltinPerDrawMatrixCount];
};

// Lookups by name answer nothing until the registry is created; the name of
// an index needs no registry.
struct BuiltinParamRegistry
{
    // A second call does nothing.
    static void Create();
    static void Destroy();
};

// On success the index is written when the out pointer is not null. An alias
// answers the index of the name it stands for.
bool IsBuiltinPerDrawMatrix(const char* name, int* outIndex);
bool IsBuiltinVector(const char* name, int* outIndex);
bool IsBuiltinMatrix(const char* name, int* outIndex);
bool IsBuiltinTexture(const char* name, int* outIndex);

// The property-name IDs of the per-draw matrix names, which the shader
// layer's name registry hands out and enters here; -1 until then.
void SetBuiltinPerDrawMatrixNameID(int index, int32_t nameID);
// The per-draw matrix of a name ID, or -1.
int GetBuiltinPerDrawMatrixIndex(int32_t nameID);

// Null for an index outside the group.
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinTextureName(int index);

struct BuiltinVector
{
    float x = 0, y = 0, z = 0, w = 0;
};

// A texture property value as property sheets hold it; the empty value names
// no texture and no built-in link.
struct BuiltinTextureValue
{
    int32_t dimension = 0;
    // The dimension a lookup accepts: 5 is any.
    int32_t lookupDimension = 5;
    int32_t textureID = 0;
    int32_t texelWords[4] = {0, 0, 0, -1};
    float scaleOffset[4] = {1, 1, 1, 1};
    int32_t reserved[2] = {};
    int32_t builtinLink = -1;
};
static_assert(sizeof(BuiltinTextureValue) == 14 * 4);

// The values of the built-in vectors, matrices and textures. Everything
// starts at zero except the light positions, whose x is 1.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const BuiltinVector& GetVectorParam(int index) const { return m_Vectors[index]; }
    BuiltinVector& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const BuiltinVector& value) { m_Vectors[index] = value; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }
    const BuiltinTextureValue& GetTextureParam(int index) const { return m_Textures[index]; }
    void SetTextureParam(int index, const BuiltinTextureValue& value) { m_Textures[index] = value; }

private:
    BuiltinVector m_Vectors[kBuiltinVectorCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixCount];
    BuiltinTextureValue m_Textures[kBuiltinTextureCount];
};
