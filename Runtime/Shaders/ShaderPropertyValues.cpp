/*
 * Finds the value of a shader property and can report where it came from. Floats, vectors and
 * matrices with a built-in name are read from the device's tables; other names are looked up in
 * the local sheet, then the global one, and end in a default. Buffers and textures follow the same
 * sheet order but pass over entries that hold nothing usable. The overloads without a global sheet
 * use the one owned here, which exists between CreateGlobalShaderState and
 * DestroyGlobalShaderState; outside that time it is null and is skipped.
 */
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace Lumacode
{
namespace
{
// The state and its sheet live in one block under the Shader label; the
// sheet is never shared, so it goes with the block.
struct GlobalShaderStateBlock
{
    GlobalShaderState state;
    PropertySheet sheet{kMemShader};
};

GlobalShaderStateBlock* gGlobalShaderStateBlock;

const StartupCleanupRegistration gGlobalShaderStateRegistration([](void*) { CreateGlobalShaderState(); },
                                                                [](void*) { DestroyGlobalShaderState(); });

// Reported as the index when the value came from neither a sheet nor the built-ins.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

void Report(PropertyValueSource* source, PropertyValueSourceKind kind, uint32_t index)
{
    // The source is optional; callers that only want the value pass null.
    if (source != nullptr)
        *source = PropertyValueSource(kind, index);
}

bool IsBuiltin(FastPropertyName name)
{
    // The uninitialized marker is ruled out before the flag is tested, so its bits cannot make it
    // pass for a built-in.
    return name.index != FastPropertyName::kNotInitialized &&
           (uint32_t(name.index) & FastPropertyName::kBuiltinFlagMask) != 0;
}

int BuiltinIndex(FastPropertyName name)
{
    // Meaningful only for names that IsBuiltin accepts: the flag combined with 3 gives index 3.
    return int(uint32_t(name.index) & ~FastPropertyName::kBuiltinFlagMask);
}

const BuiltinShaderParamValues& Builtins()
{
    // Asked of the current device on each call, so no reference is kept across a change of device.
    return GetGfxDevice().GetBuiltinParamValues();
}

// Looks the name up in the local sheet, then the global one, with the finder
// of the kind asked for; answers the sheet and the value offset.
template<class Finder>
const PropertySheet* FindInSheets(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                                  Finder find, int& offset, PropertyValueSource* source)
{
    // The two arrays run in parallel and their order is the precedence: a name found in the local
    // sheet hides the global one.
    const PropertySheet* sheets[2] = {local, global};
    const PropertyValueSourceKind kinds[2] = {kValueFromLocalSheet, kValueFromGlobalSheet};
    for (int i = 0; i < 2; ++i)
    {
        if (sheets[i] == nullptr)
            continue;
        // A negative offset means the sheet lacks the name. The offset left behind is of use only
        // when a sheet is returned.
        offset = find(*sheets[i], name);
        if (offset >= 0)
        {
            Report(source, kinds[i], uint32_t(offset));
            return sheets[i];
        }
    }
    Report(source, kValueDefault, kNoIndex);
    return nullptr;
}

TexEnvEntry DefaultTextureEntry(int dimension)
{
    // No texture is assigned, but the entry carries the wanted dimension so the caller still knows
    // which kind was asked for.
    TexEnvEntry entry;
    entry.dimension = dimension;
    entry.declaredDimension = dimension;
    return entry;
}

// The device's built-in texture k when it has a texture of the wanted dimension.
bool BuiltinTexture(int index, int wantedDimension, TexEnvEntry& entry)
{
    // Answering false for an index outside the table lets GetTextureValue go on to its next
    // candidate.
    if (index >= kBuiltinTextureCount)
        return false;
    const BuiltinTextureValue& value = Builtins().GetTextureParam(index);
    // An ID of 0 means the device has no such texture. kTexDimAny accepts whatever dimension it
    // has.
    if (value.textureID == 0 || (wantedDimension != kTexDimAny && value.dimension != wantedDimension))
        return false;
    entry = TexEnvEntry();
    entry.dimension = value.dimension;
    // The dimension used for lookup is kept apart from the texture's actual one, as the two may
    // differ.
    entry.declaredDimension = value.lookupDimension;
    entry.assignedTexture = uint32_t(value.textureID);
    entry.boundTexture = uint32_t(value.textureID);
    return true;
}

bool Accepts(const TexEnvEntry& entry, int wantedDimension)
{
    // An entry without a texture, or with one of another dimension, counts as not found, so a
    // lower-ranking source can supply it.
    return entry.assignedTexture != 0 && (wantedDimension == kTexDimAny || entry.dimension == wantedDimension);
}
} // namespace

GlobalShaderState* GetGlobalShaderState()
{
    return gGlobalShaderStateBlock != nullptr ? &gGlobalShaderStateBlock->state : nullptr;
}

const PropertySheet* GetGlobalPropertySheet()
{
    return gGlobalShaderStateBlock != nullptr ? gGlobalShaderStateBlock->state.sheet : nullptr;
}

void CreateGlobalShaderState()
{
    // A repeated call keeps the existing state and the values in its sheet.
    if (gGlobalShaderStateBlock != nullptr)
        return;
    gGlobalShaderStateBlock = NewWithLabel<GlobalShaderStateBlock>(kMemShader);
    // GetGlobalPropertySheet reads the sheet through this pointer, so it must be set before the
    // block is used.
    gGlobalShaderStateBlock->state.sheet = &gGlobalShaderStateBlock->sheet;
}

void DestroyGlobalShaderState()
{
    if (gGlobalShaderStateBlock == nullptr)
        return;
    // State and sheet go together, so pointers obtained earlier from the two getters are invalid
    // from here on.
    DeleteWithLabel(gGlobalShaderStateBlock, kMemShader);
    // The getters answer null again, and a later create can build a new block.
    gGlobalShaderStateBlock = nullptr;
}

float GetFloatValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source)
{
    return GetFloatValue(local, GetGlobalPropertySheet(), name, source);
}

float GetFloatValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                    PropertyValueSource* source)
{
    // Answered before any lookup, so an uninitialized name never reaches the sheets.
    if (name.index == FastPropertyName::kNotInitialized)
    {
        Report(source, kValueOfUninitializedName, kNoIndex);
        return 0.0f;
    }
    if (IsBuiltin(name))
    {
        const int index = BuiltinIndex(name);
        Report(source, kValueFromBuiltins, uint32_t(index));
        // A float read from a built-in name is the x of the built-in vector. An index past the
        // vector table gives 0, though the source still says built-in.
        return index < kBuiltinVectorCount ? Builtins().GetVectorParam(index).x : 0.0f;
    }
    int offset = -1;
    // Picks the finder for this type, so the float, vector and matrix getters can share one
    // search.
    const auto find = [](const PropertySheet& sheet, FastPropertyName n) { return sheet.FindFloat(n); };
    const PropertySheet* sheet = FindInSheets(local, global, name, find, offset, source);
    return sheet != nullptr ? sheet->GetFloat(offset) : 0.0f;
}

Vector4f GetVectorValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source)
{
    return GetVectorValue(local, GetGlobalPropertySheet(), name, source);
}

Vector4f GetVectorValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                        PropertyValueSource* source)
{
    if (name.index == FastPropertyName::kNotInitialized)
    {
        Report(source, kValueOfUninitializedName, kNoIndex);
        return {};
    }
    if (IsBuiltin(name))
    {
        const int index = BuiltinIndex(name);
        Report(source, kValueFromBuiltins, uint32_t(index));
        // The source has already been reported as built-in, even where the index is past the table
        // and zeros are returned.
        if (index >= kBuiltinVectorCount)
            return {};
        const BuiltinVector& value = Builtins().GetVectorParam(index);
        return {value.x, value.y, value.z, value.w};
    }
    int offset = -1;
    const auto find = [](const PropertySheet& sheet, FastPropertyName n) { return sheet.FindVector(n); };
    const PropertySheet* sheet = FindInSheets(local, global, name, find, offset, source);
    return sheet != nullptr ? sheet->GetVector(offset) : Vector4f();
}

Matrix4x4f GetMatrixValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source)
{
    return GetMatrixValue(local, GetGlobalPropertySheet(), name, source);
}

Matrix4x4f GetMatrixValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                          PropertyValueSource* source)
{
    Matrix4x4f matrix;
    // Identity is the answer wherever no value is found: an uninitialized name, a built-in index
    // past the matrix table, or a name in neither sheet.
    matrix.SetIdentity();
    if (name.index == FastPropertyName::kNotInitialized)
    {
        Report(source, kValueOfUninitializedName, kNoIndex);
        return matrix;
    }
    if (IsBuiltin(name))
    {
        const int index = BuiltinIndex(name);
        Report(source, kValueFromBuiltins, uint32_t(index));
        return index < kBuiltinMatrixCount ? Builtins().GetMatrixParam(index) : matrix;
    }
    int offset = -1;
    const auto find = [](const PropertySheet& sheet, FastPropertyName n) { return sheet.FindMatrix(n); };
    const PropertySheet* sheet = FindInSheets(local, global, name, find, offset, source);
    // Overwrites the identity when a sheet has the matrix.
    if (sheet != nullptr)
        sheet->GetMatrix(offset, matrix.m_Data);
    return matrix;
}

uint32_t GetBufferValue(const PropertySheet* local, FastPropertyName name, PropertyValueSource* source)
{
    return GetBufferValue(local, GetGlobalPropertySheet(), name, source);
}

uint32_t GetBufferValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                        PropertyValueSource* source)
{
    if (name.index == FastPropertyName::kNotInitialized)
    {
        Report(source, kValueOfUninitializedName, kNoIndex);
        return 0;
    }
    // FindInSheets would stop at the first sheet that has the name. Here an entry holding 0 counts
    // as absent: if the local sheet holds 0 and the global one 7, the answer is 7 from the global
    // sheet. Built-in names get no special treatment for buffers.
    const PropertySheet* sheets[2] = {local, global};
    const PropertyValueSourceKind kinds[2] = {kValueFromLocalSheet, kValueFromGlobalSheet};
    for (int i = 0; i < 2; ++i)
    {
        const int offset = sheets[i] != nullptr ? sheets[i]->FindBuffer(name) : -1;
        if (offset >= 0 && sheets[i]->GetBuffer(offset) != 0)
        {
            Report(source, kinds[i], uint32_t(offset));
            return sheets[i]->GetBuffer(offset);
        }
    }
    Report(source, kValueDefault, kNoIndex);
    return 0;
}

TexEnvEntry GetTextureValue(const PropertySheet* local, FastPropertyName name, int wantedDimension,
                            PropertyValueSource* source)
{
    return GetTextureValue(local, GetGlobalPropertySheet(), name, wantedDimension, source);
}

TexEnvEntry GetTextureValue(const PropertySheet* local, const PropertySheet* global, FastPropertyName name,
                            int wantedDimension, PropertyValueSource* source)
{
    // Unlike the numeric getters, a built-in name does not end the search: if the device has no
    // fitting texture, the sheets are tried under the same name. An uninitialized name is not
    // singled out either and goes through the sheets.
    TexEnvEntry builtin;
    if (IsBuiltin(name) && BuiltinTexture(BuiltinIndex(name), wantedDimension, builtin))
    {
        Report(source, kValueFromBuiltins, uint32_t(BuiltinIndex(name)));
        return builtin;
    }
    const int localOffset = local != nullptr ? local->FindTexture(name) : -1;
    if (localOffset >= 0)
    {
        const TexEnvEntry& entry = local->GetTextureEntry(localOffset);
        if (Accepts(entry, wantedDimension))
        {
            Report(source, kValueFromLocalSheet, uint32_t(localOffset));
            return entry;
        }
        // A local entry without a usable texture can still name a built-in default, and that
        // default wins over a texture the global sheet holds under the same name. If it does not
        // fit either, the search moves on.
        const FastPropertyName defaultName{entry.defaultTexture};
        if (IsBuiltin(defaultName) && BuiltinTexture(BuiltinIndex(defaultName), wantedDimension, builtin))
        {
            Report(source, kValueFromBuiltins, uint32_t(BuiltinIndex(defaultName)));
            return builtin;
        }
    }
    const int globalOffset = global != nullptr ? global->FindTexture(name) : -1;
    // For the global sheet just the assigned texture counts; its entry's default name is not
    // followed.
    if (globalOffset >= 0 && Accepts(global->GetTextureEntry(globalOffset), wantedDimension))
    {
        Report(source, kValueFromGlobalSheet, uint32_t(globalOffset));
        return global->GetTextureEntry(globalOffset);
    }
    Report(source, kValueDefault, kNoIndex);
    // With nothing found the caller gets an entry without a texture rather than a failure, and the
    // source says default.
    return DefaultTextureEntry(wantedDimension);
}
} // namespace Lumacode
