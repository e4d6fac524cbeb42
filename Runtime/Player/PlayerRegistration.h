#pragma once

// The player's classes and its start-up objects: the resource manager, asset
// bundles, the built-in resource table and the bundle registry.
void RegisterPlayer();
