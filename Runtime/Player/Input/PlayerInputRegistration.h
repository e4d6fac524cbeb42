#pragma once

// Registers the input manager's class and the GUI event queue's start-up.
void RegisterPlayerInput();
