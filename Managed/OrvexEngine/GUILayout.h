#pragma once

#include "Managed/OrvexEngine/Values/Rect.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine
{
class GUIStyle;
class RectOffset;

// One size rule for a layout item; the value is a boxed float or int.
class GUILayoutConstraint : public System::Object
{
public:
    enum Kind
    {
        kExactWidth = 0,
        kExactHeight = 1,
        kWidthAtLeast = 2,
        kWidthAtMost = 3,
        kHeightAtLeast = 4,
        kHeightAtMost = 5,
        kWidthStretch = 6,
        kHeightStretch = 7,
        kItemGap = 13,
    };

    void _ctor(int32_t kind, System::Object* value)
    {
        m_Kind = kind;
        m_Value = value;
    }

    int32_t m_Kind;
    System::Object* m_Value;
};

class GUILayoutSizes : public System::Object
{
public:
    static GUILayoutConstraint* ExactWidth(float width);
    static GUILayoutConstraint* ExactHeight(float height);
};

// A placed element: its size limits, its share of spare room, its style
// (which gives its margin) and the rectangle the layout gives it.
class GUILayoutItem : public System::Object
{
public:
    void _ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);

    virtual RectOffset* GetMargin();
    virtual void ComputeWidth() {}
    virtual void ComputeHeight() {}
    virtual void PlaceHorizontally(float x, float width);
    virtual void PlaceVertically(float y, float height);
    virtual void TakeStyleSettings(GUIStyle* style);
    virtual void ApplyConstraints(Moxtar::Array<GUILayoutConstraint*>* constraints);
    GUIStyle* GetStyle() { return m_Style; }
    void SetStyle(GUIStyle* style);
    // A line of debug text: style, class, rectangle, limits, stretch markers.
    System::String* ToString() override;

    float m_MinWidth;
    float m_MaxWidth;
    float m_MinHeight;
    float m_MaxHeight;
    Rect m_Rect;
    int32_t m_StretchWidth;
    int32_t m_StretchHeight;
    GUIStyle* m_Style;

    // Indentation of the debug texts, raised inside containers.
    static inline int32_t s_Indent = 0;

protected:
    static System::String* Indentation();
};

// Items stacked top to bottom (vertical) or side by side, sized in two
// passes per direction: limits bottom-up, then placement top-down.
class GUILayoutContainer : public GUILayoutItem
{
public:
    void _ctor();

    RectOffset* GetMargin() override { return m_OwnMargin; }
    void ComputeWidth() override;
    void ComputeHeight() override;
    void PlaceHorizontally(float x, float width) override;
    void PlaceVertically(float y, float height) override;
    void TakeStyleSettings(GUIStyle* style) override;
    void ApplyConstraints(Moxtar::Array<GUILayoutConstraint*>* constraints) override;
    // The container's line, then its items' lines indented, then a closing line.
    System::String* ToString() override;

    System::Collections::Generic::List<GUILayoutItem*>* m_Items;
    bool m_Vertical;
    float m_ItemGap;
    bool m_IsWindow;
    int32_t m_WindowID;
    int32_t m_StretchCountX;
    int32_t m_StretchCountY;
    bool m_HeightConstrained;
    bool m_WidthConstrained;
    float m_ItemsMinWidth;
    float m_ItemsMaxWidth;
    float m_ItemsMinHeight;
    float m_ItemsMaxHeight;
    RectOffset* m_OwnMargin;
};

// The layout tree of one pass or window, kept between the events of a frame.
class GUILayoutRecord : public System::Object
{
public:
    void _ctor();

    GUILayoutContainer* m_RootContainer;
    System::Collections::Generic::List<GUILayoutContainer*>* m_ContainerStack;
    GUILayoutContainer* m_WindowContainer;
};

class GUILayoutUtility : public System::Object
{
public:
    using RecordMap = System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>;

    // The record of the ID, made when missing, becomes the active one.
    static GUILayoutRecord* SelectLayoutRecord(int32_t id, bool isWindow);
    static void BeginLayout(int32_t instanceID);
    static void BeginWindowLayout(int32_t windowID, GUIStyle* style, Moxtar::Array<GUILayoutConstraint*>* constraints);
    static void PerformLayout();
    static void PerformScreenLayout();
    static void LayoutWindowContainers(GUILayoutContainer* windows);
    static void LayoutContainer(GUILayoutContainer* container);
    static GUIStyle* GetSpacerStyle();
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect rect);

    static RecordMap* GetLayoutRecords();
    static RecordMap* GetWindowRecords();
    static GUILayoutRecord* GetActiveRecord();

    static inline RecordMap* s_LayoutRecords = nullptr;
    static inline RecordMap* s_WindowRecords = nullptr;
    static inline GUILayoutRecord* s_ActiveRecord = nullptr;
    static inline GUIStyle* s_SpacerStyle = nullptr;

private:
    static void BeginRecordLayout(GUILayoutRecord* record, GUIStyle* style, int32_t windowID,
                                  Moxtar::Array<GUILayoutConstraint*>* constraints, bool isWindow);
    static void LayoutScreen(bool clampToMaximum);
};
} // namespace OrvexEngine
