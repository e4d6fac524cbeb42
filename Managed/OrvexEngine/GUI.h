#pragma once

#include "Managed/OrvexEngine/Values/Rect.h"
#include "Platform/Moxtar/Delegate.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Object.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace OrvexEngine
{
class GUISkin;
class GUIStyle;
class Texture;

// The text, image and tooltip of one GUI element.
class GUIContent : public System::Object
{
public:
    void _ctor();
    void _ctor(System::String* text);

    // The shared temporary with this text; valid until the pass ends.
    static GUIContent* TempText(System::String* text);
    static void ClearTempContents();

    // Read by the native side in this order.
    System::String* m_Text;
    Texture* m_Image;
    System::String* m_Tooltip;

    static inline GUIContent* s_TempText = nullptr;
    static inline GUIContent* s_TempImage = nullptr;
    static inline GUIContent* s_TempTextImage = nullptr;
    // Passed where no content is meant; the native side's messages name it.
    static inline GUIContent* s_None = nullptr;

    // The temporaries and the empty content, made once on first use.
    static void MakeStatics();
};

// Raised by GUI code to end its pass without an error report.
class GUIExitRequest : public System::Exception
{
};

// The callback of a GUI window: gets the window's ID.
class GUIWindowCallback : public Moxtar::TypedDelegate<GUIWindowCallback, void(int32_t)>
{
public:
    static Moxtar::Class* BuildClass();
};

class GUIUtility : public System::Object
{
public:
    // Called by the engine around each owner pass.
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    // Layout type 0 none, 1 normal layout, 2 screen layout.
    static void EndGUI(int32_t layoutType);
    // True for an exit request (also as the inner exception): the pass ends silently.
    static bool EndGUIFromException(System::Exception* exception);
    // Raises an argument error outside a GUI pass.
    static void RequireGUIDepth();

    static int32_t GetControlID(int32_t hint, int32_t focus);
    static GUISkin* GetDefaultSkin();
    static float GetPixelsPerPoint();
    static System::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(System::String* text);

    static int32_t Internal_GetGUIDepth();
    static GUISkin* Internal_GetDefaultSkin(int32_t skinMode);
    static float Internal_GetPixelsPerPoint();
    static void Internal_ExitGUI();

    static inline int32_t s_DefaultSkinMode = 0;
    static inline int32_t s_PassInstanceID = 0;
};

class GUI : public System::Object
{
public:
    static GUISkin* GetSkin();
    // Null selects the default skin.
    static void SetSkin(GUISkin* skin);
    static void ApplySkin(GUISkin* skin);

    static void DrawTextLabel(Rect position, System::String* text, GUIStyle* style);
    static void DrawLabel(Rect position, GUIContent* content, GUIStyle* style);
    // Drawn with style slot 1 of the current skin.
    static bool TextButton(Rect position, System::String* text);
    static bool TextButton(Rect position, System::String* text, GUIStyle* style);
    static bool DoButton(Rect position, GUIContent* content, void* style);
    static void set_changed(bool changed);
    // Called by the engine to run one window's callback.
    static void CallWindowDelegate(GUIWindowCallback* callback, int32_t id, GUISkin* skin, int32_t forceSize,
                                   float width, float height, GUIStyle* style);

    static inline GUISkin* s_Skin = nullptr;
    static int32_t LabelHint();
};
} // namespace OrvexEngine
