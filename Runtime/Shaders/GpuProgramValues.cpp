// The shader layer's half of the device's parameter record: gathering a
// draw's values from the property sheets into the values buffer.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cstring>

using Lumacode::PropertySheet;
using Lumacode::PropertyValueSource;

uint8_t* GpuProgramParameters::PrepareValues(const PropertySheet* material, const PropertySheet* global,
                                             uint8_t* output, const uint8_t* bufferStart, PatchRecord* patches,
                                             bool* missingTexture)
{
    using namespace Lumacode;
    FinalizeIfChanged();
    PropertyValueSource source;
    // Values of the global sheet are found again at their offset, built-ins
    // by their slot; a value found nowhere is looked for by name at replay.
    const auto note = [&](PatchKind kind, int32_t name, uint32_t builtinFlag, const uint8_t* at,
                          const TextureParameter* texture = nullptr) {
        if (patches == nullptr || source.Kind() == kValueFromLocalSheet || source.Kind() == kValueOfUninitializedName)
            return;
        PatchEntry entry;
        entry.sourceIndex = source.Kind() == kValueDefault ? -1 : int32_t(source.Index());
        entry.nameID = source.Kind() == kValueFromBuiltins ? int32_t(builtinFlag | source.Index()) : name;
        entry.offset = at - bufferStart;
        if (texture != nullptr)
        {
            entry.textureUnit = texture->unit;
            entry.samplerIndex = texture->sampler;
        }
        patches->lists[kind].push_back(entry);
    };
    const auto writeValue = [&](const ValueParameter& p) {
        const FastPropertyName name{p.nameID};
        if (p.isMatrix || p.arraySize > 1)
        {
            const Matrix4x4f value = GetMatrixValue(material, global, name, &source);
            std::memcpy(output, &kMatrixValueWords, sizeof(kMatrixValueWords));
            note(kPatchMatrix, p.nameID, FastPropertyName::kBuiltinMatrixFlag, output + sizeof(kMatrixValueWords));
            std::memcpy(output + sizeof(kMatrixValueWords), value.m_Data, sizeof(value.m_Data));
            output += kMatrixValueSize;
            return;
        }
        Vector4f value;
        PatchKind kind = kPatchVector;
        // A scalar reads the float property of its name, which materials
        // hold apart from their vectors; without one it reads the vector.
        const float scalar = p.columns == 1 ? GetFloatValue(material, global, name, &source) : 0.0f;
        if (p.columns == 1 && (source.Kind() == kValueFromLocalSheet || source.Kind() == kValueFromGlobalSheet))
        {
            value = Vector4f{scalar, 0.0f, 0.0f, 0.0f};
            kind = kPatchScalar;
        }
        else
            value = GetVectorValue(material, global, name, &source);
        if (p.columns == 1 && kind == kPatchVector)
            value = Vector4f{value.x, 0.0f, 0.0f, 0.0f};
        note(kind, p.nameID, FastPropertyName::kBuiltinVectorFlag, output);
        std::memcpy(output, &value, kVectorValueSize);
        output += kVectorValueSize;
    };
    for (const ValueParameter& p : m_ValueParams)
        writeValue(p);
    for (const ConstantBufferParameter& buffer : m_ConstantBuffers)
        for (const ValueParameter& p : buffer.valueParams)
            writeValue(p);
    for (const TextureParameter& p : m_TextureParams)
    {
        const TexEnvEntry entry = GetTextureValue(material, global, FastPropertyName{p.nameID}, p.dimension, &source);
        // A texture found nowhere cannot be patched: a replay would not know
        // which one to bind.
        if (source.Kind() == kValueDefault)
        {
            if (missingTexture != nullptr)
                *missingTexture = true;
        }
        else
            note(kPatchTexture, p.nameID, FastPropertyName::kBuiltinTextureFlag, output, &p);
        const GfxTextureBinding binding{int32_t(entry.boundTexture), p.unit, p.sampler};
        std::memcpy(output, &binding, kTextureValueSize);
        output += kTextureValueSize;
    }
    for (const BufferParameter& p : m_BufferParams)
    {
        const uint32_t buffer = GetBufferValue(material, global, FastPropertyName{p.nameID}, &source);
        note(kPatchBuffer, p.nameID, 0, output);
        std::memcpy(output, &buffer, kBufferValueSize);
        output += kBufferValueSize;
    }
    return output;
}
