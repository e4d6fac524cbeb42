#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Player/Input/KeyNames.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <bitset>
#include <cstdint>
#include <vector>

class InputManager;

// One virtual axis: a named reading driven by keys, the mouse or a joystick.
// Several axes may share a name; lookups by name take the strongest.
class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    InputAxis() = default;
    explicit InputAxis(const EngineString& name) { SetName(name); }
    virtual ~InputAxis() = default;

    // Advances the value by one frame of deltaTime seconds from the manager's device state.
    virtual void Update(const InputManager& input, float deltaTime);

    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name);
    uint32_t GetNameHash() const { return m_NameHash; }
    bool Matches(const EngineString& name, uint32_t hash) const { return m_NameHash == hash && m_Name == name; }

    // Key axes answer their raw direction, the others their scaled value.
    float GetRawReading() const { return type == kKeyOrMouseButton ? rawValue : value; }
    float GetValue() const { return value; }
    float GetRawValue() const { return rawValue; }
    void ResetValue() { value = rawValue = 0.0f; }
    bool IsAnyKeyIn(const std::bitset<kKeyCodeCount>& keys) const;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    static const char* GetTypeString() { return "InputAxis"; }

    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButton;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    // v is the plain (not inverted) value; answers the new one.
    float UpdateKeys(const InputManager& input, float v, float deltaTime);
    float ApplyGravity(float v, float deltaTime) const;

    EngineString m_Name;
    uint32_t m_NameHash = 0;
    float value = 0.0f;
    float rawValue = 0.0f;
};

// Turns the device state the host records into named virtual axes and
// buttons. Its axes are read from the main data file; the rest is the state
// of the current frame.
class InputManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(InputManager)

    static constexpr int kJoystickRows = 12;
    static constexpr int kJoystickAxes = 20;

    explicit InputManager(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override { ResetInputAxes(); }

    // No key (0) and codes outside the key table are ignored.
    void SetKeyState(int key, bool down);
    bool GetKey(int key) const { return IsKeyIn(m_KeysHeld, key) || IsKeyIn(m_KeysDown, key); }
    bool GetKeyDown(int key) const { return IsKeyIn(m_KeysDown, key); }
    bool GetKeyUp(int key) const { return IsKeyIn(m_KeysUp, key); }

    // Row 0 is the combination of all joysticks, rows 1 to 11 the joysticks.
    void SetJoystickPosition(int row, int axis, float value);
    float GetJoystickPosition(int row, int axis) const;

    float GetAxisRaw(const EngineString& name) const;
    bool GetButtonDown(const EngineString& name) const;

    // The start of a frame's input; deltaTime is the frame's delta time.
    void ProcessInput(float deltaTime);
    void InputEndFrame();
    void ResetInputAxes();

    void MakeDefaultAxes();
    void AddDefaultSubmitCancelAxes();

    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    std::vector<InputAxis>& GetAxes() { return m_Axes; }

    Vector2f GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(Vector2f delta) { m_MouseDelta = delta; }
    Vector2f GetScrollDelta() const { return m_ScrollDelta; }
    void SetScrollDelta(Vector2f delta) { m_ScrollDelta = delta; }
    Vector2f GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(Vector2f position) { m_MousePosition = position; }

    const EngineString& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const EngineString& text) { m_CompositionString = text; }
    Vector2f GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(Vector2f position) { m_CompositionCursorPos = position; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }

    // Sampled by the player loop around the immediate-mode GUI's input pass:
    // a rise during the frame resets the axes after InputEndFrame.
    bool GetGUIInputFlag() const { return m_GUIInputFlag; }
    void SetGUIInputFlag(bool flag) { m_GUIInputFlag = flag; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool quit) { m_QuitRequested = quit; }
    bool GetMouseFromTouches() const { return m_MouseFromTouches; }
    void SetMouseFromTouches(bool enabled) { m_MouseFromTouches = enabled; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    typedef std::bitset<kKeyCodeCount> KeySet;

    static bool IsKeyIn(const KeySet& keys, int key) { return key >= 0 && key < kKeyCodeCount && keys[size_t(key)]; }
    void CombineJoysticks();

    std::vector<InputAxis> m_Axes;
    KeySet m_KeysHeld;
    KeySet m_KeysDown;
    KeySet m_KeysUp;
    Vector2f m_MouseDelta;
    Vector2f m_ScrollDelta;
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickRows][kJoystickAxes] = {};
    EngineString m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_GUIInputFlag = false;
    int32_t m_IMECompositionMode = 0;
    bool m_QuitRequested = false;
    bool m_MouseFromTouches = true;
};

// The manager in the context's input-manager slot, or null.
InputManager* GetInputManager();
