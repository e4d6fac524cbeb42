#pragma once

// Registers the render and lightmap settings classes.
void RegisterGI();
