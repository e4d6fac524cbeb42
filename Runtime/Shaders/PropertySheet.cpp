/*
 * Stores shader property values in one growing byte buffer, with parallel arrays for name, offset
 * and flags ordered by kind, and m_KindBegin marking where the runs start. A setter looks the name
 * up in its run, appends a slot through AddProperty on a miss and then writes at the offset.
 * Texture setters update the heap-allocated entry first and then mirror its tiling, texel size and
 * decode values into companion vectors. Positions shift as properties are added while offsets do
 * not, so a texture value refers to its companions by offset.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <string>

namespace Lumacode
{
namespace
{
// Bytes per value in the order of Kind: one float, four floats, sixteen floats, a TextureValue and
// a 32-bit buffer value. A new kind needs its size at the matching place.
constexpr int kValueSizes[PropertySheet::kKindCount] = {4, 16, 64, 24, 4};
// The index is the companion number in AddTextureProperty, whose initial values and offsets follow
// the same order.
constexpr const char* kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

FastPropertyName CompanionName(FastPropertyName name, int companion)
{
    const std::string text = std::string(name.GetName()) + kCompanionSuffixes[companion];
    FastPropertyName companionName;
    companionName.Init(text.c_str());
    return companionName;
}

Vector4f TexelSizeOf(const Texture* texture)
{
    if (texture == nullptr)
        return {1, 1, 1, 1};
    return {texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGLWidth()),
            float(texture->GetGLHeight())};
}

Vector4f DecodeValuesOf(const Texture* texture)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, false);
    // Both conditions must hold; an active color space of 1 with a stored color space of 0 still
    // passes false.
    const bool linear = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValues(texture->GetUsageMode(), linear);
}
} // namespace

PropertySheet::PropertySheet(MemoryLabel label)
    : m_Label(label), m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
{
}

PropertySheet::PropertySheet(MemoryLabel label, const PropertySheet& source)
    : m_Label(label), m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
{
    Copy(source);
    // Copy has just taken over the source's owner, so the reset has to come after it.
    m_Owner = nullptr;
}

PropertySheet::~PropertySheet()
{
    FreeTextureEntries();
}

void PropertySheet::Copy(const PropertySheet& source)
{
    // Copying a sheet onto itself would delete its entries below and then clone the deleted ones.
    if (&source == this)
        return;
    // Has to run while the arrays still describe this sheet's own entries. After the assignments
    // below, the same walk would delete the source's entries instead.
    FreeTextureEntries();
    m_Owner = source.m_Owner;
    std::copy(std::begin(source.m_KindBegin), std::end(source.m_KindBegin), std::begin(m_KindBegin));
    m_Names = source.m_Names;
    m_Offsets = source.m_Offsets;
    m_Values = source.m_Values;
    m_Flags = source.m_Flags;
    AdoptTextureEntries();
}

// Leaves the deleted pointers in m_Values, so the caller must either replace the arrays next, as
// Copy does, or be destroying the sheet.
void PropertySheet::FreeTextureEntries()
{
    for (int position = m_KindBegin[kTexture]; position < m_KindBegin[kBuffer]; ++position)
        delete Read<TextureValue>(m_Offsets[size_t(position)]).entry;
}

// After the arrays were copied the texture values still point at the source's
// entries: each gets a copy of its own.
void PropertySheet::AdoptTextureEntries()
{
    for (int position = m_KindBegin[kTexture]; position < m_KindBegin[kBuffer]; ++position)
    {
        const int offset = m_Offsets[size_t(position)];
        TextureValue value = Read<TextureValue>(offset);
        // Only the entry pointer and its owner need changing. The companion offsets in the value
        // stay right because the copied buffer has the same layout as the source's.
        value.entry = new TexEnvEntry(*value.entry);
        value.entry->owner = this;
        Write(offset, value);
    }
}

int PropertySheet::FindPosition(Kind kind, FastPropertyName name) const
{
    // Reading kind + 1 also works for the last kind, because m_KindBegin has one extra element
    // holding the end.
    for (int position = m_KindBegin[kind]; position < m_KindBegin[kind + 1]; ++position)
    {
        if (m_Names[size_t(position)] == name.index)
            return position;
    }
    return -1;
}

int PropertySheet::Find(Kind kind, FastPropertyName name) const
{
    const int position = FindPosition(kind, name);
    return position < 0 ? -1 : m_Offsets[size_t(position)];
}

// The runs lie in the order of Kind, so a name used for both a float and a vector gives the
// float's position.
int PropertySheet::FindPropertyIndex(FastPropertyName name) const
{
    for (size_t position = 0; position < m_Names.size(); ++position)
    {
        if (m_Names[position] == name.index)
            return int(position);
    }
    return -1;
}

// Does not look for an existing property of the name, so callers search first. The value goes to
// the end of the buffer, whatever its kind, which is why earlier offsets survive; positions in
// later runs move up by one.
int PropertySheet::AddProperty(FastPropertyName name, Kind kind, int size, int alignment)
{
    const int position = m_KindBegin[kind + 1];
    // With two floats, one vector and one texture the begins are 0, 2, 3, 3, 4, 4. Adding a vector
    // takes position 3 and makes them 0, 2, 4, 4, 5, 5.
    for (int later = kind + 1; later <= kKindCount; ++later)
        ++m_KindBegin[later];
    // Rounds the buffer's end up to the alignment: with 20 bytes used and an alignment of 8, (20 +
    // 7) / 8 * 8 gives 24, and the 4 bytes between stay as padding.
    const int offset = int((m_Values.size() + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment));
    m_Names.insert(m_Names.begin() + position, name.index);
    m_Offsets.insert(m_Offsets.begin() + position, offset);
    m_Flags.insert(m_Flags.begin() + position, 0);
    m_Values.resize(size_t(offset + size));
    return offset;
}

void PropertySheet::SetFloat(FastPropertyName name, float value)
{
    int offset = FindFloat(name);
    if (offset < 0)
        offset = AddProperty(name, kFloat, kValueSizes[kFloat], 4);
    Write(offset, value);
}

void PropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    int offset = FindVector(name);
    if (offset < 0)
        offset = AddProperty(name, kVector, kValueSizes[kVector], 4);
    Write(offset, value);
}

void PropertySheet::SetMatrix(FastPropertyName name, const float values[16])
{
    int offset = FindMatrix(name);
    if (offset < 0)
        offset = AddProperty(name, kMatrix, kValueSizes[kMatrix], 4);
    std::memcpy(&m_Values[size_t(offset)], values, 64);
}

// The offset must be one that FindMatrix found; its -1 for a missing name is not checked here.
void PropertySheet::GetMatrix(int offset, float values[16]) const
{
    std::memcpy(values, &m_Values[size_t(offset)], 64);
}

// Expects a name that has no texture property yet, which FindOrAddTexture checks before calling.
// The companions are created first so that their offsets are known when the texture value is
// written.
void PropertySheet::AddTextureProperty(FastPropertyName name, TexEnvEntry* entry)
{
    entry->owner = this;
    const Vector4f initial[3] = {{1, 1, 0, 0}, {1, 1, 1, 1}, GetTextureDecodeValues(0, false)};
    int32_t offsets[3];
    for (int companion = 0; companion < 3; ++companion)
    {
        const FastPropertyName companionName = CompanionName(name, companion);
        // A vector that already exists under the companion's name is reused, and its value is
        // overwritten with the initial one.
        SetVector(companionName, initial[companion]);
        // Flags are stored by position while SetVector reports none, so the companion is searched
        // for again in the vector run.
        for (int position = m_KindBegin[kVector]; position < m_KindBegin[kMatrix]; ++position)
        {
            if (m_Names[size_t(position)] == companionName.index)
                m_Flags[size_t(position)] |= kTextureCompanionFlag;
        }
        offsets[companion] = FindVector(companionName);
    }
    const int offset = AddProperty(name, kTexture, kValueSizes[kTexture], 8);
    Write(offset, TextureValue{entry, offsets[0], offsets[1], offsets[2]});
}

// Returns the value by copy, since a reference into m_Values could dangle once the buffer grows.
// The entry pointer and offsets in the copy stay usable.
PropertySheet::TextureValue PropertySheet::FindOrAddTexture(FastPropertyName name)
{
    int offset = FindTexture(name);
    if (offset < 0)
    {
        AddTextureProperty(name, new TexEnvEntry());
        offset = FindTexture(name);
    }
    return Read<TextureValue>(offset);
}

void PropertySheet::WriteTextureCompanions(FastPropertyName name, const TextureValue& value, const Texture* texture)
{
    Write(value.texelSizeOffset, TexelSizeOf(texture));
    Write(value.decodeOffset, DecodeValuesOf(texture));
    const int declared = value.entry->declaredDimension;
    // Both callers have already stored the texture in the entry, so a mismatch is only logged and
    // the assignment stands. A null texture has no dimension to compare.
    if (texture != nullptr && declared != kTexDimAny && declared != texture->GetDimension())
    {
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                           GetTextureDimensionName(texture->GetDimension()), GetTextureDimensionName(declared),
                           name.GetName())
                        .c_str());
    }
}

void PropertySheet::SetTexture(FastPropertyName name, const Texture* texture)
{
    const TextureValue value = FindOrAddTexture(name);
    if (texture != nullptr)
        value.entry->SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, value.tilingOffset);
    else
        value.entry->SetTexture(0, kTexDimNone, nullptr, value.tilingOffset);
    WriteTextureCompanions(name, value, texture);
    Write(value.tilingOffset, value.entry->GetScaleOffset());
}

void PropertySheet::SetTextureFromID(FastPropertyName name, uint32_t textureID, int width, int height, float texelWidth,
                                     float texelHeight, float uvScaleX, float uvScaleY)
{
    const TextureValue value = FindOrAddTexture(name);
    TexEnvEntry& entry = *value.entry;
    if (textureID != 0)
    {
        entry.SetTexture(textureID, kTexDim2D, nullptr, value.tilingOffset);
        // Kept in the entry because SetTextureScale multiplies later tilings by it.
        entry.uvScale[0] = uvScaleX;
        entry.uvScale[1] = uvScaleY;
        Write(value.texelSizeOffset, Vector4f(texelWidth, texelHeight, float(width), float(height)));
    }
    else
    {
        entry.SetTexture(0, kTexDimNone, nullptr, value.tilingOffset);
        Write(value.texelSizeOffset, Vector4f(1, 1, 1, 1));
    }
    Write(value.tilingOffset, entry.GetScaleOffset());
    Write(value.decodeOffset, GetTextureDecodeValues(0, false));
}

void PropertySheet::SetTextureWithScaleOffset(FastPropertyName name, const Texture* texture, float tilingX,
                                              float tilingY, float offsetX, float offsetY)
{
    const TextureValue value = FindOrAddTexture(name);
    if (texture != nullptr)
        value.entry->SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, value.tilingOffset);
    else
        value.entry->SetTexture(0, kTexDimNone, nullptr, value.tilingOffset);
    // The entry takes the new offset and scale before GetScaleOffset is read back, otherwise the
    // companion would receive the old ones.
    value.entry->SetOffset(offsetX, offsetY);
    value.entry->SetScale(tilingX, tilingY);
    Write(value.tilingOffset, value.entry->GetScaleOffset());
    WriteTextureCompanions(name, value, texture);
}

void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    const TextureValue value = FindOrAddTexture(name);
    value.entry->SetOffset(x, y);
    // Only z and w are replaced, so the tiling in x and y stays as last written.
    Vector4f tiling = GetVector(value.tilingOffset);
    tiling.z = x;
    tiling.w = y;
    Write(value.tilingOffset, tiling);
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    const TextureValue value = FindOrAddTexture(name);
    value.entry->SetScale(x, y);
    Vector4f tiling = GetVector(value.tilingOffset);
    // The entry is given the plain scale while the companion holds the product with uvScale: 0.5
    // and an x of 4 write 2.
    tiling.x = value.entry->uvScale[0] * x;
    tiling.y = value.entry->uvScale[1] * y;
    Write(value.tilingOffset, tiling);
}

// Counts array elements in use, not spare capacity, and leaves out the heap-allocated texture
// entries.
size_t PropertySheet::GetMemorySize() const
{
    return sizeof(*this) + m_Names.size() * sizeof(int32_t) + m_Offsets.size() * sizeof(int32_t) + m_Values.size() +
           m_Flags.size();
}
} // namespace Lumacode
