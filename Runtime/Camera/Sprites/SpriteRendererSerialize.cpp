/*
 * One template carries the renderer's state through each transfer type: base class data first,
 * then sprite and tint.
 */
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void SpriteRenderer::Serialize(TransferFunction& transfer)
{
    Renderer::Serialize(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)
