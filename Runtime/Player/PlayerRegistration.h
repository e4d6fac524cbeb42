#pragma once

// The player's settings classes and the seams they answer.
void RegisterPlayer();
