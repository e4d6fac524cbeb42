/*
 * Runs the application in an SDL window in real time. Open comes first: without a window
 * PumpEvents returns false, which ends Run at its first refresh. Each turn of Run's loop sleeps
 * until the refresh is due, has PumpEvents turn SDL events into touches, text and controller
 * values, plays the session's events if there is a session, and then refreshes the run loop.
 * Frames arrive separately through ShowFrame, which draws them with SDL's software renderer.
 */
#include "Platform/Host/SDL/HostWindowBackend.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostGameControllers.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostTextInput.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

// The SDL objects behind the window.
struct HostWindowBackendWindow
{
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Made by ShowFrame for the first frame and remade when the frame size changes. The two sizes
    // below are those of the frame in pixels, not of the window.
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

namespace
{
// The mouse is one finger of its own, apart from the touch screen's.
constexpr long kMouseFinger = -1;

// Stick axes run from -32768 to 32767, y down; triggers from 0.
float StickValue(int16_t value)
{
    // 32767 becomes exactly 1 and 16384 about 0.5. Triggers use the same divisor, since their
    // range ends at 32767 too.
    return float(value) / 32767.0f;
}
} // namespace

HostWindowBackend::HostWindowBackend() = default;

HostWindowBackend::~HostWindowBackend()
{
    // The host lets go of each controller before its SDL handle is closed, and all handles are
    // closed before SDL_Quit.
    for (auto& [id, controller] : m_Controllers)
    {
        HostDisconnectGameController(controller.second);
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller.first));
    }
    // m_Window exists only once Open got past its driver check. The earlier exits there either
    // never started SDL or have already quit it.
    if (m_Window == nullptr)
        return;
    // Destroying a renderer also frees its textures, so the texture has to go first, then the
    // renderer, then its window.
    if (m_Window->texture != nullptr)
        SDL_DestroyTexture(m_Window->texture);
    if (m_Window->renderer != nullptr)
        SDL_DestroyRenderer(m_Window->renderer);
    if (m_Window->window != nullptr)
        SDL_DestroyWindow(m_Window->window);
    SDL_Quit();
}

bool HostWindowBackend::Open(const HostDeviceProfile& profile, std::string& error)
{
    // Without a display SDL would fall back to a driver that shows nothing,
    // and the run would go on with no window anywhere. A driver named in
    // SDL_VIDEODRIVER (a console's, say) is tried as asked.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr)
    {
        error = "there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // Mouse and fingers stay apart: each becomes touches of its own.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The window's pixels are drawn without OpenGL: an OpenGL renderer behind
    // the window would take the driver from the engine's OpenGL ES contexts.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
    {
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    // The driver's name may be null, from which a std::string must not be built.
    const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy")
    {
        error = "SDL's video driver \"" + driver + "\" shows no window";
        SDL_Quit();
        return false;
    }
    // From here on the destructor does the cleaning up, so the failure below returns without
    // calling SDL_Quit.
    m_Window = std::make_unique<HostWindowBackendWindow>();
    m_Scale = profile.scale;
    m_Window->window =
        SDL_CreateWindow(profile.model.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         int(profile.screenPoints.width), int(profile.screenPoints.height), SDL_WINDOW_SHOWN);
    // The software renderer keeps the window away from the engine's OpenGL ES contexts.
    if (m_Window->window != nullptr)
        m_Window->renderer = SDL_CreateRenderer(m_Window->window, -1, SDL_RENDERER_SOFTWARE);
    // A window that could not be made leaves the renderer null as well, so this one test covers
    // both failures.
    if (m_Window->renderer == nullptr)
    {
        error = SDL_GetError();
        return false;
    }
    // Brings SDL in line with m_TextInput, which starts as false; PumpEvents switches text input
    // only when that flag differs from what is wanted.
    SDL_StopTextInput();
    SDL_RenderClear(m_Window->renderer);
    SDL_RenderPresent(m_Window->renderer);
    return true;
}

void HostWindowBackend::ShowFrame(const uint8_t* rgba, int width, int height)
{
    if (m_Window == nullptr || width <= 0 || height <= 0)
        return;
    HostWindowBackendWindow& w = *m_Window;
    // The texture is kept while frames have the same size, so the usual frame costs only an upload
    // and a copy.
    if (w.texture == nullptr || w.textureWidth != width || w.textureHeight != height)
    {
        if (w.texture != nullptr)
            SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        w.textureWidth = width;
        w.textureHeight = height;
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(w.window, &windowWidth, &windowHeight);
        // Only a change between portrait and landscape resizes the window. With a scale of 2, a
        // 1136x640 frame arriving at a 320x568 window makes it 568x320, while a 640x1136 frame
        // leaves it alone.
        if ((windowWidth > windowHeight) != (width > height))
            SDL_SetWindowSize(w.window, int(std::lround(width / m_Scale)), int(std::lround(height / m_Scale)));
    }
    // The frame is dropped if no texture could be made; the null pointer makes the next call try
    // again.
    if (w.texture == nullptr)
        return;
    // Rows are packed without padding at four bytes a pixel, hence a pitch of width * 4.
    SDL_UpdateTexture(w.texture, nullptr, rgba, width * 4);
    SDL_RenderClear(w.renderer);
    // The frame starts with its bottom row, but SDL draws a texture's first row at the top, so the
    // copy is flipped. The null rectangles stretch the whole frame over the whole window.
    SDL_RenderCopyEx(w.renderer, w.texture, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
    SDL_RenderPresent(w.renderer);
}

HostPoint HostWindowBackend::ToKeyWindow(double x, double y) const
{
    // The key window's bounds may differ from the SDL window's size, so positions are scaled by
    // the ratio of the two: x = 160 in a window 320 wide becomes 512 when the bounds are 1024
    // wide. Without a key window, or with a size of zero that could not be divided by, the point
    // is returned unchanged.
    const HostWindow* key = GetSharedApplication().GetKeyWindow();
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window->window, &width, &height);
    if (key == nullptr || width <= 0 || height <= 0)
        return {x, y};
    const HostRect bounds = key->GetBounds();
    return {x * bounds.width / width, y * bounds.height / height};
}

void HostWindowBackend::Control(const void* raw)
{
    // Passed as a void pointer, which keeps SDL's types out of the header. PumpEvents calls this
    // with the five controller event types only, so whatever is neither a device nor an axis event
    // below is a button.
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    if (event.type == SDL_CONTROLLERDEVICEADDED)
    {
        // In an added event `which` is a device index, whereas the later events carry the instance
        // id. The map is therefore keyed by the id of the opened joystick, which is what the
        // lookup below is given.
        SDL_GameController* opened = SDL_GameControllerOpen(event.cdevice.which);
        if (opened != nullptr)
            m_Controllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(opened))] = {
                opened, HostConnectGameController(true)};
        return;
    }
    // Axis and button events are looked up through cdevice as well: `which` lies at the same place
    // in all these SDL structures. Events of a controller that was not opened find no entry and
    // are dropped.
    const auto found = m_Controllers.find(event.cdevice.which);
    if (found == m_Controllers.end())
        return;
    HostGameController& controller = *found->second.second;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED)
    {
        // The entry is erased last because `found` still supplies the handle to close.
        HostDisconnectGameController(&controller);
        SDL_GameControllerClose(static_cast<SDL_GameController*>(found->second.first));
        m_Controllers.erase(found);
        return;
    }
    if (event.type == SDL_CONTROLLERAXISMOTION)
    {
        // Indexed by SDL's axis number, so the order must stay that of SDL_GameControllerAxis.
        static constexpr HostControllerElement kAxes[] = {kHostControllerLeftX,       kHostControllerLeftY,
                                                          kHostControllerRightX,      kHostControllerRightY,
                                                          kHostControllerLeftTrigger, kHostControllerRightTrigger};
        if (event.caxis.axis >= std::size(kAxes))
            return;
        const HostControllerElement element = kAxes[event.caxis.axis];
        const bool stickY = element == kHostControllerLeftY || element == kHostControllerRightY;
        // SDL's stick y grows downwards and is negated to make up positive: a raw -16384 becomes
        // about 0.5. The x axes and the triggers keep their sign.
        HostSetControllerElement(controller, element, (stickY ? -1.0f : 1.0f) * StickValue(event.caxis.value));
        return;
    }
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    // Start is no element with a value: its press triggers the pause and its release does nothing.
    if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START)
    {
        if (down)
            controller.PressPause();
        return;
    }
    static constexpr std::pair<int, HostControllerElement> kButtons[] = {
        {SDL_CONTROLLER_BUTTON_A, kHostControllerA},
        {SDL_CONTROLLER_BUTTON_B, kHostControllerB},
        {SDL_CONTROLLER_BUTTON_X, kHostControllerX},
        {SDL_CONTROLLER_BUTTON_Y, kHostControllerY},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kHostControllerLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kHostControllerRightShoulder},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kHostControllerUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kHostControllerDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kHostControllerLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kHostControllerRight}};
    // A press sets the element to 1 and a release sets it to 0. Buttons that are not in the table
    // match nothing and have no effect.
    for (const auto& [button, element] : kButtons)
    {
        if (event.cbutton.button == button)
            HostSetControllerElement(controller, element, down ? 1.0f : 0.0f);
    }
}

bool HostWindowBackend::PumpEvents(double now)
{
    if (m_Window == nullptr)
        return false;
    // The system keyboard is up while a text input has it.
    const bool wantsText = HostGetFirstResponder() != nullptr;
    if (wantsText != m_TextInput)
    {
        if (wantsText)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        m_TextInput = wantsText;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window->window, &width, &height);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        switch (event.type)
        {
        // Returns at once; events still waiting behind the quit are not handled.
        case SDL_QUIT: return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL marks mouse events it makes from fingers with SDL_TOUCH_MOUSEID. Fingers have
            // their own cases below, so taking these too would count one contact twice.
            if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID)
                break;
            m_MouseDown = event.type == SDL_MOUSEBUTTONDOWN;
            m_TouchScreen.Touch(kMouseFinger, m_MouseDown ? kHostTouchBegan : kHostTouchEnded,
                                ToKeyWindow(event.button.x, event.button.y), now, event.button.clicks);
            break;
        case SDL_MOUSEMOTION:
            // A finger has no hovering state, so motion counts only while the left button is held.
            if (m_MouseDown && event.motion.which != SDL_TOUCH_MOUSEID)
                m_TouchScreen.Touch(kMouseFinger, kHostTouchMoved, ToKeyWindow(event.motion.x, event.motion.y), now);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            const int phase = event.type == SDL_FINGERDOWN ? kHostTouchBegan
                              : event.type == SDL_FINGERUP ? kHostTouchEnded
                                                           : kHostTouchMoved;
            // Finger ids are the system's; the mouse's stays apart.
            const long finger = long(event.tfinger.fingerId & 0x3fffffff);
            // The mask leaves an id from 0 to 0x3fffffff, which can never equal kMouseFinger's -1.
            // SDL gives finger positions as fractions of the window, so they are first scaled to
            // its size: 0.5 in a window 320 wide is 160, the same units as a mouse position.
            m_TouchScreen.Touch(finger, phase, ToKeyWindow(event.tfinger.x * width, event.tfinger.y * height), now);
            break;
        }
        case SDL_TEXTINPUT: HostTypeText(event.text.text); break;
        case SDL_KEYDOWN:
            // These keys produce no SDL_TEXTINPUT event and have to be taken from the key press.
            // Held keys repeat SDL_KEYDOWN, so holding backspace goes on deleting.
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                HostTypeText("\n");
            else if (event.key.keysym.sym == SDLK_BACKSPACE)
                HostTypeBackspace();
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: Control(&event); break;
        default: break;
        }
    }
    return true;
}

void HostWindowBackend::Run(HostApplicationDelegate& delegate, const std::function<bool()>& shouldStop,
                            const HostSession* session, const HostCaptureHandler& capture)
{
    HostRunLoop& runLoop = GetMainRunLoop();
    // The run loop's clock may already be past zero; the times of all refreshes are counted from
    // this value.
    const double start = runLoop.Now();
    HostLaunchApplication(delegate);
    std::optional<HostSessionPlayer> player;
    if (session != nullptr)
        player.emplace(delegate, *session, capture);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    for (long refresh = 1;; ++refresh)
    {
        // Worked out from the refresh number instead of summed up, so a late refresh does not
        // shift those after it: at 60 a second, refresh 90 is due 1.5 s after `began`. When that
        // moment has passed, the sleep returns at once and the loop catches up.
        const double due = double(refresh) / HostDisplayLink::kRefreshRate;
        std::this_thread::sleep_until(began +
                                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
        const double now = start + (player ? due : std::chrono::duration<double>(Clock::now() - began).count());
        // Input goes in before the run loop's refresh, so that this same pass can act on it. A
        // closed window or the session's end leaves the loop without a further pass.
        if (!PumpEvents(now) || (player && !player->PlayRefresh(refresh, now)))
            break;
        runLoop.Refresh(now);
        if (shouldStop && shouldStop())
            break;
    }
    // Touches that are still down get their cancellation while the application is still running,
    // before it is terminated.
    m_TouchScreen.CancelAll(runLoop.Now());
    HostTerminateApplication(delegate);
}

void HostWindowBackend::GetWindowRect(int& x, int& y, int& width, int& height) const
{
    // Cleared first, so that the caller gets an empty rectangle when there is no window.
    x = y = width = height = 0;
    if (m_Window == nullptr || m_Window->window == nullptr)
        return;
    SDL_GetWindowPosition(m_Window->window, &x, &y);
    SDL_GetWindowSize(m_Window->window, &width, &height);
}
