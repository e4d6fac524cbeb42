#pragma once

// Registers the render and lightmap settings and the light probes classes.
void RegisterGI();
