#pragma once

// The texts that use each font, told to regenerate when that font's glyph
// texture was rebuilt (a dynamic font rebuilds it when new characters do not
// fit).

#include "Managed/OrvexEngine/Font.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine::UI
{
class Text;

class FontUpdateTracker : public System::Object
{
public:
    using TextList = System::Collections::Generic::List<Text*>;
    using TrackedTexts = System::Collections::Generic::Dictionary<Font*, TextList*>;

    // Nothing for a text without a font; a text is listed once.
    static void TrackText(Text* t);
    static void UntrackText(Text* t);
    // The handler of the fonts' texture-rebuilt notification.
    static void RebuildForFont(Font* f);

    static TrackedTexts* m_Tracked;
    // Subscribed to the notification with the first font tracked, for good.
    static System::Action<Font*>* s_RebuildHandler;
};
} // namespace OrvexEngine::UI
