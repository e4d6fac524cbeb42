/*
 * Connects a procedural material's inputs and textures to the substance system that generates its
 * images. The first rebuild initializes the material: it swaps the loaded textures for runtime
 * clones, collects inputs and outputs into m_Data and queues a link; later rebuilds queue a
 * generation. Input changes are normalized and marked in flags, and some of them force a new link.
 * Data copied out earlier can be assigned back, which keeps the material's current input values
 * and refreshes the textures' output records. Materials with baked loading take none of the
 * linking or generating steps.
 */
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ProceduralMaterial* FindProceduralMaterial(InstanceID materialID)
{
    Object* object = FindLiveObject(materialID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::ProceduralMaterial)
               ? static_cast<ProceduralMaterial*>(object)
               : nullptr;
}

ProceduralMaterial::ProceduralMaterial(MemoryLabel label) : Material(label) {}

ProceduralMaterial::~ProceduralMaterial()
{
    SetPackageData(nullptr);
}

void ProceduralMaterial::SetPackageData(SubstancePackageData* package)
{
    // Retaining before releasing matters when the same package is set again: the other order could
    // drop its last reference and leave a dead pointer to store.
    if (package != nullptr)
        package->Retain();
    if (m_PackageData != nullptr)
        m_PackageData->Release();
    m_PackageData = package;
}

ProceduralKitHandle* ProceduralMaterial::GetKitHandle() const
{
    return m_Data.handle != nullptr ? m_Data.handle->kitHandle : nullptr;
}

void ProceduralMaterial::SetInputValue(const char* name, const float value[4], InstanceID texture)
{
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.name == name)
        {
            ApplyInputValue(input, value, texture);
            return;
        }
    }
}

void ProceduralMaterial::ApplyInputValue(SubstanceInput& input, const float value[4], InstanceID texture)
{
    // After a failure, new values are ignored until the flag is cleared.
    if (m_Data.HasFlag(kSubstanceFailed))
        return;
    float applied[4] = {value[0], value[1], value[2], value[3]};
    const int components = SubstanceInputComponentCount(input.kitType);
    const bool isEnum = input.propertyType == kSubstancePropertyEnum && !input.enumValues.empty();
    if (!isEnum)
    {
        const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
        for (int i = 0; i < components; ++i)
        {
            if (IsSubstanceIntegerType(input.kitType))
            {
                // Adding a half before truncating rounds 2.6 to 3 and 2.4 to 2. Clamping follows
                // on the whole number, against limits that are truncated as well.
                int integer = int(applied[i] + 0.5f);
                if (clamp)
                {
                    if (integer < int(input.minimum))
                        integer = int(input.minimum);
                    else if (integer > int(input.maximum))
                        integer = int(input.maximum);
                }
                applied[i] = float(integer);
            }
            else if (clamp)
            {
                if (applied[i] < input.minimum)
                    applied[i] = input.minimum;
                else if (applied[i] > input.maximum)
                    applied[i] = input.maximum;
            }
        }
    }
    else
    {
        // An enum takes a listed value instead of a range. With entries 1, 2 and 4, a request for
        // 3 becomes 1, the first entry.
        const int chosen = int(applied[0]);
        const bool listed = std::any_of(input.enumValues.begin(), input.enumValues.end(),
                                        [chosen](const SubstanceEnumValue& entry) { return entry.value == chosen; });
        if (!listed)
            applied[0] = float(input.enumValues.front().value);
    }

    bool changed = false;
    if (input.propertyType == kSubstancePropertyTexture)
    {
        // A texture input ignores the floats and counts as changed even when the same texture is
        // set again.
        input.texture = texture;
        changed = true;
    }
    else if ((input.kitType >= 0 && input.kitType <= 4) || (input.kitType >= 8 && input.kitType <= 10))
    {
        // The comparison is bitwise over the components in use, so setting an equal value leaves
        // the flags alone, while going from 0.0 to -0.0 counts as a change.
        if (std::memcmp(input.value, applied, sizeof(float) * components) != 0)
        {
            std::memcpy(input.value, applied, sizeof(float) * components);
            changed = true;
        }
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        // Tells the cache code that the stored images no longer belong to the current inputs,
        // which stops ReadProceduralCache from loading them.
        if (UsesSubstanceCache(m_Data.loadingBehaviour))
            m_Data.flags |= kSubstanceInputChangedSinceLoad;
    }

    // While size and seed are fixed, setting either input ends that state, even with an unchanged
    // value, and the material is linked anew. ReleaseHandle also clears the package in m_Data, so
    // it has to be set again before the link is queued.
    if (m_Data.HasFlag(kSubstanceFixedSizeAndSeed) &&
        (input.name == kSubstanceOutputSizeInput || input.name == kSubstanceRandomSeedInput))
    {
        m_Data.flags &= ~kSubstanceFixedSizeAndSeed;
        ReleaseHandle();
        m_Data.SetPackageData(m_PackageData);
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueLink(*this);
    }
}

void ProceduralMaterial::SetAnimationUpdateRate(int milliseconds)
{
    m_AnimationUpdateRate = milliseconds;
    SubstanceSystem* system = GetSubstanceSystem();
    // A rate of 0 or less registers nothing here, and UpdateAnimation then returns at once for
    // this material.
    if (milliseconds > 0 && system != nullptr)
        system->AddAnimatedMaterial(GetInstanceID());
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // Updates when the interval has passed or the clock has jumped back. With a rate of 100 and a
    // last update at 2.0, a time of 2.05 is skipped, while 2.2 and 0.5 both update.
    if (!(time < m_LastAnimationUpdate || time > m_LastAnimationUpdate + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationUpdate = time;
    const float value[4] = {time, 0.0f, 0.0f, 0.0f};
    SetInputValue(kSubstanceTimeInput, value, 0);
    RebuildTextures();
}

void ProceduralMaterial::RebuildTextures()
{
    ++m_PendingGenerations;
    // The first rebuild only gets as far as queuing a link, since the material has to be collected
    // and linked before it can generate.
    if (m_Data.HasFlag(kSubstanceNeedsInitialize))
    {
        Initialize();
        return;
    }
    if (m_Data.loadingBehaviour == kSubstanceLoadBaked)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueGeneration(*this, false);
}

void ProceduralMaterial::Initialize()
{
    // Cleared first, so that the next RebuildTextures goes on to the generation path instead of
    // initializing and cloning the textures again.
    m_Data.flags &= ~kSubstanceNeedsInitialize;
    if (m_Data.loadingBehaviour == kSubstanceLoadBaked)
        return;
    m_Data.materialID = GetInstanceID();
    m_Data.name = GetName();
    for (PPtr<ProceduralTexture>& reference : m_Textures)
    {
        // Must run before CollectInputsAndOutputs, which records the outputs of whatever
        // m_Textures refers to; an empty reference stays null and makes that step fail.
        ProceduralTexture* loaded = reference;
        reference = loaded != nullptr ? ProceduralTexture::CreateRuntimeClone(*loaded, this) : nullptr;
    }
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputApplyAgain;
    CollectInputsAndOutputs();
    if (IsSubstanceLinkOnly(m_Data.loadingBehaviour))
        m_Data.flags |= kSubstanceGenerateAfterLinking;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLink(*this);
}

void ProceduralMaterial::CollectInputsAndOutputs()
{
    if (m_Textures.empty())
    {
        m_Data.flags |= kSubstanceFailed;
        return;
    }
    if (m_PackageData == nullptr && m_Data.loadingBehaviour != kSubstanceLoadBaked)
    {
        m_Data.flags |= kSubstanceFailed;
        return;
    }
    m_Data.SetPackageData(m_PackageData);

    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Data.inputs)
    {
        // Each input of kit type 5 takes the next slot in inputImages, counted apart from its
        // place in inputs: if inputs 1 and 3 have this type, they use slots 0 and 1. Missing slots
        // are added and existing ones are reused.
        if (input.kitType != 5)
            continue;
        if (FindLiveObject(input.texture) == nullptr)
            input.texture = 0;
        if (m_Data.inputImages.size() <= imageIndex)
            m_Data.inputImages.emplace_back();
        m_Data.inputImages[imageIndex].texture = input.texture;
        ++imageIndex;
    }

    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i];
        // Outputs run parallel to m_Textures by index. One missing texture fails the whole
        // material, and the slots after it are not filled in.
        if (texture == nullptr)
        {
            m_Textures[i] = nullptr;
            m_Data.outputs[i] = SubstanceOutput();
            m_Data.flags |= kSubstanceFailed;
            return;
        }
        SubstanceOutput& output = m_Data.outputs[i];
        output = texture->GetOutput();
        output.hasContent = texture->HasImage() ? 1 : 0;
        output.usageMode = texture->GetUsageMode();
        texture->SetOwner(this);
    }
}

void ProceduralMaterial::ReleaseHandle()
{
    // The kit handle is needed to unregister, so this comes before SetHandle clears it.
    if (m_Data.handle != nullptr)
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->UnregisterMaterial(m_Data.handle->kitHandle, GetInstanceID());
    }
    m_Data.SetHandle(nullptr);
    m_Data.SetPackageData(nullptr);
    // The values set so far have to be applied again once a new handle takes over.
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputApplyAgain;
}

void ProceduralMaterial::AssignData(const SubstanceData& copy)
{
    // The values set since the copy was made stay the material's.
    std::vector<SubstanceInput> kept = m_Data.inputs;
    m_Data = copy;
    // Inputs are matched by position, and the shorter list sets the limit in case the two differ
    // in length.
    const size_t common = std::min(kept.size(), m_Data.inputs.size());
    for (size_t i = 0; i < common; ++i)
    {
        std::memcpy(m_Data.inputs[i].value, kept[i].value, sizeof(kept[i].value));
        m_Data.inputs[i].texture = kept[i].texture;
    }
    RefreshOutputs();
}

void ProceduralMaterial::RefreshOutputs()
{
    for (SubstanceOutput& output : m_Data.outputs)
    {
        ProceduralTexture* texture = FindProceduralTexture(output.texture);
        if (texture == nullptr)
            continue;
        SubstanceOutput& textureOutput = texture->GetOutput();
        // Content state and flags belong to the texture and survive the copy; the rest of its
        // record is replaced by the material's output.
        const int32_t contentState = textureOutput.contentState;
        const uint32_t flags = textureOutput.flags;
        textureOutput = output;
        textureOutput.contentState = contentState;
        textureOutput.flags = flags;
        output.hasContent = texture->HasImage() ? 1 : 0;
    }
}

void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    std::vector<Object*> materials;
    FindObjectsOfClass(kClassID, materials, true);
    SubstanceSystem* system = GetSubstanceSystem();
    if (materials.empty() || system == nullptr)
        return;
    // Pending work is waited for before any texture is unloaded or input flag changed, and again
    // at the end for the rebuilds queued by the loop.
    system->WaitForPendingWork();
    for (Object* object : materials)
    {
        auto& material = static_cast<ProceduralMaterial&>(*object);
        bool reload = load;
        if (unload)
        {
            for (PPtr<ProceduralTexture>& reference : material.m_Textures)
            {
                ProceduralTexture* texture = reference;
                if (texture == nullptr)
                    continue;
                const int32_t state = texture->GetOutput().contentState;
                // Only baked or generated content is unloaded. One texture in another state also
                // cancels the reload of its material, even when load is true.
                if (state != kSubstanceContentBaked && state != kSubstanceContentGenerated)
                {
                    reload = false;
                    continue;
                }
                texture->ResetUploadedSize();
                texture->UnloadFromGfxDevice();
            }
        }
        material.m_Data.flags |= kSubstanceVisitedByReload;
        if (!reload)
            continue;
        // Baked materials have nothing to generate, so their textures are uploaded again directly;
        // the others have their inputs marked and go through RebuildTextures.
        if (material.m_Data.loadingBehaviour == kSubstanceLoadBaked)
        {
            for (PPtr<ProceduralTexture>& reference : material.m_Textures)
            {
                if (ProceduralTexture* texture = reference)
                    texture->ReloadToGfxDevice();
            }
            continue;
        }
        for (SubstanceInput& input : material.m_Data.inputs)
            input.flags |= kSubstanceInputApplyAgain;
        material.RebuildTextures();
    }
    system->WaitForPendingWork();
}
