#pragma once

#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Platform/Moxtar/Object.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace OrvexEngine
{
class Font;
class GUIContent;
class GUIStyle;
class Texture2D;

// Four sides of a rectangle in native memory: owned when made on its own,
// borrowed from a style (which it keeps alive) when it is a part of one.
class RectOffset : public System::Object
{
public:
    void _ctor() { Init(); }
    void _ctor(GUIStyle* source, void* address);
    void Finalize() override;

    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();
    System::String* ToString() override;

    void* m_NativePtr;
    GUIStyle* m_OwnerStyle;

private:
    void Init();
    void Cleanup();
};

// The look of one state of a style; owned or borrowed like RectOffset.
class GUIStyleState : public System::Object
{
public:
    void _ctor() { Init(); }
    void _ctor(GUIStyle* source, void* address);
    void Finalize() override;

    void SetTextColor(Color color);

    void* m_NativePtr;
    GUIStyle* m_OwnerStyle;
    // Read once when a borrowed state is made.
    Texture2D* m_Background;

private:
    void Init();
    void Cleanup();
    Texture2D* GetBackgroundInternal();
};

// A style in native memory, owned by this object, with cached wrappers of
// the parts script code asks for.
class GUIStyle : public System::Object
{
public:
    void _ctor() { Init(); }
    // A null other is rejected by the native side.
    void _ctor(GUIStyle* other) { InitCopy(other); }
    void Finalize() override;

    // Borrowed wrappers of the style's parts, made on first use.
    GUIStyleState* GetNormalState();
    RectOffset* GetMargin();
    RectOffset* GetPadding();

    void DrawContent(Rect position, GUIContent* content, int32_t controlID)
    {
        DrawContent(position, content, controlID, false);
    }
    // A null content logs an error and draws nothing.
    void DrawContent(Rect position, GUIContent* content, int32_t controlID, bool on);

    System::String* get_name();
    void set_name(System::String* name);
    void set_alignment(int32_t alignment);
    void set_wordWrap(bool wordWrap);
    void set_fontSize(int32_t size);
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool stretch);
    bool get_stretchHeight();
    void set_stretchHeight(bool stretch);

    // A style with nothing changed, shared.
    static GUIStyle* GetEmptyStyle();
    // The active skin's style of that name; without an active skin an error
    // and the skin error style.
    static GUIStyle* FromName(System::String* name);
    static void SetDefaultFont(Font* font);
    System::String* ToString() override;

    void* m_NativePtr;
    GUIStyleState* m_NormalState;
    RectOffset* m_Margin;
    RectOffset* m_Padding;

    static inline GUIStyle* s_EmptyStyle = nullptr;

private:
    void Init();
    void InitCopy(GUIStyle* other);
    void Cleanup();
    void* GetStyleStatePtr(int32_t index);
    void* GetRectOffsetPtr(int32_t index);
    void Internal_Draw2(Rect position, GUIContent* content, int32_t controlID, bool on);
};
} // namespace OrvexEngine
