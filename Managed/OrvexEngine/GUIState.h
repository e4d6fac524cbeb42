#pragma once

// State classes of the immediate-mode GUI: the text-editing state and the
// stack the GUI keeps its states on.

#include "Managed/OrvexEngine/Values/Rect.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
class GUIContent;
class GUIStyle;

// The editing state of a text control: its content and style, where the
// cursor and the selection stand and how far the text is scrolled.
class GUITextEditState : public System::Object
{
public:
    // Empty content, the shared empty style, no scroll, nothing selected.
    void _ctor();

    GUIContent* content;
    GUIStyle* style;
    Rect position;
    int32_t controlID;
    bool multiline;
    bool hasHorizontalCursor;
    bool isPasswordField;
    Vector2 scrollOffset;
    int32_t cursorIndex;
    int32_t selectIndex;
    Vector2 graphicalCursorPos;
    Vector2 graphicalSelectCursorPos;
    // The cursor's column remembered while it moves between lines; -1 for none.
    int32_t rememberedCursorIndex;
    bool hasFocus;
};

// A last-in first-out stack of objects.
class ObjectStack : public System::Object
{
public:
    void _ctor();

    int32_t get_Count() { return m_Items->get_Count(); }
    void Push(System::Object* item) { m_Items->Add(item); }
    // Raises InvalidOperationException when empty.
    System::Object* Pop();
    System::Object* Peek();

    System::Collections::Generic::List<System::Object*>* m_Items;
};
} // namespace OrvexEngine
