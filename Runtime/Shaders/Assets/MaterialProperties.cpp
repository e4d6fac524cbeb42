/*
 * Sets and reads single property values of a material, which live in two places: the saved sheet
 * with the authored values and the run-time sheet that passes draw from. A setter updates the
 * saved entry if there is one, then writes the run-time sheet that EnsureProperties returns, and
 * calls NotePropertyChange last, because that call does nothing while no run-time sheet exists.
 * Number and colour getters go the other way and undo the conversion to linear space; textures
 * come from the saved sheet.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"

#include <algorithm>

using Lumacode::PropertySheet;

namespace
{
// Gamma-flagged values live in the run-time sheet in linear space when the
// project renders in it.
bool IsStoredLinear(const PropertySheet& sheet, int position)
{
    return (sheet.GetFlags(position) & PropertySheet::kColorFlag) != 0 && IsLinearColorSpaceActive();
}

// A name the saved sheet lacks is not added, so its value then reaches the run-time sheet only.
template<class Map, class Value>
void SetIfSaved(Map& map, FastPropertyName name, const Value& value)
{
    const auto found = map.find(name);
    if (found != map.end())
        found->second = value;
}
} // namespace

void Material::SetFloat(FastPropertyName name, float value)
{
    SetIfSaved(m_SavedProperties.GetFloatsMap(), name, value);
    if (PropertySheet* sheet = EnsureProperties())
    {
        // A negative position means the run-time sheet has no such float. Flags can be read only
        // at a valid position, so the value is then passed on unconverted.
        const int position = sheet->FindPosition(PropertySheet::kFloat, name);
        sheet->SetFloat(name, position >= 0 && IsStoredLinear(*sheet, position) ? GammaToLinearSpace(value) : value);
    }
    NotePropertyChange(name);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    SetIfSaved(m_SavedProperties.GetColorsMap(), name, color);
    if (PropertySheet* sheet = EnsureProperties())
    {
        const int position = sheet->FindPosition(PropertySheet::kVector, name);
        Vector4f value(color.r, color.g, color.b, color.a);
        // Alpha is left as it is: with the sRGB curve, a flagged colour of 0.5 in all four
        // channels is stored as about 0.21, 0.21, 0.21 and 0.5.
        if (position >= 0 && IsStoredLinear(*sheet, position))
            value = Vector4f(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                             color.a);
        sheet->SetVector(name, value);
    }
    NotePropertyChange(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto& slots = m_SavedProperties.GetTexEnvsMap();
    const auto slot = slots.find(name);
    if (slot != slots.end())
        slot->second.m_Texture = texture;
    // Without a usable shader of its own the material only remembers the texture.
    Shader* shader = m_Shader;
    if (shader != nullptr && shader->GetShaderInstance() != nullptr)
    {
        if (PropertySheet* sheet = EnsureProperties())
            sheet->SetTexture(name, texture);
    }
    NotePropertyChange(name);
}

void Material::SetTextureOffset(FastPropertyName name, float x, float y)
{
    auto& slots = m_SavedProperties.GetTexEnvsMap();
    const auto slot = slots.find(name);
    if (slot != slots.end())
        slot->second.m_Offset = Vector2f(x, y);
    // Unlike SetTexture, this does not ask for a usable shader of the material's own; any sheet
    // EnsureProperties gives is written.
    if (PropertySheet* sheet = EnsureProperties())
        sheet->SetTextureOffset(name, x, y);
    NotePropertyChange(name);
}

void Material::SetTextureScale(FastPropertyName name, float x, float y)
{
    auto& slots = m_SavedProperties.GetTexEnvsMap();
    const auto slot = slots.find(name);
    if (slot != slots.end())
        slot->second.m_Scale = Vector2f(x, y);
    if (PropertySheet* sheet = EnsureProperties())
        sheet->SetTextureScale(name, x, y);
    NotePropertyChange(name);
}

float Material::GetFloat(FastPropertyName name)
{
    const PropertySheet* sheet = EnsureProperties();
    // Position -1 stands for a missing sheet as well as a missing property. Both give 0, which a
    // caller can't tell from a stored 0 without HasProperty.
    const int position = sheet != nullptr ? sheet->FindPosition(PropertySheet::kFloat, name) : -1;
    if (position < 0)
        return 0.0f;
    // The position picks the property and its flags, while the offset derived from it locates the
    // value; the two are not interchangeable.
    const float value = sheet->GetFloat(sheet->GetOffset(position));
    return IsStoredLinear(*sheet, position) ? LinearToGammaSpace(value) : value;
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const PropertySheet* sheet = EnsureProperties();
    const int position = sheet != nullptr ? sheet->FindPosition(PropertySheet::kVector, name) : -1;
    if (position < 0)
        return ColorRGBAf(0, 0, 0, 0);
    const Vector4f value = sheet->GetVector(sheet->GetOffset(position));
    // Must test the same condition as SetColor. A colour comes back as it was set only if the
    // project's colour space has not changed in between.
    if (IsStoredLinear(*sheet, position))
        return ColorRGBAf(LinearToGammaSpace(value.x), LinearToGammaSpace(value.y), LinearToGammaSpace(value.z),
                          value.w);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    // Called only to have a missing run-time sheet built; the answer comes from the saved sheet,
    // so a name without a saved slot gives null.
    EnsureProperties();
    const auto& slots = m_SavedProperties.GetTexEnvsMap();
    const auto slot = slots.find(name);
    return slot != slots.end() ? static_cast<Texture*>(slot->second.m_Texture) : nullptr;
}

bool Material::HasProperty(FastPropertyName name)
{
    const PropertySheet* sheet = EnsureProperties();
    return sheet != nullptr && sheet->FindPropertyIndex(name) >= 0;
}

// Looks for the name first in the creation record of the shadow caster pass, then among the state
// properties of the run-time shader. A name found in neither leaves the flag untouched, so
// changing such a value costs no new hashes.
void Material::NotePropertyChange(FastPropertyName name)
{
    Shader* shader = m_Shader;
    if (shader == nullptr || m_Properties == nullptr)
        return;
    Lumacode::Pass* caster = shader->GetShadowCasterPass();
    if (caster != nullptr && caster->GetCreationRecord().Contains(name.index))
    {
        m_HashesDirty = true;
        return;
    }
    const Lumacode::ShaderInstance* instance = shader->GetShaderInstance();
    if (instance == nullptr)
        return;
    const std::vector<int32_t>& stateNames = instance->GetStateProperties();
    if (std::find(stateNames.begin(), stateNames.end(), name.index) != stateNames.end())
        m_HashesDirty = true;
}
