#pragma once

// The host's answers behind the script API's service natives: the player
// preferences on the host's store, the device facts from the device info,
// the received local notifications and the Game Center wrappers.
// The other seams are the engine entry points' to install: the touch tracker
// from the graphics start-up to the player's clean-up, the engine's keyboard
// from the first start stage to the clean-up, the display surfaces while the
// graphics device exists.
void InstallScriptServiceAdapters();
