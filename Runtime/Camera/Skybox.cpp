/*
 * Draws the sky around a camera, either as a cube with one shader pass per face or as a
 * tessellated sphere with every suitable pass. DrawSkyForCamera puts the matrices and the sun's
 * light on the device, then chooses cube or sphere from the shader's passes; both end in
 * DrawSkyVertices. The two vertex buffers live in gSkyBuffers: the first draw that needs one
 * builds it, later draws reuse it, and ReleaseSkyBuffers drops both. DrawSkyCubeFace and
 * DrawSkyDome set no matrices, so a direct caller has to set them first.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cmath>
#include <cstring>

namespace
{
// The channels both vertex structs hold. The vertex formats and the default streams are worked out
// from this mask, so a field added to a struct needs its bit here as well.
constexpr ChannelMask kSkyChannels =
    1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
constexpr int kFaceVertexCount = 6;
constexpr int kFaceCount = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Position, colour, first texture coordinate: 24 bytes.
struct FaceVertex
{
    float position[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(FaceVertex) == 24);

// Position, colour, the position again as a three-component texture coordinate: 28 bytes.
struct DomeVertex
{
    float position[3];
    uint32_t color;
    float uv[3];
};
static_assert(sizeof(DomeVertex) == 28);

// Corners a, b, c, d of each face, drawn as (a, b, c) and (a, c, d).
const float kFaceCorners[kFaceCount][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
// Indexed by corner like kFaceCorners and shared by the six faces: corner a takes (0, 1) and the
// opposite corner c takes (1, 0), so each face spans its texture once.
const float kCornerUVs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// A null pointer means "not built yet", which is what GetFaceBuffer and GetDomeBuffer test.
// domeVertexCount has a meaning only while dome is set.
struct SkyBuffers
{
    VertexBuffer* faces = nullptr;
    VertexBuffer* dome = nullptr;
    uint32_t domeVertexCount = 0;
};
SkyBuffers gSkyBuffers;
LazyVertexFormat gFaceFormat{kSkyChannels};

// Built on first use and kept after that, also across ReleaseSkyBuffers. Only the first texture
// coordinate departs from the default formats: it gets three components because DomeVertex carries
// a whole position there.
MeshVertexFormat* GetDomeFormat()
{
    static MeshVertexFormat* format = [] {
        ChannelFormat formats[kShaderChannelCount];
        std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
        formats[kShaderChannelTexCoord0].dimension = 3;
        VertexChannelLayout layout;
        BuildVertexChannelLayout(kSkyChannels, formats, layout.channels);
        return GetMeshVertexFormatManager().GetVertexFormat(layout);
    }();
    return format;
}

// If the device gives no buffer, the pointer stays null, the caller draws nothing and the next
// call tries again.
VertexBuffer* GetFaceBuffer(GfxDevice& device)
{
    if (gSkyBuffers.faces != nullptr)
        return gSkyBuffers.faces;
    FaceVertex vertices[kFaceCount * kFaceVertexCount];
    static const int kCornerOrder[kFaceVertexCount] = {0, 1, 2, 0, 2, 3};
    for (int face = 0; face < kFaceCount; ++face)
    {
        for (int v = 0; v < kFaceVertexCount; ++v)
        {
            const int corner = kCornerOrder[v];
            // Face f owns the six vertices from f * 6 on, so face 2 fills 12 to 17.
            // DrawSkyCubeFace computes its first vertex by the same rule.
            FaceVertex& vertex = vertices[face * kFaceVertexCount + v];
            std::memcpy(vertex.position, kFaceCorners[face][corner], sizeof(vertex.position));
            vertex.color = kWhite;
            std::memcpy(vertex.uv, kCornerUVs[corner], sizeof(vertex.uv));
        }
    }
    gSkyBuffers.faces = device.CreateVertexBuffer();
    if (gSkyBuffers.faces != nullptr)
        device.UpdateVertexBuffer(gSkyBuffers.faces, 0, sizeof(vertices), vertices, 0);
    return gSkyBuffers.faces;
}

// The midpoint pushed out to the unit sphere: (1, 0, 0) and (0, 1, 0) average to (0.5, 0.5, 0), of
// length 0.7071, which becomes (0.7071, 0.7071, 0). Opposite points would divide by zero; the
// octahedron's edges span only 90 degrees, so its subdivision never meets that case.
Vector3f NormalizedMidpoint(const Vector3f& a, const Vector3f& b)
{
    const Vector3f middle = (a + b) * 0.5f;
    return middle / Magnitude(middle);
}

// Replaces each triangle by four: one at each corner and one between the three midpoints. All four
// keep the winding of a, b, c, so the faces still look the same way after any number of rounds.
// The input size must be a multiple of three.
void Subdivide(std::vector<Vector3f>& triangles)
{
    std::vector<Vector3f> result;
    result.reserve(triangles.size() * 4);
    for (size_t i = 0; i < triangles.size(); i += 3)
    {
        const Vector3f a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        const Vector3f ab = NormalizedMidpoint(a, b), ac = NormalizedMidpoint(a, c), bc = NormalizedMidpoint(b, c);
        result.insert(result.end(), {a, ab, ac, ab, b, bc, bc, ac, ab, c, ac, bc});
    }
    triangles.swap(result);
}

// Splits the triangles near the horizon (largest |y| at most the threshold)
// from their tip: the vertex whose height differs most from the others.
void RefineHorizon(std::vector<Vector3f>& triangles, float threshold)
{
    std::vector<Vector3f> result;
    result.reserve(triangles.size() * 3);
    for (size_t i = 0; i < triangles.size(); i += 3)
    {
        const Vector3f a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        // The absolute value makes the band symmetric, so triangles just below the horizon are
        // refined like those just above it.
        const float height = std::max({std::fabs(a.y), std::fabs(b.y), std::fabs(c.y)});
        if (height > threshold)
        {
            result.insert(result.end(), {a, b, c});
            continue;
        }
        // The edge with the smallest height difference is the base, and the corner opposite it is
        // the tip q. With heights 0, 0 and 0.2 for a, b and c, dAB is 0 and q is c. Ties for the
        // smallest go to the last branch. In each branch q, s, p is a rotation of a, b, c, which
        // keeps the winding.
        const float dAB = std::fabs(b.y - a.y), dBC = std::fabs(b.y - c.y), dAC = std::fabs(c.y - a.y);
        Vector3f q, s, p;
        if (dAB < dBC && dAB < dAC)
        {
            q = c;
            s = a;
            p = b;
        }
        else if (dAB > dBC && dBC < dAC)
        {
            q = a;
            s = b;
            p = c;
        }
        else
        {
            q = b;
            s = c;
            p = a;
        }
        const Vector3f m1 = NormalizedMidpoint(q, s), m2 = NormalizedMidpoint(q, p);
        result.insert(result.end(), {q, m1, m2});
        // Below the tip remains the quad m1, s, p, m2. It is cut along its shorter diagonal, which
        // avoids long thin triangles; with equal diagonals the cut runs from m2 to s.
        if (SqrMagnitude(m2 - s) > SqrMagnitude(m1 - p))
            result.insert(result.end(), {m1, s, p, m2, m1, p});
        else
            result.insert(result.end(), {m2, m1, s, m2, s, p});
    }
    triangles.swap(result);
}

VertexBuffer* GetDomeBuffer(GfxDevice& device)
{
    if (gSkyBuffers.dome != nullptr)
        return gSkyBuffers.dome;
    const std::vector<Vector3f> positions = BuildSkySphereVertices();
    std::vector<DomeVertex> vertices(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const Vector3f& p = positions[i];
        // The sphere is centred on the origin, so a vertex's position is also its direction from
        // the centre, and the shader can read that direction from the texture coordinate.
        vertices[i] = {{p.x, p.y, p.z}, kWhite, {p.x, p.y, p.z}};
    }
    gSkyBuffers.dome = device.CreateVertexBuffer();
    if (gSkyBuffers.dome == nullptr)
        return nullptr;
    device.UpdateVertexBuffer(gSkyBuffers.dome, 0, vertices.size() * sizeof(DomeVertex), vertices.data(), 0);
    // Stored only once the buffer exists. DrawSkyDome calls this function before it reads the
    // count, so the two belong together.
    gSkyBuffers.domeVertexCount = uint32_t(vertices.size());
    return gSkyBuffers.dome;
}

// No index buffer is passed, so the vertices must be listed three per triangle. The sky's buffer
// takes slot 0, and AddDefaultVertexStreams continues from slot 1 with the two slots left, given
// the channels the shader uses and those the buffer has.
void DrawSkyVertices(GfxDevice& device, VertexBuffer* buffer, uint32_t stride, MeshVertexFormat& format,
                     uint32_t firstVertex, uint32_t vertexCount, const VertexChannelBindings& channels)
{
    VertexStreamSource streams[3];
    streams[0].buffer = buffer;
    streams[0].stride = stride;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    const int streamCount = AddDefaultVertexStreams(streams, 1, range, channels.channelMask, kSkyChannels);
    device.DrawBuffers(nullptr, streams, streamCount, &range, 1, format.GetVertexDeclaration(channels.channelMask),
                       channels);
}

// Writes subShader in every case, 0 without a shader, but the index may be used only when the
// result is not null: it has then been checked against the instance's sub-shader count.
Lumacode::ShaderInstance* ActiveInstance(const Material& material, int& subShader)
{
    const Shader* shader = material.GetShader();
    Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    return instance != nullptr && subShader >= 0 && subShader < instance->GetSubShaderCount() ? instance : nullptr;
}

// A pass lit by one of the forward or deferred light modes.
bool IsLitLightMode(int mode)
{
    return mode == Lumacode::kLightModeVertex || mode == Lumacode::kLightModeForwardBase ||
           mode == Lumacode::kLightModeForwardAdd || mode == Lumacode::kLightModePrePassBase ||
           mode == Lumacode::kLightModePrePassFinal;
}

// Looks through every sub-shader, not just the active one, so a lit pass in an inactive sub-shader
// also counts.
bool ShaderHasLitPass(const Lumacode::ShaderInstance& instance)
{
    for (int s = 0; s < instance.GetSubShaderCount(); ++s)
    {
        const Lumacode::SubShader& subShader = instance.GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (IsLitLightMode(subShader.GetPass(p).GetLightMode()))
                return true;
    }
    return false;
}

void SetBuiltinVector(GfxDevice& device, const char* name, float x, float y, float z, float w)
{
    // Has a value only after IsBuiltinVector accepts the name; for other names nothing is set.
    int index;
    if (IsBuiltinVector(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(index, {x, y, z, w});
}

// The seven ambient vectors the render loops give an object's probe, in the
// order of WriteAmbientSHProperties.
struct AmbientSHNames
{
    AmbientSHNames()
    {
        const char* const texts[kCount] = {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr",
                                           "orvex_SHBg", "orvex_SHBb", "orvex_SHC"};
        for (int i = 0; i < kCount; ++i)
            names[i].Init(texts[i]);
    }
    static constexpr int kCount = 7;
    FastPropertyName names[kCount];
};

// An all-zero probe goes to the device's built-in values only: the sky
// draws in the middle of a render loop and leaves the global property sheet
// as the loop set it. Of its vectors only the constant term's w is not 0.
void SetZeroAmbientProbe()
{
    static const AmbientSHNames sh;
    DevicePropertyBlock ambient;
    for (int i = 0; i < AmbientSHNames::kCount; ++i)
        ambient.SetBuiltinVector(sh.names[i],
                                 Vector4f(0.0f, 0.0f, 0.0f, i == AmbientSHNames::kCount - 1 ? 1.0f : 0.0f));
    // Comes after the last vector is set, since the hash has to cover the block's final contents.
    ambient.UpdateHash();
    ambient.GetDevice().SetShaderProperties(ambient);
}

// The sky is lit by the render settings' sun, from the way it shines, or
// without one from (0, 0, -1) with a black light; no vertex lights and an
// all-zero probe. A reflection probe's capture leaves the sun's colour out.
void SetupSkyLighting(GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr)
    {
        const Vector3f forward = sun->GetForward();
        const ColorRGBAf color = IsRenderingReflectionProbe() ? ColorRGBAf(0, 0, 0, 0) : sun->GetFinalColor();
        // Negated because the shader wants the direction towards the light: a sun shining straight
        // down, (0, -1, 0), is passed as (0, 1, 0). The w of 0 marks a direction rather than a
        // position.
        SetBuiltinVector(device, "_WorldSpaceLightPos0", -forward.x, -forward.y, -forward.z, 0.0f);
        SetBuiltinVector(device, "_LightColor0", color.r, color.g, color.b, color.a);
    }
    else
    {
        SetBuiltinVector(device, "_WorldSpaceLightPos0", 0.0f, 0.0f, -1.0f, 0.0f);
        SetBuiltinVector(device, "_LightColor0", 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The two light vectors above are written even when there is no global shader state; the
    // keyword changes and the ambient probe are then skipped.
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (state == nullptr)
        return;
    SetupVertexLights(device, state->keywords, 0, nullptr);
    const ShaderKeyword vertexLight = GetShaderKeywordIndex("VERTEXLIGHT_ON");
    if (vertexLight >= 0 && vertexLight < kMaxShaderKeywords)
        state->keywords.Disable(vertexLight);
    SetZeroAmbientProbe();
}
} // namespace

// Starts from 8 triangles, and three rounds of four give 512, or 1536 positions, before the
// horizon is refined. The starting triangles wind so that (b - a) x (c - a) points to the centre,
// where the viewer stands; kFaceCorners follows the same rule, so both shapes suit the same
// culling.
std::vector<Vector3f> BuildSkySphereVertices()
{
    const Vector3f top(0, 1, 0), bottom(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Vector3f> triangles = {top,    nz, px, top,    px, pz, top,    pz, nx, top,    nx, nz,
                                       bottom, px, nz, bottom, pz, px, bottom, nx, pz, bottom, nz, nx};
    for (int i = 0; i < 3; ++i)
        Subdivide(triangles);
    // The wide band goes first. The second call works on its result, so pieces within 0.25 of the
    // horizon are split again and the mesh grows finer towards it.
    RefineHorizon(triangles, 0.5f);
    RefineHorizon(triangles, 0.25f);
    return triangles;
}

// The face number picks both the shader pass and the vertices. A number outside 0 to 5, a missing
// pass or one of another kind draws nothing.
void DrawSkyCubeFace(Material& material, int face)
{
    if (face < 0 || face >= kFaceCount)
        return;
    GfxDevice& device = GetGfxDevice();
    int subShaderIndex;
    Lumacode::ShaderInstance* instance = ActiveInstance(material, subShaderIndex);
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    VertexBuffer* buffer = GetFaceBuffer(device);
    if (instance == nullptr || state == nullptr || buffer == nullptr)
        return;
    const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
    if (face >= subShader.GetPassCount())
        return;
    Lumacode::Pass& pass = subShader.GetPass(face);
    if (pass.GetKind() != Lumacode::Pass::kNormal)
        return;
    const VertexChannelBindings* channels = material.SetPassWithShader(pass, *state, *material.GetShader(), face);
    if (channels == nullptr)
        return;
    // For face 2 this draws the six vertices from 12 on. The format and stride must both describe
    // FaceVertex.
    DrawSkyVertices(device, buffer, sizeof(FaceVertex), *gFaceFormat.Get(), uint32_t(face * kFaceVertexCount),
                    kFaceVertexCount, *channels);
}

void DrawSkyDome(Material& material)
{
    GfxDevice& device = GetGfxDevice();
    int subShaderIndex;
    Lumacode::ShaderInstance* instance = ActiveInstance(material, subShaderIndex);
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    VertexBuffer* buffer = GetDomeBuffer(device);
    if (instance == nullptr || state == nullptr || buffer == nullptr)
        return;
    const Lumacode::SubShader& subShader = instance->GetSubShader(subShaderIndex);
    // Passes are drawn in shader order over the same sphere. A pass of another kind or light mode
    // is skipped without ending the loop, as is one that SetPassWithShader gives no channels for.
    for (int i = 0; i < subShader.GetPassCount(); ++i)
    {
        Lumacode::Pass& pass = subShader.GetPass(i);
        const int mode = pass.GetLightMode();
        if (pass.GetKind() != Lumacode::Pass::kNormal ||
            (mode != Lumacode::kLightModeAlways && mode != Lumacode::kLightModeVertex &&
             mode != Lumacode::kLightModeForwardBase))
            continue;
        const VertexChannelBindings* channels = material.SetPassWithShader(pass, *state, *material.GetShader(), i);
        if (channels != nullptr)
            DrawSkyVertices(device, buffer, sizeof(DomeVertex), *GetDomeFormat(), 0, gSkyBuffers.domeVertexCount,
                            *channels);
    }
    // With this argument the buffers last for a single call, and the next draw builds them afresh.
    if (HasCommandLineArgument("runUnitTests"))
        ReleaseSkyBuffers();
}

// Once the device is gone the pointers are only forgotten, not deleted. Resetting the whole struct
// in both cases lets the Get functions build new buffers later and clears the vertex count with
// them.
void ReleaseSkyBuffers()
{
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        if (gSkyBuffers.faces != nullptr)
            device.DeleteVertexBuffer(gSkyBuffers.faces);
        if (gSkyBuffers.dome != nullptr)
            device.DeleteVertexBuffer(gSkyBuffers.dome);
    }
    gSkyBuffers = SkyBuffers();
}

// Stand-in: no component class of that ID is registered, so no game object
// holds one and every camera draws the render settings' sky.
Material* SkyOverride::GetMaterial(const GameObject&)
{
    return nullptr;
}

void DrawSkyForCamera(Camera& camera, Material& skybox)
{
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesScope matrices(device);
    const Vector3f position = camera.GetPosition();
    Matrix4x4f world;
    if (camera.UsesStereo())
    {
        // The projection on the device is kept here, so the sky has to fit inside the far plane. A
        // cube corner lies sqrt(3) from the centre, and 0.57735026 is 1 / sqrt(3): with a far
        // plane of 1000 the scale is about 571.6 and the corners lie at 990.
        const float scale = camera.GetFar() * 0.99f * 0.57735026f;
        world.SetTranslate(position);
        world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = scale;
        device.SetWorldMatrix(world);
    }
    else
    {
        const float zNear = camera.GetNear() * 0.01f;
        const float zFar = camera.GetFar() * 10.0f;
        Matrix4x4f projection;
        if (camera.GetOrthographic())
            projection.SetIdentity();
        else
            projection = camera.GetPlainProjectionForNear(zNear);
        // The far plane moves to infinity.
        projection.Get(2, 2) = -0.999999f;
        // At view depth d the depth after division is 0.999999 - 1.999999 * zNear / d. It is -1 at
        // d = zNear and stays below 1 however large d gets, so no scale can push the sky past the
        // far plane. zNear must be the value the projection was made for.
        projection.Get(2, 3) = -1.999999f * zNear;
        // Makes w grow with depth. For an orthographic camera, whose matrix starts as the
        // identity, this is what gives the sky perspective.
        projection.Get(3, 2) = -1.0f;
        world.SetTranslate(position);
        world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = zFar;
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
    // Has to run before the draws below, whose passes use these values.
    SetupSkyLighting(device);

    const Shader* shader = skybox.GetShader();
    const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
    // Six passes alone are not enough: a shader with a lit pass is drawn on the sphere, because
    // the cube would give each pass only one face.
    if (skybox.GetPassCount() == kFaceCount && instance != nullptr && !ShaderHasLitPass(*instance))
    {
        for (int face = 0; face < kFaceCount; ++face)
            DrawSkyCubeFace(skybox, face);
    }
    else
    {
        // Also reached without a shader instance; DrawSkyDome then finds none either and draws
        // nothing.
        DrawSkyDome(skybox);
    }
}
