/*
 * Computes the outputs of one procedural material's data with the procedural kit.
 * GenerateSubstanceData tries the cache first, then sends changed inputs and the outputs they
 * alter, repeats both steps as hints, and starts the kit if something changed or the data is
 * readable. The order matters: the value pass only reads the input flags, and the hint pass clears
 * them. The passes share the changed flag and the set of output UIDs, which an empty output list
 * resets.
 */
#include "Runtime/Graphics/Procedural/SubstanceGeneration.h"

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Graphics/Procedural/ProceduralCache.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"

#include <vector>

namespace
{
// With kSubstanceFixedSizeAndSeed set, the output size and random seed inputs are never sent to
// the kit.
bool IsFixedInput(const SubstanceData& data, const SubstanceInput& input)
{
    return data.HasFlag(kSubstanceFixedSizeAndSeed) &&
           (input.name == kSubstanceOutputSizeInput || input.name == kSubstanceRandomSeedInput);
}

ProceduralKitHandle* KitHandleOf(const SubstanceData& data)
{
    return data.handle != nullptr ? data.handle->kitHandle : nullptr;
}
} // namespace

namespace SubstanceDataSteps
{
void ApplyInputs(SubstanceData& data, bool& changed, bool hintPass, std::set<uint32_t>& outputs)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    size_t imageIndex = 0;
    for (SubstanceInput& input : data.inputs)
    {
        const bool isImage = input.kitType == kProceduralInputImage;
        // Images are counted before any input is skipped, because inputImages is indexed by
        // position among the image inputs: with inputs float, image, image the last one reads
        // entry 1.
        const size_t thisImage = imageIndex;
        if (isImage)
            ++imageIndex;
        if (IsFixedInput(data, input))
            continue;
        if (hintPass)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputHintRequested)) != 0)
            {
                if ((input.flags & kSubstanceInputNeverHint) == 0 &&
                    ProceduralKitSetInput(KitHandleOf(data), kProceduralKitHint, input.kitIndex,
                                          uint32_t(input.kitType), nullptr) != kProceduralKitOk)
                    system.PostError("Failed to apply substance input as hint", data.materialID, 0);
                changed = true;
                // Cleared here and not in the value pass, which runs first and needs the flag to
                // choose what to send.
                input.flags &= ~kSubstanceInputChanged;
            }
            if ((input.flags & kSubstanceInputApplyAgain) != 0)
            {
                changed = true;
                input.flags &= ~kSubstanceInputApplyAgain;
            }
            continue;
        }
        // Image inputs pass this test even when unchanged, so the outputs they alter are requested
        // on each value pass.
        if ((input.flags & (kSubstanceInputChanged | kSubstanceInputApplyAgain)) == 0 && !isImage)
            continue;
        int result = kProceduralKitOk;
        if (input.kitType >= 0 && input.kitType <= 3)
        {
            result = ProceduralKitSetInput(KitHandleOf(data), 0, input.kitIndex, uint32_t(input.kitType), input.value);
        }
        else if (IsSubstanceIntegerType(input.kitType))
        {
            // Values are held as floats, so integer inputs lose their fraction: 2.9 is sent as 2.
            const int32_t values[4] = {int32_t(input.value[0]), int32_t(input.value[1]), int32_t(input.value[2]),
                                       int32_t(input.value[3])};
            result = ProceduralKitSetInput(KitHandleOf(data), 0, input.kitIndex, uint32_t(input.kitType), values);
        }
        else if (isImage)
        {
            if (thisImage < data.inputImages.size())
                result = ProceduralKitSetInput(KitHandleOf(data), 0, input.kitIndex, uint32_t(input.kitType),
                                               &data.inputImages[thisImage].description);
            else
                system.PostError("Failed to apply substance input image", data.materialID, 0);
        }
        else
        {
            system.PostError("Unsupported substance input type", data.materialID, 0);
        }
        if (result != kProceduralKitOk)
            system.PostError("Failed to apply substance input", data.materialID, uint32_t(result));
        outputs.insert(input.alteredOutputs.begin(), input.alteredOutputs.end());
    }
}

void PushOutputs(SubstanceData& data, bool& changed, bool hintPass, std::set<uint32_t>& outputs,
                 const std::set<uint32_t>& cached)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    if (!hintPass)
    {
        // A texture without content is requested even if no input changed.
        for (const SubstanceOutput& output : data.outputs)
        {
            if (output.texture != 0 && output.hasContent == 0)
            {
                outputs.insert(output.GetPackageUID());
                changed = true;
            }
        }
    }
    std::map<uint32_t, SubstanceOutput>& outputMap = system.GetOutputMap();
    outputMap.clear();
    std::vector<uint32_t> list;
    for (const SubstanceOutput& output : data.outputs)
    {
        if (output.texture == 0 || outputs.count(output.GetPackageUID()) == 0 ||
            cached.count(output.GetPackageUID()) != 0)
            continue;
        // The kit list and the map use linked UIDs, while outputs and cached hold package UIDs.
        // The map keeps copies for the latest push only.
        outputMap[output.GetLinkedUID()] = output;
        list.push_back(output.GetLinkedUID());
    }
    // Clearing both makes the hint pass find an empty list as well, so a changed input that alters
    // no output with a texture does not by itself start the kit.
    if (list.empty())
    {
        outputs.clear();
        changed = false;
        return;
    }
    const uint32_t flags = kProceduralKitListHoldsLinkedUIDs | (hintPass ? kProceduralKitHint : 0);
    const int result = ProceduralKitPushOutputs(KitHandleOf(data), flags, list.data(), uint32_t(list.size()));
    if (result != kProceduralKitOk)
        system.PostError("Failed to apply substance texture outputs", data.materialID, uint32_t(result));
}
} // namespace SubstanceDataSteps

// Returns false only if no computation was started; failed data and a successful cache read return
// true as well.
bool GenerateSubstanceData(SubstanceData& data, SubstanceResultMap& results)
{
    if (data.HasFlag(kSubstanceFailed))
        return true;
    SubstanceSystem& system = *GetSubstanceSystem();
    std::set<uint32_t> cached;
    if (ReadProceduralCache(data, cached))
    {
        for (SubstanceInput& input : data.inputs)
            input.flags &= ~kSubstanceInputApplyAgain;
        return true;
    }
    system.ActivateHandle(data.handle);
    bool changed = false;
    std::set<uint32_t> outputs;
    SubstanceDataSteps::ApplyInputs(data, changed, false, outputs);
    // Readable data requests all its outputs, changed or not; PushOutputs still drops those
    // without a texture and those already in cached.
    if (data.HasFlag(kSubstanceReadable))
    {
        for (const SubstanceOutput& output : data.outputs)
            outputs.insert(output.GetPackageUID());
    }
    SubstanceDataSteps::PushOutputs(data, changed, false, outputs, cached);
    SubstanceDataSteps::ApplyInputs(data, changed, true, outputs);
    SubstanceDataSteps::PushOutputs(data, changed, true, outputs, cached);
    ProceduralKitHandle* kitHandle = KitHandleOf(data);
    if (data.HasFlag(kSubstanceReadable) || changed)
    {
        const int result = ProceduralKitStart(kitHandle, 0);
        if (result != kProceduralKitOk)
            system.PostError("Failed to start substance computation", data.materialID, uint32_t(result));
        ProceduralKitFlush(kitHandle);
        WriteProceduralCache(data, results, cached);
        return true;
    }
    ProceduralKitFlush(kitHandle);
    return false;
}
