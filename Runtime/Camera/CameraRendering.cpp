#include "Runtime/Camera/Camera.h"

void Camera::ClearWithoutSky(bool /*colorOnly*/) {}

void Camera::DrawSkyStep() {}
