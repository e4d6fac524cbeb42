/*
 * Turns scheduled real-time probe updates into captures, blurs and copies, and keeps the cube and
 * card tables that renderers choose their reflections from. An update is a run of requests working
 * on one scratch pair, which the probe holds from its first request until the finish step copies
 * the result out and frees the pair. Each frame the every-frame probes are scheduled, the tables
 * are rebuilt and then requests run, in that order. A probe's index ties it to its table entry, so
 * a finished update can refresh that entry without a full rebuild. Probes are held by plain
 * pointer and must be removed before they die.
 */
#include "Runtime/Lights/ReflectionProbeManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Lights/CubemapConvolution.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
ReflectionProbeManager* gReflectionProbeManager = nullptr;

// Without a time manager the frame counts as 0, so scheduling still works and records frame 0.
uint32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? uint32_t(time->GetFrameCount()) : 0u;
}

// At least one: settings not yet checked may hold 0, which would leave an
// update without time slicing pending for good.
int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? std::max(settings->GetReflectionBounces(), 1) : 1;
}

// Cube probe textures get mip levels (and so a blurred chain) on capable
// devices only; nothing writes a card's levels beyond the first.
bool ProbeTexturesHaveMips(const ReflectionProbe& probe)
{
    return probe.type == kReflectionProbeCube && GetGraphicsCaps().shaderCaps > 20;
}

Vector4f PlainDecodeValues()
{
    return GetTextureDecodeValues(0, false);
}

// A null texture gets the plain values and the intensity is ignored. The linear flag needs both a
// linear active colour space and a texture whose stored colour space is not 0.
Vector4f DecodeValuesOf(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return PlainDecodeValues();
    const bool linear = IsLinearColorSpaceActive() && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValuesScaled(texture->GetUsageMode(), linear, intensity);
}

Texture* BlackCube()
{
    return GetBlackCubeTexture();
}

Texture* BlackTexture2D()
{
    return GetBlackTexture();
}

// Copies every level and face of a finished cube into the destination;
// a card's one level is copied as a 2D texture.
void CopyProbeResult(RenderTexture& source, RenderTexture& destination)
{
    // Both inputs are the same cube, so the mix yields that cube whatever the weight; the blend
    // pass serves here as a copy of the whole mip chain.
    if (source.GetDimension() == kTexDimensionCube)
        BlendCubemap(&source, &source, &destination, 1.0f);
    else
        PostEffectStack::CopyTexture(&source, &destination);
}

// Infinite extents put every point inside the box, so the slot applies everywhere. The zero in the
// position's w leaves box projection off, the same flag FillProbeData writes for a probe.
void SetUnboundedSlot(ReflectionProbeSample& slot, Texture* texture, const Vector4f& decode)
{
    const float infinity = std::numeric_limits<float>::infinity();
    slot.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
    slot.boxExtents = Vector3f(infinity, infinity, infinity);
    slot.texture = texture;
    slot.hdrDecode = decode;
    slot.position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

// Leaving the manager comes first, because its list and request queues hold this address. The
// manager may already be gone, in which case only the texture is left to destroy.
ReflectionProbe::~ReflectionProbe()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManager())
        manager->RemoveProbe(*this);
    DeleteObjectAndForgetPersistent(realtimeTexture);
}

Vector3f ReflectionProbe::GetPosition() const
{
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Negative sizes are folded to positive ones, so the extents cannot turn inside out: a size of
// (10, -4, 6) gives half extents of (5, 2, 3).
AABB ReflectionProbe::GetBounds() const
{
    const Vector3f halfExtents(std::abs(boxSize.x) * 0.5f, std::abs(boxSize.y) * 0.5f, std::abs(boxSize.z) * 0.5f);
    return AABB(GetPosition() + boxOffset, halfExtents);
}

Texture* GetProbeTexture(const ReflectionProbe& probe)
{
    switch (probe.mode)
    {
    case kReflectionProbeBaked: return probe.bakedTexture;
    case kReflectionProbeRealtime:
        // Both conditions matter: the texture is null before the first finished update and again
        // after an update into a caller's target, while the flag is set only once a result has
        // been copied in.
        if (probe.realtimeTexture != nullptr && probe.realtimeTextureValid)
            return probe.realtimeTexture;
        // A card samples a 2D texture.
        return probe.type == kReflectionProbeCard ? BlackTexture2D() : BlackCube();
    case kReflectionProbeCustom: return probe.customTexture;
    }
    ErrorString(Format("Unknown probe mode: %d", int(probe.mode)).c_str());
    return nullptr;
}

Vector4f GetProbeDecodeValues(const ReflectionProbe& probe)
{
    return DecodeValuesOf(GetProbeTexture(probe), probe.intensity);
}

ReflectionProbeManager* GetReflectionProbeManager()
{
    return gReflectionProbeManager;
}

// An existing manager is destroyed first, along with its scratch textures and camera, and probes
// have to be added again to the new one.
void CreateReflectionProbeManager()
{
    DestroyReflectionProbeManager();
    gReflectionProbeManager = new ReflectionProbeManager();
}

void DestroyReflectionProbeManager()
{
    // The pointer is cleared only after the delete, so GetReflectionProbeManager still returns
    // this manager while its destructor runs.
    delete gReflectionProbeManager;
    gReflectionProbeManager = nullptr;
}

// Fills the default record at once, so that renderers can read it before the first table rebuild.
ReflectionProbeManager::ReflectionProbeManager() : m_Probes(kMemRenderer)
{
    RebuildDefaultData();
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // Probes that outlive the manager no longer point into its pairs.
    for (ReflectionProbe* probe : m_Probes)
        probe->currentPair = nullptr;
    // The pairs own their textures by plain pointer, so freeing the pair objects alone would leave
    // the textures behind.
    for (const auto& pair : m_Pairs)
        for (RenderTexture* texture : pair->textures)
            DeleteObjectAndForgetPersistent(texture);
    // The whole game object goes, not just the camera component, since it exists only to carry the
    // hidden camera.
    if (Camera* camera = m_ProbeCamera)
        DestroyGameObjectHierarchy(*camera->GetGameObjectPtr());
}

// Adding a probe twice has no effect. The probe gets its table entry and index at the next
// RebuildProbeData; until then its index stays -1 and probe selection passes it over.
void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    if (!IsListed(probe))
        m_Probes.push_back(&probe);
}

// The tables are left untouched, so the indices of the remaining probes still match them until the
// next rebuild. Calling this for a probe that was never added is harmless.
void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    const auto listed = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (listed != m_Probes.end())
        m_Probes.erase(listed);
    // Requests refer to the probe by address, so any left behind would be run on a probe that may
    // no longer exist.
    const auto ofProbe = [&](const ProbeUpdateRequest& request) { return request.probe == &probe; };
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), ofProbe), m_Immediate.end());
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(), ofProbe), m_Queued.end());
    // The pair returns to the pool rather than being destroyed, and a later update with the same
    // settings can take it up again.
    if (probe.currentPair != nullptr)
        probe.currentPair->free = true;
    probe.currentPair = nullptr;
    probe.updatePending = false;
    probe.index = -1;
}

bool ReflectionProbeManager::IsListed(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// The rebuild refreshes the default record as well as the tables, so the new texture and intensity
// take effect at once and not only at the next frame's rebuild.
void ReflectionProbeManager::SetDefaultReflection(Texture* texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    RebuildProbeData();
}

Texture* ReflectionProbeManager::GetDefaultReflectionTexture() const
{
    Texture* texture = m_DefaultTexture;
    return texture != nullptr ? texture : BlackCube();
}

Vector4f ReflectionProbeManager::GetDefaultReflectionDecodeValues() const
{
    return DecodeValuesOf(GetDefaultReflectionTexture(), m_DefaultIntensity);
}

// Resetting the record first clears whatever else it holds; then each slot gets the same unbounded
// default reflection.
void ReflectionProbeManager::RebuildDefaultData()
{
    m_DefaultData = ReflectionProbeBlend();
    for (ReflectionProbeSample& slot : m_DefaultData.probes)
        SetUnboundedSlot(slot, GetDefaultReflectionTexture(), GetDefaultReflectionDecodeValues());
}

// Starts an update by queueing its requests; nothing is rendered here. A forced call gives up the
// pair in hand, so the restarted update takes one afresh. A null target sends the result into the
// probe's own texture.
uint32_t ReflectionProbeManager::ScheduleProbeUpdate(ReflectionProbe& probe, ReflectionProbeTimeSlicing timeSlicing,
                                                     RenderTexture* target, bool force)
{
    if (probe.updatePending && !force)
        return probe.lastScheduledFrame;
    probe.updatePending = false;
    if (probe.currentPair != nullptr)
        probe.currentPair->free = true;
    probe.currentPair = nullptr;
    probe.targetTexture = target;

    const bool listed = IsListed(probe);
    if (timeSlicing == kProbeNoTimeSlicing)
    {
        probe.renderRequested = true;
        if (listed && probe.mode == kReflectionProbeRealtime)
        {
            // A forced call can arrive while an earlier whole update still waits. One request is
            // enough, as it reads the probe's target and settings only when it runs.
            const bool requested = std::any_of(m_Immediate.begin(), m_Immediate.end(), [&](const auto& request) {
                return request.probe == &probe && request.step == kProbeStepWholeUpdate;
            });
            if (!requested)
                m_Immediate.push_back({&probe, kAllCubeFaces, kProbeStepWholeUpdate});
            probe.updatePending = true;
        }
    }
    else if (listed)
    {
        // Only a listed probe becomes pending: one outside the list gets no
        // requests, and pending it would refuse every later unforced
        // scheduling while no update ever finishes.
        if (timeSlicing == kProbeIndividualFaces)
            for (int face = 0; face < 6; ++face)
                m_Queued.push_back({&probe, 1u << face, kProbeStepRenderFaces});
        else
            m_Queued.push_back({&probe, kAllCubeFaces, kProbeStepRenderFaces});
        // The blur steps must follow the faces in the queue, because they read what those requests
        // rendered. With individual faces the masks are 1, 2, 4, 8, 16 and 32, which together make
        // 63, and the update takes 8 requests; with all faces at once it takes 3. One request runs
        // per call of ProcessProbeUpdates and all probes share the queue, so two such 3-request
        // updates need 6 calls.
        m_Queued.push_back({&probe, kAllCubeFaces, kProbeStepBlurFirstLevel});
        m_Queued.push_back({&probe, kAllCubeFaces, kProbeStepBlurRestAndFinish});
        probe.updatePending = true;
    }
    probe.lastScheduledFrame = CurrentFrame();
    return probe.lastScheduledFrame;
}

void ReflectionProbeManager::ScheduleEveryFrameProbes()
{
    for (ReflectionProbe* probe : m_Probes)
        if (probe->refreshMode == kReflectionProbeRefreshEveryFrame && probe->mode == kReflectionProbeRealtime)
            ScheduleProbeUpdate(*probe, probe->timeSlicingMode, nullptr, false);
}

// Indices count within each table, not within the probe list: a cube, a card and a cube get 0, 0
// and 1. The entry is appended before FillProbeData runs, because that only writes to entries that
// exist.
void ReflectionProbeManager::RebuildProbeData()
{
    m_CubeProbes.clear();
    m_CardProbes.clear();
    m_CubeProbes.reserve(m_Probes.size());
    m_CardProbes.reserve(m_Probes.size());
    RebuildDefaultData();
    for (ReflectionProbe* probe : m_Probes)
    {
        int64_t index = 0;
        if (probe->type == kReflectionProbeCube)
        {
            index = int64_t(m_CubeProbes.size());
            m_CubeProbes.emplace_back();
        }
        else if (probe->type == kReflectionProbeCard)
        {
            index = int64_t(m_CardProbes.size());
            m_CardProbes.emplace_back();
        }
        FillProbeData(*probe, index);
    }
}

// Also called when an update finishes, with the index kept from the last rebuild. An index of -1
// means the probe has no entry, and the size checks keep an index that does not fit the table from
// writing past its end.
void ReflectionProbeManager::FillProbeData(ReflectionProbe& probe, int64_t index)
{
    if (index == -1)
        return;
    probe.index = index;
    Texture* texture = GetProbeTexture(probe);
    const Vector4f decode = GetProbeDecodeValues(probe);
    if (probe.type == kReflectionProbeCard && index < int64_t(m_CardProbes.size()))
    {
        const Matrix4x4f placement =
            probe.transform != nullptr ? probe.transform->GetWorldMatrixNoScale() : Matrix4x4f().SetIdentity();
        const Vector3f scale = probe.transform != nullptr ? probe.transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        CardProbeEntry& entry = m_CardProbes[size_t(index)];
        entry.position = placement.GetPosition();
        entry.axisZ = placement.GetAxisZ();
        // Dividing by the scale makes a larger card's axis shorter: a scale of 4 gives a length of
        // 0.25. The lower bound of 0.01 prevents a division by zero and limits the length to 100.
        entry.scaledAxisX = placement.GetAxisX() / std::max(scale.x, 0.01f);
        entry.scaledAxisY = placement.GetAxisY() / std::max(scale.y, 0.01f);
        entry.texture = texture != nullptr ? texture : BlackTexture2D();
        entry.hdrDecode = decode;
    }
    else if (probe.type == kReflectionProbeCube && index < int64_t(m_CubeProbes.size()))
    {
        CubeProbeEntry& entry = m_CubeProbes[size_t(index)];
        entry.box = probe.GetBounds();
        entry.importance = probe.importance;
        const Vector3f position = probe.GetPosition();
        entry.sample.boxCenter = entry.box.m_Center;
        entry.sample.boxExtents = entry.box.m_Extent;
        entry.sample.texture = texture != nullptr ? texture : BlackCube();
        entry.sample.hdrDecode = decode;
        entry.sample.position = Vector4f(position.x, position.y, position.z, probe.boxProjection ? 1.0f : 0.0f);
    }
}

// Boxes and importance stay, so probe selection still makes the same choices and merely finds
// black. The decode values are reset too, since the old ones belong to the replaced textures. The
// default record is not touched. RebuildProbeData undoes all of this.
void ReflectionProbeManager::BlackOutProbeData()
{
    for (CubeProbeEntry& entry : m_CubeProbes)
    {
        entry.sample.texture = BlackCube();
        entry.sample.hdrDecode = PlainDecodeValues();
    }
    for (CardProbeEntry& entry : m_CardProbes)
    {
        entry.texture = BlackTexture2D();
        entry.hdrDecode = PlainDecodeValues();
    }
}

bool ReflectionProbeManager::ProcessProbeUpdates()
{
    const bool enabled = GetRenderLoopSettings().GetRealtimeReflectionProbes();
    m_RealtimeProbesQuality = enabled ? 1 : 0;
    // Requests are kept, not dropped, while real-time probes are off; they run once the setting is
    // on again.
    if (!enabled)
        return false;
    // The list is taken out before it is run, so a request scheduled during a capture goes into
    // the emptied member and waits for the next call instead of disturbing this loop. The clear is
    // there because a moved-from vector has no guaranteed contents.
    const std::vector<ProbeUpdateRequest> immediate = std::move(m_Immediate);
    m_Immediate.clear();
    for (const ProbeUpdateRequest& request : immediate)
        RunProbeRequest(request);
    if (m_Queued.empty())
        return false;
    // Copied and removed before it runs, so the step can still be read afterwards whatever the
    // capture does to the queue.
    const ProbeUpdateRequest request = m_Queued.front();
    m_Queued.pop_front();
    RunProbeRequest(request);
    return request.step == kProbeStepBlurRestAndFinish;
}

// Scheduling first lets an update begin in the same frame. The rebuild has to precede the
// requests, because captures sample the tables and finishing a probe relies on its index.
bool ReflectionProbeManager::UpdateRealtimeProbes()
{
    ScheduleEveryFrameProbes();
    RebuildProbeData();
    return ProcessProbeUpdates();
}

void ReflectionProbeManager::RunProbeRequest(const ProbeUpdateRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    // Takes a pair only if the probe holds none. Time-sliced steps therefore find the pair of the
    // earlier frames, with the faces already rendered into it.
    const auto withPair = [&]() {
        if (probe.currentPair == nullptr)
            probe.currentPair = &GetProbeRenderTexturePair(probe);
    };
    withPair();
    switch (request.step)
    {
    case kProbeStepRenderFaces: RenderProbeStep(probe, request.faceMask); break;
    case kProbeStepBlurFirstLevel: BlurFirstLevel(probe); break;
    case kProbeStepBlurRestAndFinish:
        BlurRemainingLevels(probe);
        FinishProbeUpdate(probe);
        break;
    case kProbeStepWholeUpdate:
        // FinishProbeUpdate hands the pair back at the end of each bounce, so the next one must
        // ask for a pair again. It also refreshes the probe's table entry, which is how a later
        // bounce's capture can pick up the result of the one before.
        for (int bounce = ReflectionBounces(); bounce > 0; --bounce)
        {
            withPair();
            RenderProbeStep(probe, kAllCubeFaces);
            BlurFirstLevel(probe);
            BlurRemainingLevels(probe);
            FinishProbeUpdate(probe);
        }
        break;
    }
}

// Renders into the pair's first texture, the one that is blurred and copied later. With more than
// one bounce the tables stay as they are, so the capture includes the reflections gathered so far.
void ReflectionProbeManager::RenderProbeStep(ReflectionProbe& probe, uint32_t faceMask)
{
    RenderTexture& target = *probe.currentPair->textures[0];
    // With one bounce no probe may see another's reflection in its capture.
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        BlackOutProbeData();
    if (probe.type == kReflectionProbeCube)
        RenderCubeProbe(&probe, target, faceMask, probe.occlusionCulling);
    else if (probe.type == kReflectionProbeCard)
        RenderCardProbe(probe, target, probe.occlusionCulling);
    if (oneBounce)
        RebuildProbeData();
}

// The blur makes cube chains; a card's flat view keeps its one level as
// rendered. Without mip levels every draw of the blur would land on the one
// level there is and smear the capture, so such a texture stays unblurred.
void ReflectionProbeManager::BlurFirstLevel(ReflectionProbe& probe)
{
    RenderTexture& first = *probe.currentPair->textures[0];
    // The capture already sits in level 0, so no seeding copy is needed. Only level 1 is written
    // here, which leaves the rest of the chain to a separate step that can run in another frame.
    if (first.GetDimension() == kTexDimensionCube && first.HasMipLevels())
        ConvolveReflectionCubemap(&first, probe.currentPair->textures[1], kConvolveNoSeedCopy, kAllCubeFaces, 1, 1,
                                  false);
}

void ReflectionProbeManager::BlurRemainingLevels(ReflectionProbe& probe)
{
    RenderTexture& first = *probe.currentPair->textures[0];
    // Continues from level 1, so BlurFirstLevel must have run on this pair. At a resolution of 128
    // level 7 is the 1x1 one: the first step writes level 1 and this one levels 2 to 7 before the
    // final rebuild of the chain.
    if (first.GetDimension() == kTexDimensionCube && first.HasMipLevels())
        ConvolveReflectionCubemap(&first, probe.currentPair->textures[1], kConvolveNoSeedCopy, kAllCubeFaces, 2, -1,
                                  true);
}

// Publishes the result and ends the update. The result has to be copied out before the pair is
// freed, because the next update with the same settings may draw over it.
void ReflectionProbeManager::FinishProbeUpdate(ReflectionProbe& probe)
{
    ProbeRenderTexturePair& pair = *probe.currentPair;
    if (RenderTexture* target = probe.targetTexture)
    {
        CopyProbeResult(*pair.textures[0], *target);
        // The probe gives up its own texture when the result goes to a caller. A real-time probe
        // then samples black until an update without a target finishes.
        DeleteObjectAndForgetPersistent(probe.realtimeTexture);
        probe.realtimeTexture = nullptr;
    }
    else
    {
        if (probe.realtimeTexture == nullptr)
            probe.realtimeTexture = CreateProbeRenderTexture(probe, ProbeTexturesHaveMips(probe));
        CopyProbeResult(*pair.textures[0], *probe.realtimeTexture);
        probe.realtimeTextureValid = true;
        probe.lastUpdateFrame = CurrentFrame();
    }
    // An update into a caller's texture ends the pending state too, so that
    // the probe can be scheduled again.
    probe.updatePending = false;
    // Must come after the texture and its valid flag are set, since it looks up what the probe
    // samples now.
    FillProbeData(probe, probe.index);
    probe.renderRequested = false;
    pair.free = true;
    probe.currentPair = nullptr;
}

// Returns a pair marked as in use; the caller frees it by setting its flag. Pairs are not
// destroyed before the manager is, so the pool grows to the largest number needed at one time for
// each combination of settings.
ProbeRenderTexturePair& ReflectionProbeManager::GetProbeRenderTexturePair(const ReflectionProbe& probe)
{
    // The settings that decide the textures' format, hashed in this order.
    const uint64_t threaded = GetGfxDevice().IsThreadedClient() ? 1 : 0;
    const int32_t type = probe.type;
    const int32_t resolution = probe.resolution;
    const uint8_t hdr = probe.hdr ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    // Set only for a non-HDR probe in linear colour space.
    const uint8_t sRGB = IsLinearColorSpaceActive() && !probe.hdr ? 1 : 0;
    // The values are packed back to back, 8 + 4 + 4 + 1 + 4 + 1 = 22 bytes. Hashing a struct
    // instead would take in its padding bytes, whose contents are not defined, and equal settings
    // could then miss each other.
    uint8_t
        bytes[sizeof(threaded) + sizeof(type) + sizeof(resolution) + sizeof(hdr) + sizeof(colorSpace) + sizeof(sRGB)];
    uint8_t* write = bytes;
    for (const auto& [value, size] : {std::pair<const void*, size_t>{&threaded, sizeof(threaded)},
                                      {&type, sizeof(type)},
                                      {&resolution, sizeof(resolution)},
                                      {&hdr, sizeof(hdr)},
                                      {&colorSpace, sizeof(colorSpace)},
                                      {&sRGB, sizeof(sRGB)}})
    {
        std::memcpy(write, value, size);
        write += size;
    }
    // The hash reads these two words as its seeds before overwriting them, so they must start from
    // the same values each time for keys to be comparable.
    uint64_t key[2] = {0, 0};
    SpookyHash128(bytes, sizeof(bytes), &key[0], &key[1]);

    // Pairs in use are passed over even when the key matches, so two updates of the same format in
    // flight at once never draw into the same textures.
    for (const auto& pair : m_Pairs)
        if (pair->free && pair->key[0] == key[0] && pair->key[1] == key[1])
        {
            pair->free = false;
            return *pair;
        }
    // Each pair is allocated on its own, so the pointers that probes keep to their pairs stay
    // valid when the vector grows. A new pair starts out in use, as its free flag is false by
    // default.
    auto& pair = *m_Pairs.emplace_back(std::make_unique<ProbeRenderTexturePair>());
    pair.key[0] = key[0];
    pair.key[1] = key[1];
    for (RenderTexture*& texture : pair.textures)
        texture = CreateProbeRenderTexture(probe, ProbeTexturesHaveMips(probe));
    return pair;
}

void ReflectionProbeManager::SelectReflectionProbes(const AABB& bounds, const Transform* anchor, int usage,
                                                    ReflectionProbeBlend& out) const
{
    ReflectionProbeAnchor anchored;
    Vector3f anchorPosition;
    if (anchor != nullptr)
    {
        // A cube probe on the anchor's own game object lights the renderer alone.
        const GameObject* owner = anchor->GetGameObjectPtr();
        // The search does not stop at the first match, so of several cube probes on the object the
        // last one added is used. A probe without a table entry is skipped, because its index
        // could not be looked up.
        for (const ReflectionProbe* probe : m_Probes)
            if (probe->type == kReflectionProbeCube && probe->index >= 0 && probe->transform != nullptr &&
                owner != nullptr && probe->transform->GetGameObjectPtr() == owner)
                anchored.probeIndex = int(probe->index);
        if (anchored.probeIndex < 0)
        {
            // Only the address is passed on, which is why the variable is declared outside this
            // block: it has to live until the selection call below returns.
            anchorPosition = anchor->GetPosition();
            anchored.position = &anchorPosition;
        }
    }
    ::SelectReflectionProbes(m_CubeProbes.data(), int(m_CubeProbes.size()), m_DefaultData, bounds, anchored, usage,
                             out);
}

// A renderer with its usage off still gets a complete record, so the caller need not treat it as a
// special case.
void ReflectionProbeManager::GetRendererReflectionData(const BaseRenderer& renderer, const AABB& worldBounds,
                                                       ReflectionProbeBlend& out) const
{
    if (renderer.GetReflectionProbeUsage() > kReflectionProbesOff)
    {
        const Transform* anchor = renderer.GetProbeAnchor();
        SelectReflectionProbes(worldBounds, anchor, renderer.GetReflectionProbeUsage(), out);
    }
    else
        out = m_DefaultData;
}
