#pragma once

// The albedo and emission of a GI system's renderers, drawn on the GPU in
// lightmap UV space with each material's meta pass, read back, dilated over
// the chart gaps and reduced to the albedo size.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>

class Image;
class Material;
class MeshRenderer;
struct ChartMap;

namespace Lumacode
{
class Pass;
}

// One renderer to draw into the meta image.
struct MetaRendererRecord
{
    InstanceID instanceID = 0;
    // Scale x, scale y, offset x, offset y of the renderer's lightmap UVs in the image.
    Vector4f lightmapST{1, 1, 0, 0};
    // For a terrain's texture property while it is drawn.
    Vector2f textureScale{1, 1};
    Vector2f textureOffset{0, 0};
};

enum MetaPassKind
{
    kMetaPassAlbedo = 0,
    kMetaPassEmission = 1,
};

// What a meta rendering asks of the materials' meta passes.
enum MetaFlags : uint32_t
{
    // The albedo output also when rendering emission.
    kMetaAlbedoAlways = 1u << 0,
    // Emission of materials emissive in real-time GI.
    kMetaRealtimeEmission = 1u << 1,
    // Emission of materials emissive in baked GI.
    kMetaBakedEmission = 1u << 2,
    // The vertex control's x switched on instead of its y.
    kMetaVertexControlX = 1u << 3,
};

// A material's "m_LightmapFlags".
enum MaterialGIFlags : uint32_t
{
    kMaterialRealtimeEmissive = 1u << 0,
    kMaterialBakedEmissive = 1u << 1,
    kMaterialEmissiveIsBlack = 1u << 2,
};

// Whether the material's emission is drawn for the meta flags.
bool IsMetaEmissionDrawn(const Material& material, uint32_t metaFlags);

// Both draw the kind at width x height and post-process the read-back into
// the destination ((width >> downsamples) x (height >> downsamples) texels of
// RGBA bytes with postProcess, else width x height). The albedo needs a
// graphics device able to draw; the emission does not check. False, with
// the destination untouched, when nothing could be rendered.
bool RenderAlbedo(int width, int height, const MetaRendererRecord* records, size_t recordCount, uint8_t* destination,
                  int downsamplePasses, int dilationPasses, uint32_t metaFlags, bool postProcess,
                  const ChartMap* chartMap);
bool RenderEmission(int width, int height, const MetaRendererRecord* records, size_t recordCount, uint8_t* destination,
                    int downsamplePasses, int dilationPasses, uint32_t metaFlags, bool postProcess,
                    const ChartMap* chartMap);

// Draws the records into a temporary render texture and reads it back into
// the image (width x height, RGBA bytes). The device's matrices, wireframe
// state and the back buffer as target are restored.
bool RenderMetaPass(MetaPassKind kind, int width, int height, const MetaRendererRecord* records, size_t recordCount,
                    uint32_t metaFlags, Image& image);
// Sets the meta pass's global values and draws every record's sub-meshes with
// its materials' meta passes (the default material's where one has none).
void DrawMetaPassRenderers(uint32_t metaFlags, const MetaRendererRecord* records, size_t recordCount,
                           MetaPassKind kind);

// The last pass of the active subshader of the material's shader that is a
// meta pass, with its index; null and -1 when there is none.
Lumacode::Pass* FindMetaPass(const Material& material, int& passIndex);
int GetMetaPassIndex(const Material& material);

// Sets the built-in "orvex_LightmapST" and "orvex_DynamicLightmapST" for the draws that follow.
void SetLightmapScaleOffset(const Vector4f& scaleOffset);

// The live object, never loading it; null when none has the ID.
Object* FindObjectByInstanceIDNoLoad(InstanceID instanceID);
// The live object when its class is exactly the class, not a derived one.
Object* FindObjectOfExactClass(InstanceID instanceID, int classID);
MeshRenderer* FindMeshRendererByInstanceID(InstanceID instanceID);
