#pragma once

// The network manager class. Called from the player's start-up list.
void RegisterNetwork();
