/*
 * Gives a text-editing state its starting values and implements a stack of objects over a list,
 * then registers both classes under their managed names. The end of the list is the top of the
 * stack: pushes append there, and Pop relies on Peek for both the value and the empty check.
 */
#include "Managed/OrvexEngine/GUIState.h"

#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUIStyle.h"

namespace OrvexEngine
{
void GUITextEditState::_ctor()
{
    content = Moxtar::New<GUIContent>();
    // This style is the one shared object, not a copy, so a change made through this field shows
    // wherever the empty style is used.
    style = GUIStyle::GetEmptyStyle();
    scrollOffset = Vector2{0.0f, 0.0f};
    rememberedCursorIndex = -1;
}

void ObjectStack::_ctor()
{
    m_Items = System::Collections::Generic::List<System::Object*>::New();
}

System::Object* ObjectStack::Peek()
{
    // Without this check an empty list would be read at index -1; with three items the top is
    // index 2.
    if (m_Items->get_Count() == 0)
        Moxtar::ThrowInvalidOperation("Stack empty.");
    return m_Items->get_Item(m_Items->get_Count() - 1);
}

System::Object* ObjectStack::Pop()
{
    // Peek has to come first: it raises the error on an empty stack before RemoveAt can be given
    // -1.
    System::Object* top = Peek();
    m_Items->RemoveAt(m_Items->get_Count() - 1);
    return top;
}

namespace
{
// The last two fields are public in C++ but registered as private.
const auto s_GUITextEditState =
    Moxtar::ClassBuilder<GUITextEditState>("OrvexEngine.dll", "OrvexEngine", "GUITextEditState")
        .Field("content", &GUITextEditState::content)
        .Field("style", &GUITextEditState::style)
        .Field("position", &GUITextEditState::position)
        .Field("controlID", &GUITextEditState::controlID)
        .Field("multiline", &GUITextEditState::multiline)
        .Field("hasHorizontalCursor", &GUITextEditState::hasHorizontalCursor)
        .Field("isPasswordField", &GUITextEditState::isPasswordField)
        .Field("scrollOffset", &GUITextEditState::scrollOffset)
        .Field("cursorIndex", &GUITextEditState::cursorIndex)
        .Field("selectIndex", &GUITextEditState::selectIndex)
        .Field("graphicalCursorPos", &GUITextEditState::graphicalCursorPos)
        .Field("graphicalSelectCursorPos", &GUITextEditState::graphicalSelectCursorPos)
        .Field("rememberedCursorIndex", &GUITextEditState::rememberedCursorIndex, Moxtar::kFieldPrivate)
        .Field("hasFocus", &GUITextEditState::hasFocus, Moxtar::kFieldPrivate)
        .Constructor<&GUITextEditState::_ctor>();
const auto s_ObjectStack = Moxtar::ClassBuilder<ObjectStack>("OrvexEngine.dll", "OrvexEngine", "ObjectStack")
                               .Field("m_Items", &ObjectStack::m_Items, Moxtar::kFieldPrivate)
                               .Constructor<&ObjectStack::_ctor>();
} // namespace
} // namespace OrvexEngine
