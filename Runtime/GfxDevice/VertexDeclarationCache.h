#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <array>
#include <map>

// A back end's vertex declaration; opaque to everything but that back end.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
};

// One declaration per distinct layout, made by the back end on first use and
// kept until Clear (the device's destruction or a rebuilt context).
class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;
    // A derived cache calls Clear in its destructor, while it can still
    // destroy its declarations.
    virtual ~VertexDeclarationCache() = default;

    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    // Destroys every declaration in key order and forgets them.
    void Clear();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    // Layouts ordered by their bytes in memory order; the nodes are vertex data.
    using LayoutKey = std::array<uint8_t, sizeof(VertexChannelLayout)>;
    using Entry = std::pair<const LayoutKey, VertexDeclaration*>;
    std::map<LayoutKey, VertexDeclaration*, std::less<LayoutKey>, LabelledStringAllocator<Entry, kMemVertexData>>
        m_Declarations;
};
