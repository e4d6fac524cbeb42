#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnvEntry.h"

#include <cstdint>

namespace Lumacode
{
class PropertySheet;

// What every draw starts from: the globally enabled keywords, the values set
// for all shaders, and the highest subshader level of detail in use.
struct GlobalShaderState
{
    static constexpr int32_t kUnlimitedLOD = 2147483647;

    ShaderKeywordSet keywords;
    PropertySheet* sheet = nullptr;
    int32_t maximumLOD = kUnlimitedLOD;
};

// Null before start-up and after clean-up.
GlobalShaderState* GetGlobalShaderState();
// The global state's sheet; null while there is no state.
const PropertySheet* GetGlobalPropertySheet();
// Start-up and clean-up steps; creating twice keeps the first state.
void CreateGlobalShaderState();
void DestroyGlobalShaderState();

// Where a property value came from.
enum PropertyValueSourceKind : uint32_t
{
    kValueFromLocalSheet = 0,
    kValueFromGlobalSheet = 1,
    kValueFromBuiltins = 2,
    kValueOfUninitializedName = 3,
    kValueDefault = 4,
};

// The source in the high 32 bits; the low 32 bits hold the value offset in
// the sheet, the built-in index, or all ones for the other sources.
struct PropertyValueSource
{
    uint64_t code = 0;

    PropertyValueSource() = default;
    PropertyValueSource(PropertyValueSourceKind kind, uint32_t index) : code(uint64_t(kind) << 32 | index) {}
    PropertyValueSourceKind Kind() const { return PropertyValueSourceKind(code >> 32); }
    uint32_t Index() const { return uint32_t(code); }
};

// Values are looked for in the device's built-in store (for built-in names),
// then the local sheet (which may be null), then the global sheet, and the
// default answers otherwise: 0, a zero vector, the identity matrix.
float GetFloatValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source = nullptr);
Vector4f GetVectorValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source = nullptr);
Matrix4x4f GetMatrixValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source = nullptr);
// Built-in names are not consulted; a zero handle counts as absent.
uint32_t GetBufferValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source = nullptr);
// The first entry with an assigned texture of the wanted dimension (kTexDimAny
// accepts all), else the default entry of that dimension.
TexEnvEntry GetTextureValue(const PropertySheet* local, FastPropertyName name, int wantedDimension,
                            PropertyValueSource* source = nullptr);
// The same with the given sheet in place of the global one.
float GetFloatValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                    PropertyValueSource* source);
Vector4f GetVectorValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                        PropertyValueSource* source);
Matrix4x4f GetMatrixValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                          PropertyValueSource* source);
uint32_t GetBufferValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                        PropertyValueSource* source);
TexEnvEntry GetTextureValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                            int wantedDimension, PropertyValueSource* source);
} // namespace Lumacode
