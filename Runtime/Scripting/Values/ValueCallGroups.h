#pragma once

// The registration of each group of internal calls in this folder.
void RegisterMathCalls();
void RegisterLayerMaskCalls();
void RegisterTimeAndRandomCalls();
void RegisterInputCalls();
void RegisterScreenAndApplicationCalls();
void RegisterPlayerPrefsCalls();
void RegisterKeyboardCalls();
void RegisterNotificationCalls();
void RegisterDisplayCalls();
void RegisterGameCenterCalls();
