#pragma once

// Registers the immediate-mode GUI's internal calls (events, the button,
// styles, style states, offsets, layout windows and GUI utilities); the
// scripting API's registration list calls it.
void RegisterIMGUIBindings();
