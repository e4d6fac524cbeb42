#pragma once

// Registers the font class with its class callbacks (FreeType) and the text
// module; on the player's start-up list.
void RegisterText();
