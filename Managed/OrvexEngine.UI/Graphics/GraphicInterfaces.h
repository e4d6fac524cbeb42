#pragma once

// What components beside a graphic can do to it: veto a raycast, change the
// material it renders with, rewrite its mesh; and what masks ask of the
// graphics below them.

#include "Managed/OrvexEngine/Values/Rect.h"
#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
class Camera;
class Material;
class Mesh;
class RectTransform;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
class VertexHelper;

class ICanvasRaycastFilter
{
public:
    virtual bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) = 0;
};

class IMaterialModifier
{
public:
    virtual Material* GetModifiedMaterial(Material* baseMaterial) = 0;
};

class IMeshModifier
{
public:
    // The legacy generation path's form.
    [[deprecated("use IMeshModifier.ModifyMesh (VertexHelper verts) instead")]] virtual void ModifyMesh(Mesh* mesh) = 0;
    virtual void ModifyMesh(VertexHelper* verts) = 0;
};

class IMaskable
{
public:
    virtual void RecalculateMasking() = 0;
};

class IClippable
{
public:
    // Finds the clipping parent again.
    virtual void RecalculateClipping() = 0;
    virtual RectTransform* get_rectTransform() = 0;
    virtual void Cull(Rect clipRect, bool validRect) = 0;
    virtual void SetClipRect(Rect value, bool validRect) = 0;
};
} // namespace OrvexEngine::UI
