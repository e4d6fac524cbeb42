/*
 * Passes a canvas's stored settings through a transfer object; the one templated routine serves
 * whatever transfer type it is instantiated with.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace UI
{
namespace
{
constexpr uint32_t kCameraMetaFlags = 0x800;
constexpr uint32_t kSortingMetaFlags = 0x1;
} // namespace

template<class TransferFunction>
void Canvas::Serialize(TransferFunction& transfer)
{
    Behaviour::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", kCameraMetaFlags);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    // Pads the stream after the run of fields above so that the sorting fields begin at an aligned
    // offset. Moving a field across this call changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kSortingMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kSortingMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(Canvas)
} // namespace UI
