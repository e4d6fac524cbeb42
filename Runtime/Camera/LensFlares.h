#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class Material;
class Texture;

// Enables lens flares for the camera on its game object.
class FlareLayer final : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(FlareLayer)

    explicit FlareLayer(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;
};

// One sprite of a flare, strung along the line from the flare through the
// view centre.
struct FlarePart
{
    int32_t cell = 0;
    // 0 at the flare, 1 at the view centre, 2 mirrored beyond it.
    float axisOffset = 0.0f;
    float scale = 1.0f;
    ColorRGBAf tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool tintByLight = false;
    bool alignToAxis = false;
    bool growWithIntensity = false;
    bool dimWithIntensity = false;
};

// How a flare looks: an atlas of sub-images in one of six layouts and the
// parts drawn from it. No asset class holds these; owners keep theirs alive
// while a flare uses it.
struct FlareLook
{
    PPtr<Texture> atlas;
    // 0 and 1: one large image and smaller ones; 2 to 5: a square grid of
    // layout - 1 cells per side.
    int atlasLayout = 0;
    bool fogged = false;
    std::vector<FlarePart> parts;
    // Half a texel of the atlas, taken at the first draw.
    bool halfTexelKnown = false;
    float halfTexelX = 0.0f;
    float halfTexelY = 0.0f;
};

struct FlareSlot
{
    ColorRGBAf lightColor{0.0f, 0.0f, 0.0f, 0.0f};
    // A world position, or a direction when atInfinity is set.
    Vector3f place;
    FlareLook* look = nullptr;
    uint32_t ownerLayers = 0xFFFFFFFFu;
    uint32_t rayIgnoreMask = 0xFFFFFFFFu;
    float intensity = 0.0f;
    float fadeRate = 3.0f;
    bool atInfinity = false;
    bool inUse = true;
};

// Every flare of the process and, per camera with a flare layer, a
// visibility fade per flare that follows what occlusion rays find.
class LensFlareRegistry
{
public:
    // Made on first use, freed by the camera render manager's clean-up.
    static LensFlareRegistry& Instance();
    static void Destroy();

    // Reuses the first free slot (its fades back to 0, its fields kept until
    // the next change) or appends one; answers its index.
    int InsertFlare();
    void ChangeFlare(int handle, FlareLook* look, const Vector3f& place, bool atInfinity, const ColorRGBAf& lightColor,
                     uint32_t ownerLayers, uint32_t rayIgnoreMask, float intensity, float fadeRate);
    void EraseFlare(int handle);

    void AttachCamera(const Camera& camera);
    void DetachCamera(const Camera& camera);

    // Fades, then draws, the flares of the render manager's current camera.
    void DrawForCurrentCamera();
    // Moves the camera's fades towards what each flare's visibility test
    // finds: in at the fade rate, out at half of it.
    void UpdateFades(const Camera& camera, float deltaTime);

    const std::vector<FlareSlot>& GetFlares() const { return m_Flares; }
    // Null for a camera without a flare layer.
    const std::vector<float>* GetFades(const Camera& camera) const;

private:
    LensFlareRegistry();
    ~LensFlareRegistry();

    bool IsFlareVisible(const Camera& camera, const FlareSlot& flare) const;

    std::map<InstanceID, std::vector<float>> m_Fades;
    std::vector<FlareSlot> m_Flares;
    Material* m_Material = nullptr;
};

// The cell's rectangle in the atlas as u0..u1 and rows r0..r1 from the top
// edge, inset by the half texel as the layout gives.
struct FlareCellRect
{
    float u0, u1, r0, r1;
};
FlareCellRect FlareCellOf(int layout, int cell, float halfTexelX, float halfTexelY);
