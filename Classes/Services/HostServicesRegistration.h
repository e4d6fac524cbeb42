#pragma once

// Puts the host services into the player's frame: the deferred host events
// early in the frame, the script message queue before rendering and one
// queued Game Center callback at its end; the engine's preference helpers on
// the player preferences; the host's answers behind the script API's
// preference and device natives and the text module's operating-system
// fonts; the web requests and the hardware statistics report; the device's
// folders and backup mark behind the local file system.
void RegisterHostServices();
