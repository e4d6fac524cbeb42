#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/TexEnvEntry.h"

#include <cstdint>
#include <cstring>

class Texture;

namespace Lumacode
{
// The material a run-time sheet belongs to: it hears when a value of the
// sheet changed behind its back (a texture entry's tiling).
class PropertySheetOwner
{
public:
    virtual void MarkPropertiesChanged() = 0;

protected:
    ~PropertySheetOwner() = default;
};

// The current values of shader properties by name: floats, vectors, matrices,
// textures and buffers. Each kind is one run of positions, so the same name
// may exist once per kind; values sit in one buffer in order of addition and
// are addressed by their offset, which stays valid as the buffer grows.
// Every texture property has three companion vectors, its name followed by
// "_ST" (tiling and offset), "_TexelSize" and "_HDR" (decode values).
class PropertySheet : public ThreadSharedObject
{
public:
    enum Kind
    {
        kFloat,
        kVector,
        kMatrix,
        kTexture,
        kBuffer,
        kKindCount,
    };
    // Flag bits of a property.
    enum
    {
        kColorFlag = 1,
        kTextureCompanionFlag = 2,
    };

    explicit PropertySheet(MemoryLabel label);
    // The copy owns fresh copies of the source's texture entries and has no
    // owner; Copy also takes the source's owner.
    PropertySheet(MemoryLabel label, const PropertySheet& source);
    void Copy(const PropertySheet& source);
    ~PropertySheet() override;

    // Value offsets in the kind's run, or -1.
    int FindFloat(FastPropertyName name) const { return Find(kFloat, name); }
    int FindVector(FastPropertyName name) const { return Find(kVector, name); }
    int FindMatrix(FastPropertyName name) const { return Find(kMatrix, name); }
    int FindTexture(FastPropertyName name) const { return Find(kTexture, name); }
    int FindBuffer(FastPropertyName name) const { return Find(kBuffer, name); }
    // Position of the first property of any kind with the name, or -1.
    int FindPropertyIndex(FastPropertyName name) const;
    // Position of the property in the kind's run, or -1.
    int FindPosition(Kind kind, FastPropertyName name) const;
    void MarkProperty(int position) { m_Flags[size_t(position)] |= kColorFlag; }

    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const float values[16]);
    void SetTexture(FastPropertyName name, const Texture* texture);
    // A device texture without a texture object, such as a render target.
    void SetTextureFromID(FastPropertyName name, uint32_t textureID, int width, int height, float texelWidth,
                          float texelHeight, float uvScaleX, float uvScaleY);
    void SetTextureWithScaleOffset(FastPropertyName name, const Texture* texture, float tilingX, float tilingY,
                                   float offsetX, float offsetY);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    // Adds a texture property for an entry the caller built; the sheet takes
    // ownership of the entry.
    void AddTextureProperty(FastPropertyName name, TexEnvEntry* entry);

    // Values by the offsets the finders answer.
    float GetFloat(int offset) const { return Read<float>(offset); }
    Vector4f GetVector(int offset) const { return Read<Vector4f>(offset); }
    void GetMatrix(int offset, float values[16]) const;
    uint32_t GetBuffer(int offset) const { return Read<uint32_t>(offset); }
    TexEnvEntry& GetTextureEntry(int offset) const { return *Read<TextureValue>(offset).entry; }
    void WriteVector(int offset, const Vector4f& value) { Write(offset, value); }

    PropertySheetOwner* GetOwner() const { return m_Owner; }
    void SetOwner(PropertySheetOwner* owner) { m_Owner = owner; }

    // Position-ordered views for statistics and tests.
    int GetPropertyCount() const { return int(m_Names.size()); }
    int GetKindBegin(Kind kind) const { return m_KindBegin[kind]; }
    FastPropertyName GetName(int position) const { return FastPropertyName{m_Names[size_t(position)]}; }
    int GetOffset(int position) const { return m_Offsets[size_t(position)]; }
    uint8_t GetFlags(int position) const { return m_Flags[size_t(position)]; }
    size_t GetValueBufferSize() const { return m_Values.size(); }
    size_t GetMemorySize() const;

private:
    struct TextureValue
    {
        TexEnvEntry* entry;
        int32_t tilingOffset;
        int32_t texelSizeOffset;
        int32_t decodeOffset;
    };
    static_assert(sizeof(TextureValue) == 24);

    int Find(Kind kind, FastPropertyName name) const;
    // Inserts the property at the end of its kind's run; returns its value offset.
    int AddProperty(FastPropertyName name, Kind kind, int size, int alignment);
    template<class T>
    T Read(int offset) const
    {
        T value;
        std::memcpy(&value, &m_Values[size_t(offset)], sizeof(T));
        return value;
    }
    template<class T>
    void Write(int offset, const T& value)
    {
        std::memcpy(&m_Values[size_t(offset)], &value, sizeof(T));
    }
    TextureValue FindOrAddTexture(FastPropertyName name);
    // Texel size and decode values of the assigned texture, or the neutral
    // ones, then the dimension check against the declaration.
    void WriteTextureCompanions(FastPropertyName name, const TextureValue& value, const Texture* texture);
    void FreeTextureEntries();
    void AdoptTextureEntries();

    MemoryLabel m_Label;
    PropertySheetOwner* m_Owner = nullptr;
    // Begin of each kind's run, then the end.
    int m_KindBegin[kKindCount + 1] = {};
    // All four under the sheet's label.
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Values;
    dynamic_array<uint8_t> m_Flags;
};
} // namespace Lumacode
