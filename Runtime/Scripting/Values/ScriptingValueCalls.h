#pragma once

// Registers the internal calls of the script API's value types and player-wide
// services: math, layer masks, time, random numbers, input and touches, the
// screen and the displays, the application, the device, the player
// preferences, the received notifications, the on-screen keyboard and the
// Game Center platform.
void RegisterScriptingValueCalls();
