#pragma once

// The camera's background drawn from a sky material: a six-face cube for sky
// shaders of exactly six unlit passes (one texture per face), a finely
// tessellated unit sphere for every other sky shader.

#include <cstdint>
#include <vector>

class Camera;
class GameObject;
class Material;
struct Vector3f;

// A camera's own sky: the skybox component (class ID 45) on its game object.
struct SkyOverride
{
    static constexpr int kClassID = 45;
    // The material of the game object's enabled skybox component when it has
    // one; null otherwise (the camera then draws the render settings' sky).
    static Material* GetMaterial(const GameObject& gameObject);
};

// The sky around the camera, never clipped (far plane at infinity); also the
// draw of Camera::DrawSkyStep through DrawSkyForCamera.
void DrawSkyForCamera(Camera& camera, Material& skybox);
// Face 0 to 5 (+Z, -Z, +X, -X, +Y, -Y) with the pass of the same number,
// with the current matrices.
void DrawSkyCubeFace(Material& material, int face);
// The sphere with every unlit or forward-base pass, with the current matrices.
void DrawSkyDome(Material& material);
// Deletes both vertex buffers; they are made again on the next draw.
void ReleaseSkyBuffers();

// The sky sphere's triangles (three positions each): an octahedron
// subdivided three times, refined twice near the horizon.
std::vector<Vector3f> BuildSkySphereVertices();
