#pragma once

// Installs the reflection probe manager behind the probe service of the
// layers below (the render settings create and destroy it, the camera
// render manager updates it, the render loops ask it per renderer).
void RegisterReflectionProbes();
