#pragma once

// The player's classes: its settings managers and the loading classes.
void RegisterPlayer();
