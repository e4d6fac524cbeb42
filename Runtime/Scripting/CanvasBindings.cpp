/*
 * Gives scripts access to native canvases, canvas groups and the rect transform helpers. A call
 * arrives in a flat function holding script objects; the function finds the native object behind
 * them, forwards to it, and hands back a plain value or a script object. Objects that a call
 * cannot do without go through ScriptingObjectToNativeOrThrow, while optional ones go through
 * ScriptObjectCachedPtr, which can yield null. Nothing is reachable from scripts until the
 * register functions at the end have tied each function to its script name.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/RectTransformUtility.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"

namespace
{
// The result is dereferenced with no null test, so the canvas natives rely on the conversion
// raising, and not returning, when self has no native canvas behind it.
UI::Canvas& CanvasOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<UI::Canvas>(self);
}

int32_t Canvas_get_renderMode(ScriptObject* self)
{
    return CanvasOf(self).GetRenderMode();
}

bool Canvas_get_isRootCanvas(ScriptObject* self)
{
    return CanvasOf(self).IsRootCanvas();
}

// Scripts cannot hold a native pointer, so the camera is turned into its script object on the way
// out.
ScriptObject* Canvas_get_worldCamera(ScriptObject* self)
{
    return GetOrCreateScriptObject(CanvasOf(self).GetWorldCamera());
}

float Canvas_get_scaleFactor(ScriptObject* self)
{
    return CanvasOf(self).GetScaleFactor();
}

void Canvas_set_scaleFactor(ScriptObject* self, float value)
{
    CanvasOf(self).SetScaleFactor(value);
}

float Canvas_get_referencePixelsPerUnit(ScriptObject* self)
{
    return CanvasOf(self).GetReferencePixelsPerUnit();
}

void Canvas_set_referencePixelsPerUnit(ScriptObject* self, float value)
{
    CanvasOf(self).SetReferencePixelsPerUnit(value);
}

bool Canvas_get_pixelPerfect(ScriptObject* self)
{
    return CanvasOf(self).GetPixelPerfect();
}

// Without a manager no canvas is listed: the list is empty.
int32_t Canvas_get_renderOrder(ScriptObject* self)
{
    // Resolved before the manager is asked for, so a bad self raises even when there is no
    // manager.
    const UI::Canvas& canvas = CanvasOf(self);
    const CanvasManager* manager = GetCanvasManagerPtr();
    return manager != nullptr ? manager->GetRenderOrder(&canvas) : 0;
}

bool Canvas_get_overrideSorting(ScriptObject* self)
{
    return CanvasOf(self).GetOverrideSorting();
}

void Canvas_set_overrideSorting(ScriptObject* self, bool value)
{
    CanvasOf(self).SetOverrideSorting(value);
}

int32_t Canvas_get_sortingOrder(ScriptObject* self)
{
    return CanvasOf(self).GetSortingOrder();
}

void Canvas_set_sortingOrder(ScriptObject* self, int32_t value)
{
    CanvasOf(self).SetSortingOrder(value);
}

int32_t Canvas_get_sortingLayerID(ScriptObject* self)
{
    return CanvasOf(self).GetSortingLayerID();
}

void Canvas_set_sortingLayerID(ScriptObject* self, int32_t value)
{
    CanvasOf(self).SetSortingLayerID(value);
}

// A static native: it takes no self, and the material it returns belongs to no particular canvas.
ScriptObject* Canvas_GetDefaultCanvasMaterial()
{
    return GetOrCreateScriptObject(UI::GetDefaultCanvasMaterial());
}

// Plays the part for canvas groups that CanvasOf plays for canvases, with the same reliance on the
// conversion raising for a bad self.
UI::CanvasGroup& GroupOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<UI::CanvasGroup>(self);
}

float CanvasGroup_get_alpha(ScriptObject* self)
{
    return GroupOf(self).GetAlpha();
}

void CanvasGroup_set_alpha(ScriptObject* self, float value)
{
    GroupOf(self).SetAlpha(value);
}

// This flag and the two after it are bound for reading only; alpha is the one group value here
// that also has a setter.
bool CanvasGroup_get_interactable(ScriptObject* self)
{
    return GroupOf(self).GetInteractable();
}

bool CanvasGroup_get_blocksRaycasts(ScriptObject* self)
{
    return GroupOf(self).GetBlocksRaycasts();
}

bool CanvasGroup_get_ignoreParentGroups(ScriptObject* self)
{
    return GroupOf(self).GetIgnoreParentGroups();
}

// The rect is required and the camera is optional: a null camera pointer is handed on to the
// helper as it is. The point comes by address and is read without a test, so the script side must
// pass a real one.
bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptObject* rect, const Vector2f* screenPoint,
                                                                     ScriptObject* camera)
{
    RectTransform& native = *ScriptingObjectToNativeOrThrow<RectTransform>(rect);
    // The cast does not check the type. It holds because the script declaration admits only a
    // camera in this position.
    return RectTransformUtility::RectangleContainsScreenPoint(native, *screenPoint,
                                                              static_cast<Camera*>(ScriptObjectCachedPtr(camera)));
}

// The adjusted point leaves through the last parameter and not as a return value, so result must
// point to writable storage. Neither the element nor the canvas is demanded here; null pointers go
// on to the helper.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptObject* element,
                                                         ScriptObject* canvas, Vector2f* result)
{
    *result = RectTransformUtility::PixelAdjustPoint(*point, static_cast<Transform*>(ScriptObjectCachedPtr(element)),
                                                     static_cast<UI::Canvas*>(ScriptObjectCachedPtr(canvas)));
}

// Unlike PixelAdjustPoint, this one returns its struct by value, so the two script declarations
// differ in shape as well as in name.
Rectf RectTransformUtility_PixelAdjustRect(ScriptObject* rect, ScriptObject* canvas)
{
    return RectTransformUtility::PixelAdjustRect(static_cast<RectTransform*>(ScriptObjectCachedPtr(rect)),
                                                 static_cast<UI::Canvas*>(ScriptObjectCachedPtr(canvas)));
}
} // namespace

// Each string joins the script class and method name and must match the script declaration
// exactly. The function pointer beside it must have that declaration's parameters and return type,
// so a change to a signature above needs the same change on the script side.
void RegisterCanvasBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Canvas::get_renderMode", &Canvas_get_renderMode},
        {"OrvexEngine.Canvas::get_isRootCanvas", &Canvas_get_isRootCanvas},
        {"OrvexEngine.Canvas::get_worldCamera", &Canvas_get_worldCamera},
        {"OrvexEngine.Canvas::get_scaleFactor", &Canvas_get_scaleFactor},
        {"OrvexEngine.Canvas::set_scaleFactor", &Canvas_set_scaleFactor},
        {"OrvexEngine.Canvas::get_referencePixelsPerUnit", &Canvas_get_referencePixelsPerUnit},
        {"OrvexEngine.Canvas::set_referencePixelsPerUnit", &Canvas_set_referencePixelsPerUnit},
        {"OrvexEngine.Canvas::get_pixelPerfect", &Canvas_get_pixelPerfect},
        {"OrvexEngine.Canvas::get_renderOrder", &Canvas_get_renderOrder},
        {"OrvexEngine.Canvas::get_overrideSorting", &Canvas_get_overrideSorting},
        {"OrvexEngine.Canvas::set_overrideSorting", &Canvas_set_overrideSorting},
        {"OrvexEngine.Canvas::get_sortingOrder", &Canvas_get_sortingOrder},
        {"OrvexEngine.Canvas::set_sortingOrder", &Canvas_set_sortingOrder},
        {"OrvexEngine.Canvas::get_sortingLayerID", &Canvas_get_sortingLayerID},
        {"OrvexEngine.Canvas::set_sortingLayerID", &Canvas_set_sortingLayerID},
        {"OrvexEngine.Canvas::GetDefaultCanvasMaterial", &Canvas_GetDefaultCanvasMaterial},
    });
}

void RegisterCanvasGroupBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.CanvasGroup::get_alpha", &CanvasGroup_get_alpha},
        {"OrvexEngine.CanvasGroup::set_alpha", &CanvasGroup_set_alpha},
        {"OrvexEngine.CanvasGroup::get_interactable", &CanvasGroup_get_interactable},
        {"OrvexEngine.CanvasGroup::get_blocksRaycasts", &CanvasGroup_get_blocksRaycasts},
        {"OrvexEngine.CanvasGroup::get_ignoreParentGroups", &CanvasGroup_get_ignoreParentGroups},
    });
}

// The entries with INTERNAL_CALL in their names are the ones that take vectors by address;
// PixelAdjustRect takes no vector and has a plain name.
void RegisterRectTransformUtilityBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
         &RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint},
        {"OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
         &RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint},
        {"OrvexEngine.RectTransformUtility::PixelAdjustRect", &RectTransformUtility_PixelAdjustRect},
    });
}
