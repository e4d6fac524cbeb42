#pragma once

// The player's classes: its settings managers, the loading classes and the
// seams they answer.
void RegisterPlayer();
