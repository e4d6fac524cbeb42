#pragma once

// The engine's half of the on-screen keyboard: the script keyboard natives
// drive the host's keyboard through it, and a keyboard a script opens is
// shown at the start of the next display-link tick. Main thread only.

// Installs the keyboard for the scripts' natives and hides it whenever a
// single scene load integrates its scene; Uninstall puts the null keyboard back.
void InstallEngineKeyboard();
void UninstallEngineKeyboard();

void EngineKeyboardHide();
void DeferKeyboardShow();
// Shows a deferred keyboard once.
void ShowDeferredKeyboard();
