/*
 * Reads and writes a sprite, its render data and its vertices through one set of templates, so the
 * order of the Transfer calls is the stored layout. Computed values stay out of it: textureChanged
 * is not transferred, and a vertex's uv is read only from old files. After a read, CheckLoadedData
 * repairs what the drawing code could not use.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cmath>

// Only the position is stored; files of the first layout also carry the
// coordinates, which are kept until they are next computed.
template<>
struct SerializeTraits<SpriteVertex>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    static void Transfer(SpriteVertex& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.pos, "pos");
        // Only transfer types that can tell the stored version compile this branch; for the others
        // the uv does not exist in the layout.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            if (transfer.IsStoredVersionAtMost(1))
                transfer.TransferIfStored(data.uv, "uv");
        }
    }
};

template<>
struct SerializeTraits<SpriteRenderData>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    static void Transfer(SpriteRenderData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.texture, "texture");
        transfer.Transfer(data.alphaTexture, "alphaTexture");
        transfer.Transfer(data.vertices, "vertices");
        transfer.Transfer(data.indices, "indices");
        // Indices are 16 bits wide, so an odd count, such as 3 indices in 6 bytes, would leave the
        // following fields unaligned.
        transfer.Align();
        transfer.Transfer(data.textureRect, "textureRect");
        transfer.Transfer(data.textureRectOffset, "textureRectOffset");
        transfer.Transfer(data.settingsRaw, "settingsRaw");
        transfer.Transfer(data.uvTransform, "uvTransform");
    }
};

template<class TransferFunction>
void Sprite::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    // The check compares fields with each other, so it has to wait until all of them are read.
    if (TransferFunction::IsReading())
        CheckLoadedData();
}

void Sprite::CheckLoadedData()
{
    // Every index must name a vertex and whole triangles must remain; the
    // rectangles feed divisions and sizes, so they must be finite.
    bool valid = m_RD.indices.size() % 3 == 0;
    // An empty mesh passes. With 4 vertices the highest index allowed is 3.
    for (uint16_t index : m_RD.indices)
        valid = valid && index < m_RD.vertices.size();
    const auto finiteRect = [](const Rectf& r) {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    };
    if (!valid)
    {
        ReportMessage("Sprite mesh indices do not name its vertices; its mesh is dropped", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        m_RD.vertices.clear();
        m_RD.indices.clear();
    }
    // Finiteness is tested separately because a NaN would pass the comparison with zero. One bad
    // value resets both rectangles and the scale together, but leaves the mesh alone.
    if (!finiteRect(m_Rect) || !finiteRect(m_RD.textureRect) || !std::isfinite(m_PixelsToUnits) ||
        m_PixelsToUnits <= 0.0f)
    {
        ReportMessage("Sprite rectangles or pixels per unit are not usable; they are reset", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        m_Rect = Rectf();
        m_RD.textureRect = Rectf();
        m_PixelsToUnits = 100.0f;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite)
