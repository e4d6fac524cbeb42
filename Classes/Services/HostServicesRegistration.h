#pragma once

// Puts the host services into the player's frame: the deferred host events
// early in the frame and the script message queue before rendering; the
// engine's preference helpers on the player preferences; the host's answers
// behind the script API's preference and device natives and the text
// module's operating-system fonts.
void RegisterHostServices();
