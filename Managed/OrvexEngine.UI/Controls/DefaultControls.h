#pragma once

// Ready-made controls: each create operation builds a control as a tree of
// new objects (a root with a rect transform, the children it needs, their
// graphics and the control itself, wired together) and returns the root,
// not yet parented. The sprites come from a record the caller fills; any of
// them may be missing.

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
class Sprite;
}

namespace OrvexEngine::UI
{
class Selectable;
class Text;

class DefaultControls : public System::Object
{
public:
    struct Resources
    {
        // Button, toggle box, slider fill, scrollbar handle, drop-down box and list.
        Sprite* standardSprite;
        // Panel, slider track, scrollbar track, scroll view.
        Sprite* backgroundSprite;
        Sprite* inputFieldSprite;
        // The slider's handle.
        Sprite* knobSprite;
        // The check marks of toggles and drop-down items.
        Sprite* checkmarkSprite;
        // The drop-down's arrow.
        Sprite* arrowSprite;
        // The viewport masks of the drop-down list and the scroll view.
        Sprite* maskSprite;
    };

    static GameObject* CreatePanel(Resources resources);
    static GameObject* CreateButton(Resources resources);
    static GameObject* CreateText(Resources resources);
    static GameObject* CreateImage(Resources resources);
    static GameObject* CreateRawImage(Resources resources);
    static GameObject* CreateSlider(Resources resources);
    static GameObject* CreateScrollbar(Resources resources);
    static GameObject* CreateToggle(Resources resources);
    static GameObject* CreateInputField(Resources resources);
    static GameObject* CreateDropdown(Resources resources);
    static GameObject* CreateScrollView(Resources resources);

    // A new object with a rect transform of that size.
    static GameObject* CreateUIElementRoot(System::String* name, Vector2 size);
    // A new object with a rect transform, put under the parent.
    static GameObject* CreateUIObject(System::String* name, GameObject* parent);
    // Puts the child under the parent, keeping its local values, on the
    // parent's layer; nothing without a parent.
    static void SetParentAndAlign(GameObject* child, GameObject* parent);
    static void SetLayerRecursively(GameObject* go, int32_t layer);
    static void SetDefaultTextValues(Text* text);
    // The colours of a created selectable's transition: the default colour
    // block, which its highlighted, pressed and disabled states keep (the
    // factory applies no grey levels of its own).
    static void SetDefaultColorTransitionValues(Selectable* selectable);
};
} // namespace OrvexEngine::UI
