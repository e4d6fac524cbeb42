/*
 * Finds a layout's declaration by its 32 raw bytes and has the back end create one when the lookup
 * misses.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <bit>

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    // The layout holds nothing but uint8_t fields, so no padding bytes disturb the comparison.
    const LayoutKey key = std::bit_cast<LayoutKey>(layout);
    auto found = m_Declarations.find(key);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Declarations.emplace(key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (const auto& [key, declaration] : m_Declarations)
        DestroyVertexDeclaration(declaration);
    m_Declarations.clear();
}
