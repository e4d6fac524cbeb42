#pragma once

// One light as a camera's render sees it. No light component is registered
// yet, so no record is ever made; the render loops only pass pointers on.
struct ActiveLight;

// The lights a camera sees this frame, main light first. No light component
// is registered yet, so every camera's list is empty.
struct ActiveLights
{
    int lightCount = 0;
    bool hasMainLight = false;
};
