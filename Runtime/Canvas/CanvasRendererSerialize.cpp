#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace UI
{
// The renderer's state is rebuilt by its graphic every run: only the component part is stored.
template<class TransferFunction>
void CanvasRenderer::Serialize(TransferFunction& transfer)
{
    Component::Serialize(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)
} // namespace UI
