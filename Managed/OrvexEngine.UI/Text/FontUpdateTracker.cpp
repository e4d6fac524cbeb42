/*
 * Keeps a static map from font to the texts using it and passes a font's texture rebuild on to
 * those texts. Tracking the first font subscribes the handler; a font's entry is created with its
 * first text and removed with its last. Both tracking calls look up the text's current font, so a
 * text must be untracked before its font changes.
 */
#include "Managed/OrvexEngine.UI/Text/FontUpdateTracker.h"

#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"

namespace OrvexEngine::UI
{
namespace
{
const auto s_FontUpdateTracker =
    Moxtar::ClassBuilder<FontUpdateTracker>(kUIAssemblyName, kUINamespace, "FontUpdateTracker")
        .StaticField("m_Tracked", &FontUpdateTracker::m_Tracked, Moxtar::kFieldPrivate)
        .StaticField("s_RebuildHandler", &FontUpdateTracker::s_RebuildHandler, Moxtar::kFieldPrivate)
        .Method<&FontUpdateTracker::TrackText>("TrackText")
        .Method<&FontUpdateTracker::UntrackText>("UntrackText")
        .Method<&FontUpdateTracker::RebuildForFont>("RebuildForFont");

// Creates the map on first use. Code that has gone through here may then use m_Tracked directly,
// as the Add and Remove calls below do.
FontUpdateTracker::TrackedTexts* Tracked()
{
    if (FontUpdateTracker::m_Tracked == nullptr)
        FontUpdateTracker::m_Tracked = FontUpdateTracker::TrackedTexts::New();
    return FontUpdateTracker::m_Tracked;
}
} // namespace

FontUpdateTracker::TrackedTexts* FontUpdateTracker::m_Tracked = nullptr;
System::Action<Font*>* FontUpdateTracker::s_RebuildHandler = nullptr;

void FontUpdateTracker::TrackText(Text* t)
{
    Font* font = t->get_font();
    if (!OrvexEngine::Object::op_Implicit(font))
        return;
    TextList* exists = nullptr;
    if (!Tracked()->TryGetValue(font, exists))
    {
        if (s_RebuildHandler == nullptr)
        {
            s_RebuildHandler = System::Action<Font*>::Create<&FontUpdateTracker::RebuildForFont>();
            Font::add_textureRebuilt(s_RebuildHandler);
        }
        exists = TextList::New();
        m_Tracked->Add(font, exists);
    }
    if (!exists->Contains(t))
        exists->Add(t);
}

void FontUpdateTracker::UntrackText(Text* t)
{
    Font* font = t->get_font();
    TextList* texts = nullptr;
    if (!OrvexEngine::Object::op_Implicit(font) || !Tracked()->TryGetValue(font, texts))
        return;
    texts->Remove(t);
    // Dropping the empty list keeps the map from holding on to a font that no text uses.
    if (texts->get_Count() == 0)
        m_Tracked->Remove(font);
}

void FontUpdateTracker::RebuildForFont(Font* f)
{
    TextList* texts = nullptr;
    if (!Tracked()->TryGetValue(f, texts))
        return;
    // The count is read anew on each pass because a callback can shrink the list. With A, B, C and
    // B removing itself at i = 1, C moves to slot 1; i steps back to 0 and the increment returns
    // to C.
    for (int32_t i = 0; i < texts->get_Count(); ++i)
    {
        Text* text = (*texts)[i];
        text->FontTextureChanged();
        // A text that is gone untracks itself: the next one moved into its place.
        if (i < texts->get_Count() && (*texts)[i] != text)
            --i;
    }
}
} // namespace OrvexEngine::UI
