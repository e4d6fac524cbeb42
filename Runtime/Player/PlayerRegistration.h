#pragma once

// The player's classes and start-up objects: its settings managers, the
// loading classes, the resource manager, asset bundles, the built-in resource
// table and the bundle registry.
void RegisterPlayer();
