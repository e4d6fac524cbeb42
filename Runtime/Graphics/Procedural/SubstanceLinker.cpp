/*
 * Turns a batch of material copies into one linked data set and one kit handle that the accepted
 * copies share. PackSubstances pushes packages into a linker, has ShuffleOutputs define the
 * texture layouts, selects the outputs, links, and then looks up where the inputs ended up. UIDs
 * can change on the way: OnLinkerUIDCollision writes renames into the copy gLinkingData points to,
 * so that pointer and the starting UIDs must be set before a push. A copy that fails by itself is
 * flagged and left out, while a failure of a shared step flags the accepted copies.
 */
#include "Runtime/Graphics/Procedural/SubstanceLinker.h"

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The copy whose UIDs the linker's renames update, during one PackSubstances.
SubstanceData* gLinkingData = nullptr;

constexpr uint32_t kLinkerOptions = 27;
constexpr uint32_t kDefineOutputMode = 2;
constexpr int kSelectClear = 2;
constexpr int kSelectOne = 1;
enum Channel : uint32_t
{
    kRed = 0,
    kGreen = 1,
    kBlue = 2,
    kAlpha = 3,
};

void Report(const char* message, InstanceID context, int mode = kLogModeError)
{
    ReportMessage(message, 0, __FILE__, __LINE__, mode, context);
}

void MarkFailed(std::vector<SubstanceData*>& copies)
{
    for (SubstanceData* copy : copies)
        copy->flags |= kSubstanceFailed;
}

struct Linker
{
    ProceduralLinkerContext* context = nullptr;
    ProceduralLinkerHandle* handle = nullptr;

    // The chain stops at the first failing call and leaves later members null. Callers run Release
    // then too, since the context may already exist when the handle could not be made.
    bool Create()
    {
        return ProceduralLinkerCreateContext(&context, kProceduralLinkerVersion, kLinkerOptions) == kProceduralKitOk &&
               ProceduralLinkerSetCallback(context, kProceduralLinkerUIDCollisionCallback, &OnLinkerUIDCollision) ==
                   kProceduralKitOk &&
               ProceduralLinkerCreateHandle(&handle, context) == kProceduralKitOk;
    }
    void Release()
    {
        ProceduralLinkerReleaseHandle(handle);
        ProceduralLinkerReleaseContext(context);
        handle = nullptr;
        context = nullptr;
    }
};

// Links the package alone to read the UIDs of the inputs at their kit indices.
bool LearnPackageUIDs(SubstanceData& data)
{
    Linker linker;
    const std::vector<uint8_t>& assembly = data.packageData->assembly;
    const uint8_t* linked = nullptr;
    size_t size = 0;
    const bool ok =
        linker.Create() &&
        ProceduralLinkerPushAssembly(linker.handle, assembly.data(), uint32_t(assembly.size())) == kProceduralKitOk &&
        ProceduralLinkerLink(linker.handle, &linked, &size) == kProceduralKitOk;
    if (ok)
    {
        ProceduralKitHandle* kitHandle = nullptr;
        if (ProceduralKitCreateHandle(&kitHandle, GetSubstanceSystem()->GetKitContext(), linked, size) ==
            kProceduralKitOk)
        {
            // The package was linked alone, so kitIndex still follows its own input order. An
            // input without a description keeps the packageUID it had.
            for (SubstanceInput& input : data.inputs)
            {
                ProceduralInputDescription description;
                if (ProceduralKitGetInputDescription(kitHandle, input.kitIndex, &description) == kProceduralKitOk)
                    input.packageUID = description.uid;
            }
            ProceduralKitReleaseHandle(kitHandle);
        }
    }
    linker.Release();
    return ok;
}

// The two numbers are what the ends of the source range map to: 0 and 1 keep a channel, 1 and 0
// invert it, as the alphaInverted layout shows.
void SetChannel(ProceduralChannel& channel, uint32_t uid, uint32_t source, float first, float second)
{
    channel = ProceduralChannel{uid, source, first, second};
}

// Formats without a case, ARGB32 among them, are rendered as RGBA8; ShuffleOutputs gets the ARGB32
// byte order by moving channels instead.
uint32_t KitPixelFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatDXT1: return kProceduralPixelBC1;
    case kTexFormatDXT5: return kProceduralPixelBC3;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return kProceduralPixelPVRTC4;
    case kTexFormatETC_RGB4: return kProceduralPixelETC1;
    default: return kProceduralPixelRGBA8;
    }
}
} // namespace

// Compares with the package UIDs, which renames leave alone, and changes the linked ones. Kind 0
// concerns outputs, kind 1 inputs; other kinds are ignored.
void OnLinkerUIDCollision(int kind, uint32_t oldUID, uint32_t newUID)
{
    SubstanceData* data = gLinkingData;
    if (data == nullptr)
        return;
    if (kind == 0)
    {
        // There is no early exit, because a renamed output can also be the alpha source of others:
        // renaming 7 to 12 changes output 7 and the outputs that read their alpha from 7.
        for (SubstanceOutput& output : data->outputs)
        {
            if (output.GetPackageUID() == oldUID)
                output.SetLinkedUID(newUID);
            if (output.GetAlphaSourcePackageUID() == oldUID)
                output.SetAlphaSourceLinkedUID(newUID);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : data->inputs)
        {
            if (input.packageUID == oldUID)
            {
                input.linkedUID = newUID;
                break;
            }
        }
    }
}

// Runs after the push, when the linked UIDs are the ones the linker knows. On an error it returns
// at once, so earlier outputs already have new UIDs and later ones do not.
int ShuffleOutputs(ProceduralLinkerHandle* linker, std::vector<SubstanceOutput>& outputs,
                   std::vector<SubstanceInput>& inputs)
{
    for (SubstanceOutput& output : outputs)
    {
        // linkedUID is overwritten below; PackSubstances selects the outputs by this earlier
        // value.
        output.preShuffleUID = output.GetLinkedUID();
        const uint32_t u = output.GetLinkedUID();
        ProceduralShuffle layout;
        // Destination channels in the texture's memory order.
        ProceduralChannel red, green, blue, alpha;
        if (output.usageMode == kSubstanceUsageNormalMapPacked)
        {
            // Inverted green goes to three channels and red to alpha, so a source with red 0.2 and
            // green 0.7 gives 0.3, 0.3, 0.3, 0.2.
            SetChannel(red, u, kGreen, 1.0f, 0.0f);
            SetChannel(green, u, kGreen, 1.0f, 0.0f);
            SetChannel(blue, u, kGreen, 1.0f, 0.0f);
            SetChannel(alpha, u, kRed, 0.0f, 1.0f);
            layout.rangesUsed = 1;
        }
        else if (output.usageMode == kSubstanceUsageNormalMap)
        {
            SetChannel(red, u, kRed, 0.0f, 1.0f);
            SetChannel(green, u, kGreen, 1.0f, 0.0f);
            SetChannel(blue, u, kBlue, 0.0f, 1.0f);
            SetChannel(alpha, u, kAlpha, 0.0f, 1.0f);
            layout.rangesUsed = 1;
        }
        else
        {
            const uint32_t a =
                output.alphaSource != 0 && output.GetAlphaSourceLinkedUID() != 0 ? output.GetAlphaSourceLinkedUID() : u;
            // A grayscale source carries its value in red. With alphaInverted set, 0.25 there
            // becomes alpha 0.75.
            const uint32_t c = output.alphaSourceIsGrayscale != 0 ? kRed : kAlpha;
            if (output.alphaInverted == 0)
            {
                SetChannel(red, u, kRed, 0.0f, 0.0f);
                SetChannel(green, u, kGreen, 0.0f, 0.0f);
                SetChannel(blue, u, kBlue, 0.0f, 0.0f);
                SetChannel(alpha, a, c, 0.0f, 0.0f);
            }
            else
            {
                SetChannel(red, u, kRed, 0.0f, 1.0f);
                SetChannel(green, u, kGreen, 0.0f, 1.0f);
                SetChannel(blue, u, kBlue, 0.0f, 1.0f);
                SetChannel(alpha, a, c, 1.0f, 0.0f);
                layout.rangesUsed = 1;
            }
        }
        if (output.textureFormat == kTexFormatARGB32)
        {
            layout.channels[0] = alpha;
            layout.channels[1] = red;
            layout.channels[2] = green;
            layout.channels[3] = blue;
        }
        else
        {
            layout.channels[0] = red;
            layout.channels[1] = green;
            layout.channels[2] = blue;
            layout.channels[3] = alpha;
        }
        uint32_t newUID = 0;
        const int result = ProceduralLinkerDefineOutput(linker, &newUID, KitPixelFormat(output.textureFormat),
                                                        uint32_t(output.mipMaps), kDefineOutputMode, layout);
        if (result != kProceduralKitOk)
            return result;
        output.SetLinkedUID(newUID);
        // The output now depends on its alpha source too. If an input alters output 5 and output 6
        // takes its alpha from 5, the input must list 6 as well, or alteredOutputs would miss it.
        if (output.alphaSource != 0)
        {
            for (SubstanceInput& input : inputs)
            {
                if (input.alteredOutputs.count(output.GetAlphaSourcePackageUID()) != 0)
                    input.alteredOutputs.insert(output.GetPackageUID());
            }
        }
    }
    return kProceduralKitOk;
}

void PackSubstances(std::vector<SubstanceData*>& list)
{
    if (list.empty())
        return;
    Linker linker;
    if (!linker.Create())
    {
        Report("Failed to initialize substance linker", 0);
        MarkFailed(list);
        linker.Release();
        return;
    }

    std::vector<SubstanceData*> accepted;
    char message[256];
    for (SubstanceData* data : list)
    {
        if (data->HasFlag(kSubstanceFailed) || data->loadingBehaviour == kSubstanceLoadBaked)
            continue;
        SubstancePackageData* package = data->packageData;
        if (package == nullptr)
        {
            data->flags |= kSubstanceFailed;
            continue;
        }
        // Set before the linker is used for this copy, so renames reach it. The UIDs below are
        // reset before the push for the same reason: a later reset would wipe out the renames the
        // push reports.
        gLinkingData = data;
        for (SubstanceOutput& output : data->outputs)
            output.SetLinkedUID(output.GetPackageUID());
        // A zero packageUID on the first input stands for a copy whose input UIDs were not read
        // yet. They are learned in a separate linker, which leaves this one's contents alone.
        if (!data->inputs.empty() && data->inputs.front().packageUID == 0 && !LearnPackageUIDs(*data))
        {
            Report("Failed to initialize substance linker", data->materialID);
            data->flags |= kSubstanceFailed;
            continue;
        }
        for (SubstanceInput& input : data->inputs)
            input.linkedUID = input.packageUID;
        for (SubstanceOutput& output : data->outputs)
            output.SetAlphaSourceLinkedUID(output.GetAlphaSourcePackageUID());
        // Materials with different names share one push of their package, but a name already taken
        // from it needs another push to get outputs of its own. For names A, B, A, the first A
        // pushes, B shares that push and the second A pushes again, with clashing UIDs renamed
        // through the callback.
        if (package->pushed == 0 || package->pushedNames.count(data->name) != 0)
        {
            if (ProceduralLinkerPushAssembly(linker.handle, package->assembly.data(),
                                             uint32_t(package->assembly.size())) != kProceduralKitOk)
            {
                Report("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", data->materialID);
                data->flags |= kSubstanceFailed;
                continue;
            }
        }
        package->pushed = 1;
        package->pushedNames.insert(data->name);
        const int shuffled = ShuffleOutputs(linker.handle, data->outputs, data->inputs);
        if (shuffled != kProceduralKitOk)
        {
            std::snprintf(message, sizeof(message), "Failed to pack substance (ShuffleOutputs, %d)", shuffled);
            Report(message, data->materialID);
            data->flags |= kSubstanceFailed;
            continue;
        }
        // Bakes size and seed into the linked data. Such an input may then be absent from the
        // result, which the lookup at the end allows for. A failure here ends the loop without
        // failing the copy.
        if (data->HasFlag(kSubstanceFixedSizeAndSeed))
        {
            for (const SubstanceInput& input : data->inputs)
            {
                if (input.name != kSubstanceOutputSizeInput && input.name != kSubstanceRandomSeedInput)
                    continue;
                const int32_t values[4] = {int32_t(input.value[0]), int32_t(input.value[1]), int32_t(input.value[2]),
                                           int32_t(input.value[3])};
                if (ProceduralLinkerFixInput(linker.handle, input.linkedUID, values) != kProceduralKitOk)
                    break;
            }
        }
        accepted.push_back(data);
    }
    gLinkingData = nullptr;

    // The push marks live in the packages, which outlast this call, while the linker does not.
    // Exits after the push loop must reset them, or the next call would take a package for pushed
    // and leave it out of its new linker.
    const auto clearPushed = [&list]() {
        for (SubstanceData* data : list)
        {
            if (data->packageData != nullptr)
            {
                data->packageData->pushed = 0;
                data->packageData->pushedNames.clear();
            }
        }
    };
    // The linker also holds assemblies of copies rejected after their push, so the selection
    // starts empty and gains the outputs of accepted copies one by one.
    if (!accepted.empty() && ProceduralLinkerSelectOutputs(linker.handle, kSelectClear, 0) != kProceduralKitOk)
    {
        Report("Failed to pack substances (substanceLinkerHandleSelectOutputs)", 0);
        MarkFailed(accepted);
        clearPushed();
        linker.Release();
        return;
    }
    for (auto it = accepted.rbegin(); it != accepted.rend();)
    {
        SubstanceData* data = *it;
        bool failed = false;
        for (const SubstanceOutput& output : data->outputs)
        {
            const int result = ProceduralLinkerSelectOutputs(linker.handle, kSelectOne, output.preShuffleUID);
            if (result != kProceduralKitOk)
            {
                std::snprintf(message, sizeof(message), "Failed to pack substance (Substance_Linker_Select_Select, %d)",
                              result);
                Report(message, data->materialID);
                failed = true;
                break;
            }
        }
        if (failed)
        {
            data->flags |= kSubstanceFailed;
            // With copies a, b, c and b failing, std::next(it).base() points at b, erase returns
            // the place of c, and the reverse iterator made from that reads a next.
            it = std::make_reverse_iterator(accepted.erase(std::next(it).base()));
        }
        else
        {
            ++it;
        }
    }
    if (accepted.empty())
    {
        clearPushed();
        linker.Release();
        return;
    }

    SubstanceHandle* handle = SubstanceHandle::Create();
    if (handle == nullptr)
    {
        Report("Could not allocate memory for Substance data (PackSubstances)", 0);
        MarkFailed(accepted);
        clearPushed();
        linker.Release();
        return;
    }
    // This function's own reference. It keeps the handle through the steps below and is given back
    // on each exit.
    handle->AddRef();
    SubstanceData& first = *accepted.front();
    // The package files linked data under one material's name, so a set shared by several copies
    // cannot go there. If it already has data for the name, linking is skipped and linked stays
    // null; the branch below then uses the kept data and StoreLinkedData is not reached.
    const bool alone = accepted.size() == 1;
    const bool keepInPackage = alone && first.HasFlag(kSubstanceKeepLinkedData);
    const bool reuseKept = keepInPackage && first.packageData->HasLinkedData(first.name);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    if (!reuseKept && ProceduralLinkerLink(linker.handle, &linked, &linkedSize) != kProceduralKitOk)
    {
        Report("Failed to pack substances (substanceLinkerHandleLink)", first.materialID);
        MarkFailed(accepted);
        handle->Release();
        clearPushed();
        linker.Release();
        return;
    }
    bool placed = false;
    if (keepInPackage)
    {
        if (!reuseKept && !first.packageData->StoreLinkedData(first.name, linked, linkedSize))
        {
            std::snprintf(message, sizeof(message), "Failed to save SBSBIN data for material %s", first.name.c_str());
            Report(message, 0, kLogModeScriptingWarning);
        }
        else
        {
            // Only data the package keeps is left unowned: a handle that had to
            // keep its own copy frees it. The kit reads the kept data with its
            // real size, also when nothing was linked in this call.
            handle->linkedData = first.packageData->GetLinkedData(first.name, &handle->linkedSize);
            handle->dataNotOwned = 1;
            placed = true;
        }
    }
    if (!placed && !handle->StoreLinkedData(linked, linkedSize))
    {
        Report("Could not allocate memory for Substance linked data", 0);
        MarkFailed(accepted);
        handle->Release();
        clearPushed();
        linker.Release();
        return;
    }
    // The linked bytes came from the linker, so it is released after the package or the handle has
    // them.
    clearPushed();
    linker.Release();

    if (ProceduralKitCreateHandle(&handle->kitHandle, GetSubstanceSystem()->GetKitContext(), handle->linkedData,
                                  handle->linkedSize) != kProceduralKitOk)
    {
        Report("Failed to pack substances (substanceHandleInit)", first.materialID);
        MarkFailed(accepted);
        handle->Release();
        return;
    }

    for (SubstanceData* data : accepted)
    {
        bool missing = false;
        for (SubstanceInput& input : data->inputs)
        {
            // Linking can change an input's position, so it is searched by linkedUID until the kit
            // has no further description. An input left at -1 fails its copy unless it is a baked
            // size or seed.
            input.kitIndex = -1;
            ProceduralInputDescription description;
            for (int n = 0; ProceduralKitGetInputDescription(handle->kitHandle, n, &description) == kProceduralKitOk;
                 ++n)
            {
                if (description.uid == input.linkedUID)
                {
                    input.kitIndex = n;
                    break;
                }
            }
            const bool fixed = data->HasFlag(kSubstanceFixedSizeAndSeed) &&
                               (input.name == kSubstanceOutputSizeInput || input.name == kSubstanceRandomSeedInput);
            if (input.kitIndex == -1 && !fixed)
                missing = true;
        }
        if (missing)
        {
            Report("Failed to pack substances (SubstanceInputDesc)", data->materialID);
            data->flags |= kSubstanceFailed;
            continue;
        }
        // The flag records that the copy holds one use; UploadResults clears it and gives that use
        // back.
        handle->AddUse();
        data->flags |= kSubstanceHoldsUse;
        data->SetHandle(handle);
    }
    handle->Release();
}
