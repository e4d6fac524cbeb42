#pragma once

// A graphic that draws any texture as one quad over its rect, through a
// freely chosen UV rectangle.

#include "Managed/OrvexEngine.UI/Graphics/MaskableGraphic.h"

namespace OrvexEngine::UI
{
class RawImage : public MaskableGraphic
{
public:
    void _ctor();

    Texture* get_texture() { return m_Texture; }
    void set_texture(Texture* value);
    Rect get_uvRect() { return m_UVRect; }
    void set_uvRect(Rect value);
    // The texture; else the material's main texture; else the white texture.
    Texture* get_mainTexture() override;
    // The main texture's size through the UV rectangle, rounded.
    void SetNativeSize() override;
    void OnPopulateMesh(VertexHelper* vh) override;
    using Graphic::OnPopulateMesh;

    Texture* m_Texture;
    Rect m_UVRect;
};
} // namespace OrvexEngine::UI
