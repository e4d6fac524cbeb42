#pragma once

// The host's input functions that the engine calls: the on-screen keyboard
// (KeyboardDelegate), and the motion sensors and game controllers read once a
// frame. All on the main thread.

#include <string>

// Script keyboard type 0 to 7, the script's flags, the texts (null for none).
void HostKeyboardOpen(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                      const char* placeholder);
void HostKeyboardShow();
void HostKeyboardHide();
void HostKeyboardSetText(const char* text);
std::string HostKeyboardGetText();
bool HostKeyboardIsActive();
bool HostKeyboardIsDone();
bool HostKeyboardWasCanceled();
// Applied at once to an active keyboard, else when the next one opens.
void HostKeyboardSetInputHidden(bool hidden);

// The graphics start-up starts the sensors; termination stops them.
void HostStartMotionSensors();
void HostStopMotionSensors();
void HostUpdateMotionSensors();
void HostUpdateJoysticks();
