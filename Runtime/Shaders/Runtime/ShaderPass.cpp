/*
 * Gives a pass its light mode, tests whether the device can run it, and applies it by handing over
 * to the pass state or by grabbing the screen into a global texture. The tags have to be parsed
 * before the light mode is read, since until then it stays at its default. Hashing picks variants
 * through Program::SelectSubProgram, so it may create device programs on the way. A pass lives by
 * a reference count that starts at one.
 */
#include "Runtime/Shaders/Runtime/ShaderPass.h"

#include "Runtime/Shaders/ShaderPropertyValues.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/GrabPassTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/GlobalTextures.h"
#include "Runtime/Shaders/Parser/ShaderParse.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <strings.h>

namespace Lumacode
{
namespace
{

// Indexed by LightMode, so the order must follow that enum: ParseLightModeTag takes the position
// of a match as the mode.
constexpr const char* kLightModeNames[kLightModeCount] = {
    "ALWAYS",      "VERTEX",       "VERTEXLM",     "VERTEXLMRGBM",    "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",    "META",
};
// Runs parallel to the names: FORWARDADD at index 5 gives family 2, SHADOWCASTER at index 8 gives
// 5.
constexpr int kLightModeFamilies[kLightModeCount] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};

std::string UpperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}
} // namespace

int GetLightModeFamily(int lightMode)
{
    // There is no range check, so the mode has to lie in 0 to kLightModeCount - 1, as
    // ParseLightModeTag leaves it.
    return kLightModeFamilies[lightMode];
}

void* Pass::operator new(size_t size)
{
    return AllocateRequired(size, int(alignof(Pass)), kMemShader);
}

void Pass::operator delete(void* storage)
{
    FreeWithLabel(storage, kMemShader);
}

void Pass::Release()
{
    // The count is a plain int, so Retain and Release of a shared pass must not run on two threads
    // at once.
    if (--m_RefCount == 0)
        delete this;
}

void Pass::ParseLightModeTag()
{
    m_LightMode = kLightModeAlways;
    if (const auto tag = m_Tags.find(kTagLightMode); tag != m_Tags.end())
    {
        const std::string value = GetTagName(tag->second);
        int mode = 0;
        // An unknown name runs the loop up to kLightModeCount, which the test below turns into a
        // logged error and the mode ALWAYS.
        while (mode < kLightModeCount && strcasecmp(value.c_str(), kLightModeNames[mode]) != 0)
            ++mode;
        if (mode == kLightModeCount)
        {
            ErrorString(("Invalid lightMode: " + value).c_str());
            mode = kLightModeAlways;
        }
        m_LightMode = mode;
    }
    const auto options = m_Tags.find(kTagRequireOptions);
    // A substring match, so the option is also found in a value that lists several.
    m_RequiresSoftVegetation =
        options != m_Tags.end() && UpperCased(GetTagName(options->second)).find("SOFTVEGETATION") != std::string::npos;
}

bool Pass::IsSupported() const
{
    if (m_Kind == kUse)
        return false;
    if (m_Kind == kGrab)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return RenderTexture::IsEnabled() && caps.npotRT > 0 && caps.hasGrabPass;
    }
    const char* missing = m_State.GetProgram(kShaderVertex) == nullptr     ? "vertex"
                          : m_State.GetProgram(kShaderFragment) == nullptr ? "fragment"
                                                                           : nullptr;
    if (missing != nullptr)
    {
        PrintConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' has no %s shader\n",
                     GetShaderNameBeingLoaded().c_str(), m_Name.c_str(), missing);
        return false;
    }
    return m_State.IsStateSupported();
}

const VertexChannelBindings* Pass::ApplyPass(uint32_t propertyHash, const PropertySheet* local,
                                             const ShaderKeywordSet& keywords, const ::Shader* shader)
{
    if (m_Kind == kGrab)
        ApplyGrab();
    if (m_Kind != kNormal)
        return nullptr;
    return m_State.ApplyPass(propertyHash, local, keywords, shader);
}

void Pass::ApplyGrab()
{
    RenderTexture* texture = GrabIntoPassTexture(m_GrabTextureName);
    // With nothing grabbed, the global texture keeps its earlier value.
    if (texture == nullptr)
        return;
    static const FastPropertyName kDefaultGrabTexture = [] {
        FastPropertyName name;
        name.Init("_GrabTexture");
        return name;
    }();
    FastPropertyName name;
    name.index = m_GrabTextureName;
    SetGlobalTexture(texture, m_GrabTextureName == -1 ? kDefaultGrabTexture : name);
}

uint32_t Pass::ComputeStateHash(const ShaderKeywordSet& keywords, const PropertySheet* local)
{
    SubProgram* chosen[kShaderTypeCount] = {};
    size_t length = sizeof(const Pass*) + sizeof(ShaderKeywordSet);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        Program* program = m_State.GetProgram(stage);
        if (program == nullptr)
            continue;
        ShaderKeywordSet actual;
        int status;
        // Selecting may create the device program and replace the variant's parameters, so the
        // size of its values is read only afterwards.
        chosen[stage] = program->SelectSubProgram(keywords, actual, status);
        if (chosen[stage] != nullptr)
            length += chosen[stage]->GetParameters().GetValuesSize();
    }
    ScopedTempArray<uint8_t> buffer(length);
    // Bytes that PrepareValues leaves unwritten must not vary between calls, or equal values would
    // hash differently.
    std::memset(buffer.data(), 0, length);
    const Pass* self = this;
    // The pass's address is part of the hash, so the result has no meaning in another run.
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), &keywords, sizeof(keywords));
    uint8_t* next = buffer.data() + sizeof(self) + sizeof(keywords);
    for (SubProgram* sub : chosen)
        if (sub != nullptr)
            next = sub->GetParameters().PrepareValues(local, GetGlobalPropertySheet(), next, next, nullptr, nullptr);
    return MurmurHash2A(buffer.data(), buffer.size(), kShaderHashSeed);
}
} // namespace Lumacode
