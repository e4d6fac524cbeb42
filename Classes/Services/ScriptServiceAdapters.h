#pragma once

// The host's answers behind the script API's service natives: the player
// preferences on the host's store and the device facts from the device info.
// Seams the host cannot answer yet (touches, the on-screen keyboard, display
// surfaces) keep their stand-ins.
void InstallScriptServiceAdapters();
