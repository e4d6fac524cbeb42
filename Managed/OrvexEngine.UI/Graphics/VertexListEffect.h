#pragma once

// The vertex-list effects older code derived from, kept so that it still
// builds and loads: they have no behaviour of their own, and the graphic
// never calls them (mesh effects replace them).

#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine::UI
{
// Each declaration uses the one before it, which is obsolete as well.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class [[deprecated("Use IMeshModifier instead")]] IVertexListModifier
{
public:
    [[deprecated("use IMeshModifier.ModifyMesh (VertexHelper verts)  instead")]] virtual void ModifyVertexList(
        System::Collections::Generic::List<UIVertex> * verts) = 0;
};

class [[deprecated("Use BaseMeshEffect instead")]] VertexListEffect : public EventSystems::UIBehaviour,
                                                                      public IVertexListModifier
{
public:
    [[deprecated("Use BaseMeshEffect.ModifyMeshes instead")]] void ModifyVertexList(
        System::Collections::Generic::List<UIVertex> * verts) override = 0;
};
#pragma GCC diagnostic pop
} // namespace OrvexEngine::UI
