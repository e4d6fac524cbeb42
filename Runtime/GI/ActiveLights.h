#pragma once

// The lights a camera sees this frame, main light first. No light component
// is registered yet, so every camera's list is empty.
struct ActiveLights
{
    int lightCount = 0;
    bool hasMainLight = false;
};
