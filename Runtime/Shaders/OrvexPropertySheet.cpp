/*
 * Carries material values between saved sheets, keyed by property name, and run-time sheets.
 * AddNewShaderProperties fills gaps from a shader's defaults and CopyMissingPropertiesFrom from
 * another saved sheet; both only add, so values already saved win. AssignDefinedPropertiesTo then
 * writes the saved values into a run-time sheet, converting only the written copies, so the saved
 * maps stay in gamma space.
 */
#include "Runtime/Shaders/OrvexPropertySheet.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Shaders/PropertySheet.h"

using Lumacode::PropertySheet;

namespace
{
template<class Map>
void CopyMissing(Map& target, const Map& source)
{
    // insert leaves an existing key alone, whereas assigning through operator[] would replace the
    // target's value.
    for (const auto& entry : source)
        target.insert(entry);
}
} // namespace

bool OrvexPropertySheet::AddNewShaderProperties(const PropertySheet& defaults)
{
    bool added = false;
    // A kind's positions end where the next kind begins, so these loops depend on the order of the
    // kinds in the sheet. The second member of emplace's result is true only when the name was
    // new.
    for (int i = defaults.GetKindBegin(PropertySheet::kFloat); i < defaults.GetKindBegin(PropertySheet::kVector); ++i)
        added |= m_Floats.emplace(defaults.GetName(i), defaults.GetFloat(defaults.GetOffset(i))).second;
    for (int i = defaults.GetKindBegin(PropertySheet::kVector); i < defaults.GetKindBegin(PropertySheet::kMatrix); ++i)
    {
        // Flagged vectors are not saved as colours; tiling and offset are saved in the texture
        // slots below.
        if ((defaults.GetFlags(i) & PropertySheet::kTextureCompanionFlag) != 0)
            continue;
        const Vector4f value = defaults.GetVector(defaults.GetOffset(i));
        added |= m_Colors.emplace(defaults.GetName(i), ColorRGBAf(value.x, value.y, value.z, value.w)).second;
    }
    for (int i = defaults.GetKindBegin(PropertySheet::kTexture); i < defaults.GetKindBegin(PropertySheet::kBuffer); ++i)
    {
        if (m_TexEnvs.count(defaults.GetName(i)) != 0)
            continue;
        const Lumacode::TexEnvEntry& declared = defaults.GetTextureEntry(defaults.GetOffset(i));
        // Only tiling and offset are taken over. m_Texture stays unset, so the shader's default
        // texture is not saved as if the material had chosen it.
        OrvexTexEnv slot;
        slot.m_Scale = Vector2f(declared.scale[0], declared.scale[1]);
        slot.m_Offset = Vector2f(declared.offset[0], declared.offset[1]);
        m_TexEnvs.emplace(defaults.GetName(i), slot);
        added = true;
    }
    return added;
}

void OrvexPropertySheet::CopyMissingPropertiesFrom(const OrvexPropertySheet& other)
{
    CopyMissing(m_Floats, other.m_Floats);
    CopyMissing(m_Colors, other.m_Colors);
    CopyMissing(m_TexEnvs, other.m_TexEnvs);
}

void OrvexPropertySheet::AssignDefinedPropertiesTo(PropertySheet& sheet) const
{
    const bool linear = IsLinearColorSpaceActive();
    for (const auto& [name, value] : m_Floats)
    {
        const int position = sheet.FindPosition(PropertySheet::kFloat, name);
        if (position < 0)
            continue;
        // Only flagged floats are converted; an ordinary number has to arrive unchanged.
        const bool convert = linear && (sheet.GetFlags(position) & PropertySheet::kColorFlag) != 0;
        sheet.SetFloat(name, convert ? GammaToLinearSpace(value) : value);
    }
    for (const auto& [name, color] : m_Colors)
    {
        const int position = sheet.FindPosition(PropertySheet::kVector, name);
        if (position < 0)
            continue;
        Vector4f value(color.r, color.g, color.b, color.a);
        // Alpha is passed through unconverted, because it is not a colour intensity.
        if (linear && (sheet.GetFlags(position) & PropertySheet::kColorFlag) != 0)
            value = Vector4f(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                             color.a);
        sheet.WriteVector(sheet.GetOffset(position), value);
    }
    for (const auto& [name, slot] : m_TexEnvs)
    {
        if (sheet.FindTexture(name) < 0)
            continue;
        const Texture* texture = slot.m_Texture;
        sheet.SetTextureWithScaleOffset(name, texture, slot.m_Scale.x, slot.m_Scale.y, slot.m_Offset.x,
                                        slot.m_Offset.y);
    }
}

void OrvexPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}
