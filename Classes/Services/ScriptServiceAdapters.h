#pragma once

// The host's answers behind the script API's service natives: the player
// preferences on the host's store, the device facts from the device info and
// the received local notifications.
// Seams the host cannot answer yet (touches, the on-screen keyboard) keep
// their stand-ins; the display surfaces are the engine entry points' to
// install, with the graphics device.
void InstallScriptServiceAdapters();
