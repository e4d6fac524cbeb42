/*
 * Turns session text into a device profile, launch options and events sorted by refresh, then
 * plays those events against an application in virtual time. Parsing splits each line into words,
 * picks a parser by the first word and fills a local session, so a bad line leaves the caller's
 * session untouched. HostSessionPlayer keeps a position in the sorted events and passes the due
 * ones to DispatchEvent, which calls the delegate, posts notifications or feeds in simulated
 * input. RunHeadlessApplication launches, then in each refresh plays events before the run loop's
 * pass, and terminates at the end.
 */
#include "Platform/Host/HostHeadless.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostGameControllers.h"
#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostReachability.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostSessionNotifications.h"
#include "Platform/Host/HostTextInput.h"
#include "Platform/Host/HostTouch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
// A day of refreshes bounds the stamps and keeps virtual time exact.
constexpr long kMaxRefresh = 60L * 60 * 60 * 24;
// Bounds of touch lines: finger names, tap counts and locations far beyond
// any screen.
constexpr long kMaxFinger = 1000000;
constexpr int kMaxTapCount = 1000;
constexpr double kMaxCoordinate = 1.0e6;
// A session numbers at most this many controllers.
constexpr int kMaxSessionControllers = 16;
// Capture labels become part of file names: short, and of characters that
// are safe in any file name.
constexpr size_t kMaxCaptureLabel = 64;

// An index into this table goes on as the event's phase, so the order must stay that of
// HostTouchPhase.
constexpr const char* kTouchPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
// In the order of HostControllerElement.
constexpr const char* kControllerElementNames[] = {
    "up",           "down",          "left",        "right",        "a",     "b",     "x",      "y",
    "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftx", "lefty", "rightx", "righty"};
// Guards the count only: two swapped names would still compile and make a line drive the wrong
// element, as the index is cast to HostControllerElement.
static_assert(std::size(kControllerElementNames) == kHostControllerElementCount);

// The words are views into the line, not copies, and TextAfter relies on that. A carriage return
// counts as a blank, so files with CRLF line ends split the same way.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    while (true)
    {
        const size_t begin = line.find_first_not_of(" \t\r");
        if (begin == std::string_view::npos)
            return words;
        line.remove_prefix(begin);
        // find_first_of gives npos when the word runs to the end, which min turns into the
        // remaining length.
        const size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

// The number must fill the whole word. "12x" fails, yet has already written 12 to the value, so
// callers must drop the value on false. A number too large for the type fails too.
template<class Number>
bool ParseNumber(std::string_view word, Number& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// A finite number within [low, high].
bool ParseBounded(std::string_view word, double& value, double low, double high)
{
    return ParseNumber(word, value) && std::isfinite(value) && value >= low && value <= high;
}

// The position found serves as an enum value in the event, so callers have to catch the -1 of an
// unknown name.
template<size_t N>
int IndexOfName(std::string_view word, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        if (word == names[i])
            return int(i);
    }
    return -1;
}

// The text of a text line: everything after the word "text" and the blank
// that follows it, with its escapes resolved. False for an unknown escape.
bool ParseTypedText(std::string_view rest, std::string& text)
{
    // Only one blank separates; further ones belong to the typed text.
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    // Lines are split at the newline alone, so a CRLF file leaves a carriage return here that
    // would otherwise be typed.
    while (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    text.clear();
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] != '\\')
        {
            text += rest[i];
            continue;
        }
        // Steps onto the escaped character; a backslash at the very end has none and is refused.
        // The four characters a\nb become three: a, a newline and b.
        if (++i == rest.size() || (rest[i] != 'n' && rest[i] != '\\'))
            return false;
        text += rest[i] == 'n' ? '\n' : '\\';
    }
    return !text.empty();
}

// The words are the refresh, "touch", finger, phase, x, y and perhaps a tap count; without the
// last the event keeps its default of 1. On false the event may be half filled, and
// ParseHostSession discards it.
bool ParseTouchLine(const std::vector<std::string_view>& words, HostSessionEvent& event)
{
    event.kind = HostSessionEvent::kTouch;
    if (words.size() != 6 && words.size() != 7)
        return false;
    event.phase = IndexOfName(words[3], kTouchPhaseNames);
    return ParseNumber(words[2], event.finger) && event.finger >= 0 && event.finger <= kMaxFinger && event.phase >= 0 &&
           ParseBounded(words[4], event.values[0], -kMaxCoordinate, kMaxCoordinate) &&
           ParseBounded(words[5], event.values[1], -kMaxCoordinate, kMaxCoordinate) &&
           (words.size() == 6 ||
            (ParseNumber(words[6], event.tapCount) && event.tapCount >= 0 && event.tapCount <= kMaxTapCount));
}

bool ParseControllerLine(const std::vector<std::string_view>& words, HostSessionEvent& event)
{
    event.kind = HostSessionEvent::kController;
    if (words.size() < 4 || !ParseNumber(words[2], event.controller) || event.controller < 1 ||
        event.controller > kMaxSessionControllers)
        return false;
    const std::string_view action = words[3];
    if (action == "connect" && words.size() == 5 && (words[4] == "extended" || words[4] == "basic"))
        event.controllerAction =
            words[4] == "extended" ? HostSessionEvent::kConnectExtended : HostSessionEvent::kConnectBasic;
    else if ((action == "disconnect" || action == "pause") && words.size() == 4)
        event.controllerAction = action == "pause" ? HostSessionEvent::kPause : HostSessionEvent::kDisconnect;
    else
    {
        // A connect, disconnect or pause with the wrong words also ends up here and is refused,
        // since none of them is an element name.
        event.controllerAction = HostSessionEvent::kSetElement;
        event.element = IndexOfName(action, kControllerElementNames);
        return event.element >= 0 && words.size() == 5 && ParseBounded(words[4], event.values[0], -1.0, 1.0);
    }
    return true;
}

bool ParseNetworkLine(const std::vector<std::string_view>& words, HostSessionEvent& event)
{
    static constexpr std::pair<std::string_view, uint32_t> kNetworks[] = {
        {"none", 0}, {"cellular", kHostReachable | kHostReachableViaCellular}, {"wifi", kHostReachable}};
    event.kind = HostSessionEvent::kNetwork;
    for (const auto& [name, flags] : kNetworks)
    {
        if (words.size() == 3 && words[2] == name)
        {
            event.reachability = flags;
            return true;
        }
    }
    return false;
}

bool IsCaptureLabel(std::string_view label)
{
    // isalnum is undefined for negative values other than EOF, which a signed char can hold, hence
    // the cast.
    return !label.empty() && label.size() <= kMaxCaptureLabel && std::all_of(label.begin(), label.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

// Each line sets one aspect of the profile; a later line with the same key replaces the earlier
// value.
bool ParseProfileLine(const std::vector<std::string_view>& words, HostDeviceProfile& profile)
{
    const std::string_view key = words[0];
    if (key == "model" && words.size() == 2)
        profile.model = std::string(words[1]);
    else if (key == "idiom" && words.size() == 2 && (words[1] == "phone" || words[1] == "tablet"))
        profile.idiom = words[1] == "phone" ? HostDeviceProfile::kPhone : HostDeviceProfile::kTablet;
    else if (key == "system" && words.size() == 2)
        profile.systemVersion = std::string(words[1]);
    else if (key == "vendor" && words.size() == 2 && IsUuidText(words[1]))
        profile.vendorIdentifier = std::string(words[1]);
    else if (key == "screen" && (words.size() == 4 || words.size() == 5))
    {
        // The numbers go into a copy first, so a line with a bad scale cannot leave a new width
        // beside the old scale.
        HostDeviceProfile parsed = profile;
        if (!ParseNumber(words[1], parsed.screenPoints.width) || !ParseNumber(words[2], parsed.screenPoints.height) ||
            !ParseNumber(words[3], parsed.scale) || parsed.screenPoints.width <= 0.0 ||
            parsed.screenPoints.height <= 0.0 || parsed.scale <= 0.0)
            return false;
        // The native scale follows the scale unless a fifth word sets it: "screen 400 700 3" gives
        // 3 for both, "screen 400 700 3 2.5" a native scale of 2.5.
        parsed.nativeScale = parsed.scale;
        if (words.size() == 5 && (!ParseNumber(words[4], parsed.nativeScale) || parsed.nativeScale <= 0.0))
            return false;
        profile = parsed;
    }
    else
        return false;
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day)
{
    // Years run from March here, which puts the leap day last in its year. January and February
    // belong to the year before: 1970-01-01 counts as year 1969, era 4, yearOfEra 369.
    year -= month <= 2;
    // Integer division rounds toward zero; the shift by 399 makes negative years round down, so
    // year -1 lies in era -1.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months are numbered from March as 0, and five months from March hold 153 days. January is
    // month 10: (153 * 10 + 2) / 5 gives 306 days before it. The -3 wraps as unsigned, and the sum
    // still comes out right.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// "date yyyy-mm-dd hh:mm:ss", years 1 to 9999.
bool ParseDateLine(const std::vector<std::string_view>& words, long long& date)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The lengths are tested first, so the fixed offsets that follow lie inside the words.
    if (words.size() != 3 || words[1].size() != 10 || words[2].size() != 8 || words[1][4] != '-' ||
        words[1][7] != '-' || words[2][2] != ':' || words[2][5] != ':' || !ParseNumber(words[1].substr(0, 4), year) ||
        !ParseNumber(words[1].substr(5, 2), month) || !ParseNumber(words[1].substr(8, 2), day) ||
        !ParseNumber(words[2].substr(0, 2), hour) || !ParseNumber(words[2].substr(3, 2), minute) ||
        !ParseNumber(words[2].substr(6, 2), second))
        return false;
    // February has 29 days here; the leap test below refuses the 29th in other years, so
    // 2000-02-29 passes and 1900-02-29 does not.
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return false;
    // 2015-06-01 09:00:00 is day 16587, so 16587 * 86400 + 9 * 3600 = 1433149200, the default
    // start date.
    date = DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// What follows the word in the line it lies in.
std::string_view TextAfter(std::string_view line, std::string_view word)
{
    // The word must be a view into this very line, because the offset comes from the two pointers.
    // For "5 text a b" and the word "text" the result is " a b", leading blank included.
    return line.substr(size_t(word.data() + word.size() - line.data()));
}

// `line` is the whole line, which the words lie in.
bool ParseEventLine(std::string_view line, const std::vector<std::string_view>& words, HostSessionEvent& event)
{
    // Refresh 0 is accepted although the run counts from 1; such an event is played at the first
    // refresh.
    if (words.size() < 2 || !ParseNumber(words[0], event.refresh) || event.refresh < 0 || event.refresh > kMaxRefresh)
        return false;
    static constexpr std::pair<std::string_view, HostSessionEvent::Kind> kPlain[] = {
        {"resign", HostSessionEvent::kResignActive},         {"activate", HostSessionEvent::kBecomeActive},
        {"background", HostSessionEvent::kEnterBackground},  {"foreground", HostSessionEvent::kEnterForeground},
        {"memorywarning", HostSessionEvent::kMemoryWarning}, {"terminate", HostSessionEvent::kTerminate}};
    for (const auto& [name, kind] : kPlain)
    {
        if (words[1] == name)
        {
            event.kind = kind;
            // A plain event with anything behind its word is refused.
            return words.size() == 2;
        }
    }
    if (words[1] == "rotate" && words.size() == 3)
    {
        event.kind = HostSessionEvent::kRotate;
        return ParseNumber(words[2], event.orientation) && event.orientation >= 1 && event.orientation <= 4;
    }
    if (words[1] == "openurl" && words.size() == 3)
    {
        event.kind = HostSessionEvent::kOpenURL;
        event.text = std::string(words[2]);
        return true;
    }
    if (words[1] == "touch")
        return ParseTouchLine(words, event);
    if (words[1] == "text")
    {
        event.kind = HostSessionEvent::kText;
        // Taken from the raw line, because the split words no longer tell how many blanks stood
        // between them.
        return ParseTypedText(TextAfter(line, words[1]), event.text);
    }
    if (words[1] == "acceleration" && words.size() == 5)
    {
        event.kind = HostSessionEvent::kAcceleration;
        // Far beyond what an accelerometer measures.
        constexpr double kMaxAcceleration = 1000.0;
        for (int i = 0; i < 3; ++i)
        {
            if (!ParseBounded(words[size_t(i) + 2], event.values[i], -kMaxAcceleration, kMaxAcceleration))
                return false;
        }
        return true;
    }
    if (words[1] == "controller")
        return ParseControllerLine(words, event);
    if (words[1] == "network")
        return ParseNetworkLine(words, event);
    if (words[1] == "capture" && words.size() == 3)
    {
        event.kind = HostSessionEvent::kCapture;
        event.text = std::string(words[2]);
        return IsCaptureLabel(event.text);
    }
    if (IsNotificationEventWord(words[1]))
        return ParseNotificationEvent(words[1], TextAfter(line, words[1]), event);
    return false;
}

void PostApplicationNotification(const char* name)
{
    GetDefaultNotificationCenter().Post(name, &GetSharedApplication());
}

// What the user does with the device during a run: the fingers on the screen
// and the controllers, by the session's numbers.
struct SessionInput
{
    HostTouchScreen touchScreen;
    // Indexed by the session's controller number from 1, so slot 0 stays null. Null marks a number
    // that is not connected.
    HostGameController* controllers[kMaxSessionControllers + 1] = {};

    // Runs when the player's state goes, so controllers a session left connected do not stay
    // behind for the next run.
    ~SessionInput()
    {
        for (HostGameController* controller : controllers)
            HostDisconnectGameController(controller);
    }
    void Control(const HostSessionEvent& event);
};

void SessionInput::Control(const HostSessionEvent& event)
{
    // The number is not checked here: ParseControllerLine has bounded it, and events built in code
    // must keep the same range. The reference lets the cases below change the slot itself.
    HostGameController*& controller = controllers[event.controller];
    switch (event.controllerAction)
    {
    case HostSessionEvent::kConnectExtended:
    case HostSessionEvent::kConnectBasic:
        // A connect for a number in use does nothing: "connect basic" after "connect extended"
        // leaves the extended controller.
        if (controller == nullptr)
            controller = HostConnectGameController(event.controllerAction == HostSessionEvent::kConnectExtended);
        return;
    case HostSessionEvent::kDisconnect:
        HostDisconnectGameController(controller);
        // An empty slot lets the number connect again and keeps the destructor from disconnecting
        // the same controller twice.
        controller = nullptr;
        return;
    case HostSessionEvent::kPause:
        if (controller != nullptr)
            controller->PressPause();
        return;
    case HostSessionEvent::kSetElement:
        if (controller != nullptr)
            HostSetControllerElement(*controller, HostControllerElement(event.element), float(event.values[0]));
        return;
    }
}

// `now` is the time of the refresh the event happens at.
void DispatchEvent(HostApplicationDelegate& delegate, const HostSessionEvent& event, SessionInput& input, double now,
                   const HostCaptureHandler& capture)
{
    HostApplication& application = GetSharedApplication();
    switch (event.kind)
    {
    // The four life-cycle cases call the delegate before they post, so observers run after the
    // delegate has reacted.
    case HostSessionEvent::kResignActive:
        delegate.WillResignActive();
        PostApplicationNotification(kHostApplicationWillResignActiveNotification);
        break;
    case HostSessionEvent::kBecomeActive:
        delegate.DidBecomeActive();
        PostApplicationNotification(kHostApplicationDidBecomeActiveNotification);
        break;
    case HostSessionEvent::kEnterBackground:
        delegate.DidEnterBackground();
        PostApplicationNotification(kHostApplicationDidEnterBackgroundNotification);
        break;
    case HostSessionEvent::kEnterForeground:
        delegate.WillEnterForeground();
        PostApplicationNotification(kHostApplicationWillEnterForegroundNotification);
        break;
    case HostSessionEvent::kMemoryWarning: delegate.DidReceiveMemoryWarning(); break;
    case HostSessionEvent::kRotate:
        application.SetDeviceOrientation(event.orientation);
        application.AttemptRotationToDeviceOrientation();
        break;
    case HostSessionEvent::kOpenURL: delegate.OpenURL({{"url", event.text}}); break;
    // PlayRefresh stops at a terminate event before dispatching it, so nothing is left to do here.
    case HostSessionEvent::kTerminate: break;
    case HostSessionEvent::kTouch:
        input.touchScreen.Touch(event.finger, event.phase, {event.values[0], event.values[1]}, now, event.tapCount);
        break;
    case HostSessionEvent::kText: HostTypeText(event.text); break;
    case HostSessionEvent::kAcceleration:
        HostDeliverAccelerometerSample({{event.values[0], event.values[1], event.values[2]}, now});
        break;
    case HostSessionEvent::kController: input.Control(event); break;
    case HostSessionEvent::kNetwork: HostSetDefaultRouteReachability(event.reachability); break;
    case HostSessionEvent::kCapture:
        // The handler is optional, and calling an empty std::function throws.
        if (capture)
            capture(event.text);
        break;
    case HostSessionEvent::kLocalNotification:
    case HostSessionEvent::kRemoteNotification:
    case HostSessionEvent::kDeviceToken:
    case HostSessionEvent::kRegistrationFailure: DeliverNotificationEvent(delegate, event); break;
    }
}
} // namespace

bool ParseHostSession(std::string_view text, HostSession& session, std::string& error)
{
    HostSession parsed;
    for (int lineNumber = 1; !text.empty(); ++lineNumber)
    {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::vector<std::string_view> words = SplitWords(line);
        // Only the view moves on; the line and its words still point into the caller's text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (words.empty() || words[0].front() == '#')
            continue;
        bool ok;
        if (words[0] == "date")
            ok = ParseDateLine(words, parsed.startDate);
        else if (words[0] == "launch")
            ok = words.size() >= 2 && ParseLaunchLine(words[1], TextAfter(line, words[1]), parsed.launchOptions);
        else if (std::isdigit(static_cast<unsigned char>(words[0].front())))
        {
            // A fresh event for each line, so fields the line does not set hold their defaults.
            HostSessionEvent event;
            ok = ParseEventLine(line, words, event);
            if (ok)
                parsed.events.push_back(std::move(event));
        }
        else
            ok = ParseProfileLine(words, parsed.profile);
        if (!ok)
        {
            // Blank and comment lines are counted too, so the number matches the one an editor
            // shows.
            error = "session line " + std::to_string(lineNumber) + " is not understood";
            return false;
        }
    }
    // PlayRefresh relies on this order. The sort must be stable: a touch that begins and ends in
    // one refresh would otherwise risk ending first.
    std::stable_sort(parsed.events.begin(), parsed.events.end(),
                     [](const HostSessionEvent& a, const HostSessionEvent& b) { return a.refresh < b.refresh; });
    session = std::move(parsed);
    return true;
}

bool LoadHostSession(const std::string& path, HostSession& session, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "the session file '" + path + "' cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (ParseHostSession(text.str(), session, error))
        return true;
    error = path + ": " + error;
    return false;
}

// Holds references to the delegate and the session and an iterator into its events. Both must
// outlive the player, and the events must not change while it lives.
struct HostSessionPlayer::State
{
    HostApplicationDelegate& delegate;
    const HostSession& session;
    HostCaptureHandler capture;
    SessionInput input;
    std::vector<HostSessionEvent>::const_iterator next;
};

HostSessionPlayer::HostSessionPlayer(HostApplicationDelegate& delegate, const HostSession& session,
                                     HostCaptureHandler capture)
    : m_State(new State{delegate, session, std::move(capture), {}, session.events.begin()})
{
}

// Defined here, where State is complete; the unique_ptr could not delete it from the header.
HostSessionPlayer::~HostSessionPlayer() = default;

bool HostSessionPlayer::PlayRefresh(long refresh, double now)
{
    State& state = *m_State;
    // Compares with <= so that a caller which skips refreshes loses no events. With events at 3
    // and 5, a first call for 4 plays the one at 3, stamped with the time of refresh 4.
    for (; state.next != state.session.events.end() && state.next->refresh <= refresh; ++state.next)
    {
        // The position stays on the terminate event, so further calls return false again and later
        // events are never dispatched.
        if (state.next->kind == HostSessionEvent::kTerminate)
            return false;
        DispatchEvent(state.delegate, *state.next, state.input, now, state.capture);
    }
    return true;
}

void RunHeadlessApplication(HostApplicationDelegate& delegate, const HostSession& session,
                            const std::function<bool()>& shouldStop, const HostCaptureHandler& capture)
{
    // Set before the launch, so that launch code already finds the session's device.
    GetDeviceProfile() = session.profile;
    HostRunLoop& runLoop = GetMainRunLoop();
    // Virtual time goes on from where the run loop stands.
    const double start = runLoop.Now();
    HostLaunchApplication(delegate, session.launchOptions);

    // Lives until the function returns, so the controllers are still connected while
    // HostTerminateApplication runs.
    HostSessionPlayer player(delegate, session, capture);
    // The bound equals the highest stamp the parser accepts, so a run that nothing stops still
    // reaches the last event.
    for (long refresh = 1; refresh <= kMaxRefresh; ++refresh)
    {
        // Worked out from the count rather than added up, so rounding errors do not pile up. At 60
        // refreshes a second, refresh 90 falls at start + 1.5.
        const double now = start + double(refresh) / HostDisplayLink::kRefreshRate;
        // A terminate event ends the run before this refresh's pass of the run loop.
        if (!player.PlayRefresh(refresh, now))
            break;
        runLoop.Refresh(now);
        if (shouldStop && shouldStop())
            break;
    }
    HostTerminateApplication(delegate);
}
