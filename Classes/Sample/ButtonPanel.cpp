/*
 * Draws a button and logs both its clicks and its changes of colour, all from the one GUI message.
 * Each OnGUI call offers the button the current event, and only a repaint goes on to the pixel
 * check. The counters tie the two kinds of log line together, since a click names the number of
 * repaints seen before it.
 */
#include "Classes/Sample/ButtonPanel.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Classes/Sample/ScreenPixel.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
using OrvexEngine::Debug;
using OrvexEngine::Event;
using OrvexEngine::Screen;

void ButtonPanel::_ctor()
{
    caption = Moxtar::NewString(u"Press");
}

void ButtonPanel::OnGUI()
{
    const float width = float(Screen::get_width());
    const float height = float(Screen::get_height());
    // The middle half of the screen, in GUI coordinates (from the top left).
    const OrvexEngine::Rect button{width / 4.0f, height / 4.0f, width / 2.0f, height / 2.0f};
    // The button is called before the event type is tested, because it needs the input events as
    // well as the repaints; returning earlier for other events would lose the clicks.
    if (OrvexEngine::GUI::TextButton(button, caption))
    {
        ++clicks;
        Debug::Log(Moxtar::Format(Moxtar::NewString(u"orvex-player: Sample.ButtonPanel click {0} after repaint {1}"),
                                  clicks, repaints));
    }
    if (Event::get_current()->get_type() != Event::kRepaintType)
        return;
    // Raised before the read, so the first repaint is reported as number 1.
    ++repaints;
    // In the lower half of the button, away from its text (top left) and its
    // edges: pixels count from the bottom of the screen.
    const ScreenPixel seen = ReadScreenPixel(pixel, width / 2.0f, height * 3.0f / 8.0f);
    // A shown of 0 matches no packed colour, so the first repaint is reported as look 1.
    if (seen.Packed() == shown)
        return;
    shown = seen.Packed();
    // Counts changes, not distinct colours: a button that goes from one colour to a second and
    // back again gives looks 1, 2 and 3.
    ++changes;
    Debug::Log(Moxtar::Format(
        Moxtar::NewString(u"orvex-player: Sample.ButtonPanel sees ({0}, {1}, {2}) as look {3} at repaint {4}"), seen.r,
        seen.g, seen.b, changes, repaints));
}

static const auto s_ButtonPanel = Moxtar::ClassBuilder<ButtonPanel>(kSampleAssemblyName, "Sample", "ButtonPanel")
                                      .Parent<OrvexEngine::MoxtarBehaviour>()
                                      .Field("caption", &ButtonPanel::caption)
                                      .Field("pixel", &ButtonPanel::pixel, Moxtar::kFieldPrivate)
                                      .Field("shown", &ButtonPanel::shown, Moxtar::kFieldPrivate)
                                      .Field("repaints", &ButtonPanel::repaints, Moxtar::kFieldPrivate)
                                      .Field("changes", &ButtonPanel::changes, Moxtar::kFieldPrivate)
                                      .Field("clicks", &ButtonPanel::clicks, Moxtar::kFieldPrivate)
                                      .Constructor<&ButtonPanel::_ctor>()
                                      .Method<&ButtonPanel::OnGUI>("OnGUI");
} // namespace Sample
