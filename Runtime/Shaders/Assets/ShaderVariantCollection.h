#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <vector>

class Shader;

// The (shader, pass type, keywords) combinations a game draws with. Warming
// it up draws each once with a degenerate triangle, so that the device
// creates their programs and render states before the first real frame.
// Stored data keeps only its name: the variants are added by code.
class ShaderVariantCollection : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(ShaderVariantCollection)

    struct Variant
    {
        ShaderKeywordSet keywords;
        // A pass light mode.
        int32_t passType = 0;
    };

    explicit ShaderVariantCollection(MemoryLabel label) : NamedObject(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    void AddVariant(PPtr<Shader> shader, const Variant& variant) { m_Shaders[shader].push_back(variant); }
    bool IsWarmedUp() const { return m_WarmedUp; }
    // Draws every variant once, the first time only, inside a device frame
    // (one of its own when none is open).
    void WarmUp();

private:
    std::map<PPtr<Shader>, std::vector<Variant>, PPtrInstanceIDLess> m_Shaders;
    bool m_WarmedUp = false;
};
