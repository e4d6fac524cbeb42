#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

// One control that asked its owner for an ID, in the order it asked.
struct GUIControlRecord
{
    int32_t hint = 0;
    int32_t id = 0;
    bool keyboardFocusable = false;
    Rectf rect = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
};

// What the immediate-mode GUI keeps per owner of GUI code between events: the
// controls it handed out IDs to, so that a control keeps its ID as long as it
// keeps its place, and the keyboard-focus traversal of the current pass. A
// script behaviour makes its own on its first GUI call and frees it with
// itself; the GUI module fills it.
struct GUIOwnerState
{
    // Where the keyboard-focus search of a key-down pass stands.
    enum TraversalState
    {
        kSearching = 1,
        kFoundKeyboardControl = 2,
        kFoundNext = 3,
    };

    int32_t traversalState = 0;
    int32_t first = -1;
    int32_t last = -1;
    int32_t previous = -1;
    int32_t next = -1;
    int32_t found = 0;
    dynamic_array<GUIControlRecord> controls;
    int64_t cursor = 0;
};
