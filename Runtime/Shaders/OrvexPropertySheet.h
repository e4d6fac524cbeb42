#pragma once

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>
#include <string>

namespace Lumacode
{
class PropertySheet;
}

// Saved maps are ordered by the name's number, not its text.
struct FastPropertyNameLess
{
    bool operator()(FastPropertyName a, FastPropertyName b) const { return a.index < b.index; }
};

// One texture slot of a material: the texture with its tiling and offset.
struct OrvexTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "OrvexTexEnv"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// The authored property values of a material, by property name: textures
// with their tiling, floats and colours, in gamma space. They reach a
// run-time sheet, converted to linear space where the project renders in it,
// through AssignDefinedPropertiesTo.
class OrvexPropertySheet
{
public:
    typedef std::map<FastPropertyName, OrvexTexEnv, FastPropertyNameLess> TexEnvMap;
    typedef std::map<FastPropertyName, float, FastPropertyNameLess> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf, FastPropertyNameLess> ColorMap;

    // Adds every property of a shader's default sheet that this sheet lacks;
    // entries already present keep their values. True when anything was added.
    bool AddNewShaderProperties(const Lumacode::PropertySheet& defaults);
    void CopyMissingPropertiesFrom(const OrvexPropertySheet& other);
    // Stores the saved values of the properties the run-time sheet has.
    void AssignDefinedPropertiesTo(Lumacode::PropertySheet& sheet) const;

    TexEnvMap& GetTexEnvsMap() { return m_TexEnvs; }
    FloatMap& GetFloatsMap() { return m_Floats; }
    ColorMap& GetColorsMap() { return m_Colors; }
    const TexEnvMap& GetTexEnvsMap() const { return m_TexEnvs; }
    const FloatMap& GetFloatsMap() const { return m_Floats; }
    const ColorMap& GetColorsMap() const { return m_Colors; }
    void Clear();

    static const char* GetTypeString() { return "OrvexPropertySheet"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

// A property name is stored as its text and numbered again when read.
template<>
struct SerializeTraits<FastPropertyName>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        std::string text;
        if constexpr (TransferFunction::IsWriting())
            text = data.GetName();
        bool stored = true;
        if constexpr (requires { transfer.TransferIfStored(text, "name"); })
            stored = transfer.TransferIfStored(text, "name");
        else
            transfer.Transfer(text, "name");
        if (TransferFunction::IsReading() && stored)
            data.Init(text.c_str());
    }
};

// The saved maps: written in byte order of the names' text, so that the data
// does not depend on the order in which names were numbered; read with the
// first entry of a repeated name winning.
template<class Value>
struct SerializeTraits<std::map<FastPropertyName, Value, FastPropertyNameLess>>
{
    typedef std::map<FastPropertyName, Value, FastPropertyNameLess> Map;
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer);
};
