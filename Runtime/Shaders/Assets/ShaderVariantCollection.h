#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <vector>

class Shader;

// The (shader, pass type, keywords) combinations a game draws with. Warming
// it up draws each once with a degenerate triangle, so that the device
// creates their programs and render states before the first real frame.
class ShaderVariantCollection
{
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        // A pass light mode.
        int32_t passType = 0;
    };

    void AddVariant(PPtr<Shader> shader, const Variant& variant) { m_Shaders[shader].push_back(variant); }
    bool IsWarmedUp() const { return m_WarmedUp; }
    // Draws every variant once, the first time only.
    void WarmUp();

private:
    std::map<PPtr<Shader>, std::vector<Variant>, PPtrInstanceIDLess> m_Shaders;
    bool m_WarmedUp = false;
};
