/*
 * Finds the entry functions of a shader source by scanning its words, and keeps plain-value copies
 * of what pipeline and depth-stencil states were made with. The library does its scan once, in the
 * constructor, on a copy with the comments blanked; later lookups only search the resulting list.
 * States hold a reference to their device, and render pipeline states also report their creation
 * and destruction to it.
 */
#include "Platform/Metal/GpuKitPipeline.h"

#include "Platform/Metal/GpuKitDevice.h"

#include <cstring>
#include <string_view>

namespace
{
bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The source with its comments blanked out, so that words in them declare
// nothing.
std::string SourceWithoutComments(const std::string& source)
{
    std::string text = source;
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != '/' || (text[i + 1] != '/' && text[i + 1] != '*'))
            continue;
        const bool line = text[i + 1] == '/';
        const size_t end = line ? text.find('\n', i) : text.find("*/", i + 2);
        const size_t stop = end == std::string::npos ? text.size() : (line ? end : end + 2);
        for (size_t j = i; j < stop; ++j)
            if (text[j] != '\n')
                text[j] = ' ';
        i = stop - 1;
    }
    return text;
}

// The entry function a qualifier word at `end` (just past it) declares: the
// identifier right before the first parenthesis, unless a statement or a
// body starts first.
std::string_view DeclaredEntryName(std::string_view text, size_t end)
{
    // In "vertex Out name(In in)" the parenthesis comes first and the name is read backwards from
    // it. In "vertex;" the semicolon comes first, so nothing is declared.
    const size_t open = text.find_first_of("(;{}", end);
    if (open == std::string_view::npos || text[open] != '(')
        return {};
    size_t last = open;
    while (last > end && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\n'))
        --last;
    size_t first = last;
    while (first > end && IsIdentifierCharacter(text[first - 1]))
        --first;
    return text.substr(first, last - first);
}
} // namespace

GpuKitLibrary::GpuKitLibrary(std::string source) : m_Source(std::move(source))
{
    const std::string text = SourceWithoutComments(m_Source);
    const std::string_view view(text);
    constexpr struct
    {
        std::string_view word;
        GpuKitFunctionType type;
    } kQualifiers[] = {
        {"vertex", kGpuKitFunctionVertex},
        {"fragment", kGpuKitFunctionFragment},
        {"kernel", kGpuKitFunctionKernel},
    };
    for (size_t i = 0; i < view.size();)
    {
        if (!IsIdentifierCharacter(view[i]))
        {
            ++i;
            continue;
        }
        // The whole word is taken before comparing, so "vertexCount" does not count as "vertex".
        size_t end = i;
        while (end < view.size() && IsIdentifierCharacter(view[end]))
            ++end;
        const std::string_view word = view.substr(i, end - i);
        for (const auto& qualifier : kQualifiers)
        {
            if (word != qualifier.word)
                continue;
            const std::string_view name = DeclaredEntryName(view, end);
            // The first declaration of a name wins, even if a later one has another qualifier,
            // because the lookup compares names only.
            if (!name.empty() && !NewFunctionWithName(std::string(name).c_str()))
                m_Functions.push_back(GpuKitMake<GpuKitFunction>(std::string(name), qualifier.type));
        }
        i = end;
    }
}

// Hands out another reference to the function made by the constructor, so asking twice for a name
// gives the same object.
GpuKitRef<GpuKitFunction> GpuKitLibrary::NewFunctionWithName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const GpuKitRef<GpuKitFunction>& function : m_Functions)
        if (function->GetName() == name)
            return function;
    return nullptr;
}

GpuKitRenderPipelineState::GpuKitRenderPipelineState(GpuKitDevice& device, GpuKitRenderPipelineProperties properties)
    : m_Device(&device), m_Properties(std::move(properties))
{
    m_Device->CountPipelineState(1);
}

GpuKitRenderPipelineState::~GpuKitRenderPipelineState()
{
    // Balances the count of the constructor. The device is still alive here because m_Device is
    // released only after this body ends.
    m_Device->CountPipelineState(-1);
}

// Copies the descriptor's values, so changing it afterwards does not alter the state. A face
// without a stencil descriptor keeps the default properties, and only its flag tells that it has
// none.
GpuKitDepthStencilState::GpuKitDepthStencilState(GpuKitDevice& device, const GpuKitDepthStencilDescriptor& descriptor)
    : m_Device(&device)
{
    SetLabel(descriptor.GetLabel().c_str());
    m_Properties.depthCompareFunction = descriptor.depthCompareFunction;
    m_Properties.depthWriteEnabled = descriptor.depthWriteEnabled;
    m_Properties.hasFrontFaceStencil = bool(descriptor.frontFaceStencil);
    if (descriptor.frontFaceStencil)
        m_Properties.frontFaceStencil = *descriptor.frontFaceStencil;
    m_Properties.hasBackFaceStencil = bool(descriptor.backFaceStencil);
    if (descriptor.backFaceStencil)
        m_Properties.backFaceStencil = *descriptor.backFaceStencil;
}

GpuKitDepthStencilState::~GpuKitDepthStencilState() = default;
