/*
 * Sorts the lights that reach one object into a main light, per-pixel lights, per-vertex lights
 * and spherical harmonics, and packs the result into a growing buffer of 8-byte words. The forward
 * path gathers its choice in local storage first and appends it in one go at the end; the pre-pass
 * path only stores a count and pointers. Both hand back word offsets, since growing the buffer can
 * move what is already in it. The stored pointers lead into the caller's active lights, which must
 * stay in place as long as the blocks are read. The fades compare neighbouring entries, so the
 * entries must come heaviest first.
 */
#include "Runtime/GI/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int kMaxVertexLights = 4;
// Bounds vertex-lit and pre-pass objects and sizes the local vertex array; other forward objects
// stop at the smaller limit above.
constexpr int kMaxVertexLitLights = 8;

// The fade of the light at `index` between its neighbours' weights: 1 when
// it is the first or the last, or when the neighbours are of different
// render modes; -1 when no fade applies.
float FadeBetweenNeighbours(const ObjectLightRef* entries, int count, int index)
{
    // Also catches the index -1 that stands for no fading light. Callers ignore a negative result,
    // so the block keeps its default fade of 1.
    if (index < 1 || index >= count - 1)
        return -1.0f;
    const float spread = entries[index - 1].importance - entries[index + 1].importance;
    if (spread >= kLightRenderModeWeightGap)
        return -1.0f;
    // Weights 5, 3, 1 give 2 / 4.001, about 0.5; a light nearly as light as its successor goes
    // towards 0. The small term keeps the division finite when all three weights are equal.
    return std::clamp((entries[index].importance - entries[index + 1].importance) / (spread + 0.001f), 0.0f, 1.0f);
}

// Appends room for that many words and answers where it starts.
size_t AppendWords(ForwardLightsBuffer& buffer, size_t bytes)
{
    const size_t offset = buffer.size();
    // Rounds up to whole words: 20 bytes take (20 + 7) / 8 = 3 words.
    buffer.resize(offset + (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    return offset;
}

ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}
} // namespace

void AddLightToSH(const AABB& bounds, const Light& light, SphericalHarmonicsL2& sh, float weight)
{
    if (light.type == kLightDirectional)
    {
        // The harmonics take the direction towards the light, hence the negated forward; the other
        // light types below pass the same sense.
        sh.AddDirectionalLight(light.GetForward() * -1.0f, Scaled(light.GetFinalColor(), weight));
        return;
    }
    const Vector3f toLight = light.position - bounds.m_Center;
    const float distance = Magnitude(toLight);
    // Guards the division for a light sitting at the centre of the bounds.
    const Vector3f direction = distance > 0.00001f ? toLight * (1.0f / distance) : Vector3f();
    const float rangeSquared = light.range * light.range;
    const float extentSquared = SqrMagnitude(bounds.m_Extent);
    // With range 10 and distance 2 this is 1 / (1 + 0.25 * 4) = 0.5. The squared extent is a floor
    // for the squared distance, so a large object does not light up fully just because a light is
    // near its centre.
    float attenuation = 1.0f / (1.0f + 25.0f / rangeSquared * std::max(distance * distance, extentSquared));
    // An object larger than the light's reach takes only its share.
    if (extentSquared > rangeSquared)
        attenuation *= rangeSquared / extentSquared;
    sh.AddDirectionalLight(direction, Scaled(light.GetFinalColor(), attenuation * weight));
}

size_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const ObjectLightRef* entries, int entryCount,
                               const ActiveLights& lights, const ForwardLightObject& object,
                               const ForwardLightSettings& settings)
{
    const bool vertexLit = (settings.flags & ForwardLightSettings::kVertexLit) != 0;
    const bool lightmapped = (settings.flags & ForwardLightSettings::kLightmapped) != 0;
    const bool noAdditive = (settings.flags & ForwardLightSettings::kNoAdditivePass) != 0;

    // Off-screen lights only reach vertex-lit shaders.
    dynamic_array<ObjectLightRef> onScreen(kMemTempAlloc);
    // The filtered copy keeps the entries' order, which the fades rely on. It is declared outside
    // this branch because entries points into it until the function ends.
    if (object.litByOffscreenLights && !vertexLit)
    {
        const int firstOffscreen = lights.GroupStart(kLightGroupSpotOffScreen);
        for (int j = 0; j < entryCount; ++j)
            if (entries[j].activeLightIndex < firstOffscreen)
                onScreen.push_back(entries[j]);
        entries = onScreen.data();
        entryCount = int(onScreen.size());
    }
    const auto lightOf = [&](int j) -> const ActiveLight& {
        return lights.lights[size_t(entries[j].activeLightIndex)];
    };

    ForwardLightsBlock block;
    dynamic_array<const ActiveLight*> pixel(kMemTempAlloc);
    // One more than fits, for the faded pixel light moving in first.
    const ActiveLight* vertex[kMaxVertexLitLights + 1];
    int vertexCount = 0;

    if (vertexLit)
    {
        // Lights past the eighth are dropped here; this path fills neither the harmonics nor the
        // main light, and leaves both fades at 1.
        for (int j = 0; j < std::min(entryCount, kMaxVertexLitLights); ++j)
            vertex[vertexCount++] = &lightOf(j);
    }
    else
    {
        const bool probeLit = object.usesLightProbes;
        // The main light comes from the scene's list, not from this object's entries, so its
        // culling mask has to be tested here. If it is refused, the loop below may still pick a
        // directional light.
        if (lights.hasMainLight && !lights.lights.empty())
        {
            const ActiveLight& first = lights.lights[0];
            if ((first.cullingMask & object.layerMask) != 0 && first.light->cookie == nullptr &&
                !(GetLightBakeState(*first.light) == kLightBakeMixed && probeLit))
                block.mainLight = &first;
        }
        // A probe-lit object starts without the ambient term and gets its probe harmonics added at
        // the end instead.
        if (!probeLit && settings.ambientSH != nullptr)
            block.sh = *settings.ambientSH;

        int fadeIndex = -1;
        for (int j = 0; j < entryCount; ++j)
        {
            const ActiveLight& active = lightOf(j);
            const Light& light = *active.light;
            // A real-time light on a lightmapped object adds to the baked light.
            const bool realtimeOnLightmap = lightmapped && GetLightBakeState(light) == kLightBakeNone;
            // Keeps the main light from being applied a second time.
            if (!realtimeOnLightmap && block.mainLight != nullptr && entries[j].activeLightIndex == 0)
                continue;
            if (block.mainLight == nullptr && light.type == kLightDirectional &&
                light.renderMode != kLightRenderNotImportant && light.cookie == nullptr && !realtimeOnLightmap)
            {
                block.mainLight = &active;
                continue;
            }
            // Important lights ignore the maximum but use up its slots: with a maximum of 2, one
            // important light ahead leaves room for one automatic light.
            const bool perPixel =
                !noAdditive &&
                (light.renderMode == kLightRenderImportant ||
                 (light.renderMode == kLightRenderAutomatic && int(pixel.size()) < settings.maxPixelLights));
            if (perPixel)
            {
                pixel.push_back(&active);
                // Remembers the entry index, not the pixel index, because the fade needs the
                // neighbours' weights. If an important light fills the last slot, nothing fades.
                if (light.renderMode == kLightRenderAutomatic && int(pixel.size()) == settings.maxPixelLights)
                    fadeIndex = j;
                continue;
            }
            if (lightmapped)
                continue;
            // Directional lights never take a vertex slot; others do until four are taken.
            if (light.type == kLightDirectional || vertexCount >= kMaxVertexLights)
                AddLightToSH(object.bounds, light, block.sh, 1.0f);
            else
                vertex[vertexCount++] = &active;
        }

        bool fadedIntoVertex = false;
        if (const float fade = FadeBetweenNeighbours(entries, entryCount, fadeIndex); fade >= 0.0f)
        {
            block.lastAdditiveLightFade = fade;
            const ActiveLight& faded = lightOf(fadeIndex);
            if (!lightmapped)
            {
                // The harmonics receive what the pixel light loses: a fade of 0.75 leaves a weight
                // of 0.25 here.
                if (faded.light->type == kLightDirectional)
                    AddLightToSH(object.bounds, *faded.light, block.sh, 1.0f - fade);
                else
                {
                    // Shifts the lights back by one, from the end because the ranges overlap. With
                    // four already present the fifth slot is used briefly, and the clamp below
                    // then cuts off the lightest.
                    std::copy_backward(vertex, vertex + vertexCount, vertex + vertexCount + 1);
                    vertex[0] = &faded;
                    vertexCount = std::min(vertexCount + 1, kMaxVertexLights);
                    fadedIntoVertex = true;
                }
            }
        }
        if (vertexCount > 0)
        {
            // A light faded into the vertex list is also still in the pixel list, so it is
            // subtracted once: 2 pixel and 3 vertex lights that share one give 2 + 3 - 1 - 1 = 3.
            const int last = int(pixel.size()) + vertexCount - 1 - (fadedIntoVertex ? 1 : 0);
            if (const float fade = FadeBetweenNeighbours(entries, entryCount, last); fade >= 0.0f)
                block.lastVertexLightFade = fade;
        }
        if (probeLit && object.probeSH != nullptr)
            block.sh.Add(*object.probeSH);
    }

    block.additiveLightCount = int32_t(pixel.size());
    block.vertexLightCount = vertexCount;
    const size_t lightCount = pixel.size() + size_t(vertexCount);
    const size_t offset = AppendWords(buffer, sizeof(ForwardLightsBlock) + lightCount * sizeof(void*));
    // The address is taken only after the buffer has grown, as an earlier one could be stale.
    ForwardLightsBlock* stored = new (buffer.data() + offset) ForwardLightsBlock(block);
    // The pointers start right behind the header, where GetLights looks for them; pixel lights
    // must go first, since the two counts are what splits the run.
    const ActiveLight** out = reinterpret_cast<const ActiveLight**>(stored + 1);
    out = std::copy(pixel.begin(), pixel.end(), out);
    std::copy(vertex, vertex + vertexCount, out);
    return offset;
}

size_t AppendPrepassVertexLights(ForwardLightsBuffer& buffer, const ObjectLightRef* entries, int count,
                                 const ActiveLight* lights)
{
    // A negative count stores an empty list, and 12 entries store the first 8.
    const int n = std::clamp(count, 0, kMaxVertexLitLights);
    // The count takes a whole word, so that the pointers after it stay aligned.
    const size_t offset = AppendWords(buffer, sizeof(uint64_t) + size_t(n) * sizeof(void*));
    buffer[offset] = uint64_t(n);
    const ActiveLight** out = reinterpret_cast<const ActiveLight**>(buffer.data() + offset + 1);
    for (int j = 0; j < n; ++j)
        out[j] = &lights[entries[j].activeLightIndex];
    return offset;
}

int GetPrepassVertexLights(const ForwardLightsBuffer& buffer, size_t offset, const ActiveLight* const*& lights)
{
    // The returned pointer leads into the buffer itself, so it holds only until the buffer next
    // grows. The offset must come from AppendPrepassVertexLights, as the word there is read as the
    // count.
    lights = reinterpret_cast<const ActiveLight* const*>(buffer.data() + offset + 1);
    return int(buffer[offset]);
}
