#pragma once

// Registers the canvas classes with their class callbacks and the canvas
// module; on the player's start-up list.
void RegisterCanvas();
