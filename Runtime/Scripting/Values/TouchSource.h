#pragma once

// The touches of this frame as the host records them, read by the script
// API's input natives. The host installs its source when it starts; until
// then the null source has no touches.

#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

// The host's 48-byte touch record, copied to scripts in one piece.
struct TouchRecord
{
    int32_t fingerId;
    // Screen pixels, origin at the bottom left.
    Vector2f position;
    // View units, origin at the top left.
    Vector2f rawPosition;
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled.
    int32_t phase;
    float pressure;
    float maximumPossiblePressure;
};
static_assert(sizeof(TouchRecord) == 48);

class TouchSource
{
public:
    virtual ~TouchSource() = default;
    virtual int GetTouchCount() = 0;
    // False when the record at that index cannot be copied.
    virtual bool GetTouch(int index, TouchRecord& destination) = 0;
    // Whether a mouse is attached; the emulated mouse does not count.
    virtual bool IsMousePresent() = 0;
};

// Null installs the null source again.
void SetTouchSource(TouchSource* source);
