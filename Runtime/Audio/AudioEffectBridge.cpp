/*
 * Turns effect definitions into kit units whose callbacks forward to the definition's own.
 * CreateEffectHolder copies a definition into a reference-counted wrapper; CreateEffectDSP then
 * makes an instance with its own wrapper reference and gives the kit the instance's state as user
 * data. The forwarders find the instance again through that user data, and the release forwarder
 * frees it. EnumerateEffects keeps an array of holders in step with the plugins' definitions. The
 * reference count and the clock are atomic, but the holder arrays and instance lists are changed
 * without a lock.
 */
#include "Runtime/Audio/AudioEffectBridge.h"

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

AudioClockRecord gAudioClock;

// The kit's description with the forwarding callbacks, a private copy of the
// definition and of its parameters and texts, shared by the holder and the
// states made from it.
struct AudioEffectWrapper
{
    AudioKitDSPDescription description{};
    AudioEffectDefinition definition{};
    dynamic_array<AudioEffectParameterDefinition> parameters{kMemAudio};
    dynamic_array<AudioKitDSPParameterDesc> kitParameters{kMemAudio};
    // Owns the description texts that kitParameters points into, so the strings must neither move
    // nor change once those pointers are taken.
    std::vector<std::string> texts;
    // The first reference is the holder's; each instance adds one of its own.
    std::atomic<int> references{1};
};

// The state the callbacks get, followed by the bridge's own part: the links
// of its holder's list, its reference to the wrapper and its unit.
struct AudioEffectInstance
{
    AudioEffectState state;
    AudioEffectInstance* previous;
    AudioEffectInstance* next;
    // Null when the holder does not track its units, and again after Unlink.
    AudioEffectInstanceList* list;
    AudioEffectWrapper* wrapper;
    // Stays null until the kit's CreateDSP has succeeded, so a create callback cannot rely on it.
    AudioKitDSP* dsp;
    uint8_t reserved[24];
};
// With 8-byte pointers: 80 bytes of state, five pointers (40) and 24 reserved bytes make 144.
static_assert(sizeof(AudioEffectInstance) == 144);
static_assert(offsetof(AudioEffectInstance, state) == 0, "the callbacks' state is the instance's address");

struct AudioEffectInstanceList
{
    AudioEffectInstance* first = nullptr;
};

namespace
{
class NoNativePlugins final : public NativePluginAudioEffects
{
public:
    int GetPluginCount() const override { return 0; }
    int GetAudioEffectDefinitions(int, AudioEffectDefinition***) const override { return 0; }
};

NoNativePlugins gNoNativePlugins;
// Never null, so the getter can dereference it without a check.
NativePluginAudioEffects* gNativePluginAudioEffects = &gNoNativePlugins;

void ReleaseWrapper(AudioEffectWrapper* wrapper)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the wrapper finish before the
    // delete.
    if (wrapper->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteWithLabel(wrapper, kMemAudio);
}

void Link(AudioEffectInstanceList& list, AudioEffectInstance* instance)
{
    instance->list = &list;
    instance->next = nullptr;
    instance->previous = nullptr;
    // Walks the address of the link to fill rather than the node, so an empty list needs no
    // special case and instances stay in creation order.
    AudioEffectInstance** end = &list.first;
    while (*end != nullptr)
    {
        instance->previous = *end;
        end = &(*end)->next;
    }
    *end = instance;
}

void Unlink(AudioEffectInstance* instance)
{
    // Untracked instances have no list, which lets FreeInstance call this for them too.
    if (instance->list == nullptr)
        return;
    if (instance->previous != nullptr)
        instance->previous->next = instance->next;
    else
        instance->list->first = instance->next;
    if (instance->next != nullptr)
        instance->next->previous = instance->previous;
    instance->list = nullptr;
}

void FreeInstance(AudioEffectInstance* instance)
{
    // Unlinking comes first because it reads the instance's links, and the wrapper is released
    // before the delete because its pointer is stored in the instance.
    Unlink(instance);
    if (instance->state.spatializerData != nullptr)
        FreeWithLabel(instance->state.spatializerData, kMemAudio);
    ReleaseWrapper(instance->wrapper);
    DeleteWithLabel(instance, kMemAudio);
}

// The clock's flags, tick, rate and buffer size as the effect sees them now.
void Refresh(AudioEffectState& state)
{
    const AudioClockRecord& clock = *state.clock;
    // Replaces only the clock's two bits and keeps the effect's own. State flags 1001 in binary
    // with clock flags 10 become 1010: the side-chain bit stays and the low bits follow the clock.
    state.flags = (state.flags & ~kAudioEffectStateClockFlags) |
                  (clock.flags.load(std::memory_order_relaxed) & kAudioEffectStateClockFlags);
    state.currentTick = clock.tick.load(std::memory_order_relaxed);
    state.sampleRate = clock.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferSize = clock.dspBufferSize.load(std::memory_order_relaxed);
}

AudioKitResult ToKitResult(int32_t result)
{
    // The kit learns only that the effect failed; the definition's own error number is not passed
    // on.
    return result == 0 ? kAudioKitOK : kAudioKitErrUnsupported;
}

// The instance behind a kit unit, from the unit's user data.
AudioEffectInstance* InstanceOf(AudioKitDSPState* kitState, AudioKitResult& result)
{
    void* userData = nullptr;
    result = kitState->instance->GetUserData(&userData);
    // Turns missing user data into an error, so a forwarder that gets null can return result as it
    // is.
    if (result == kAudioKitOK && userData == nullptr)
        result = kAudioKitErrInvalidHandle;
    // The user data was stored as the state's address; it can be read as the instance because the
    // state is its first member.
    return result == kAudioKitOK ? static_cast<AudioEffectInstance*>(userData) : nullptr;
}

AudioSpatializerData* NewSpatializerData()
{
    auto* data = static_cast<AudioSpatializerData*>(AllocateRequired(sizeof(AudioSpatializerData), 16, kMemAudio));
    std::memset(data, 0, sizeof(*data));
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, which the memset left at zero.
    for (int i = 0; i < 4; ++i)
        data->listenerMatrix[i * 5] = data->sourceMatrix[i * 5] = 1.0f;
    return data;
}

AudioKitResult CreateForwarder(AudioKitDSPState* kitState)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    AudioEffectState& state = instance->state;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // The clock values and the spatializer data are filled in before the definition's create runs,
    // so it can already read the sample rate, the buffer size and the matrices.
    Refresh(state);
    if (definition.flags & kAudioEffectIsSpatializer)
        state.spatializerData = NewSpatializerData();
    // A callback the definition leaves null counts as success, as it does in the other forwarders.
    result = ToKitResult(definition.create != nullptr ? definition.create(&state) : 0);
    kitState->plugindata = &state;
    return result;
}

AudioKitResult ReleaseForwarder(AudioKitDSPState* kitState)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    // Cleared before the instance is freed, so a later callback on this unit gets the invalid
    // handle error instead of a dangling pointer.
    kitState->instance->SetUserData(nullptr);
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // The result is taken before FreeInstance, which may also delete the wrapper that definition
    // refers to. The instance is freed even when the effect reports a failure.
    result = ToKitResult(definition.release != nullptr ? definition.release(&instance->state) : 0);
    FreeInstance(instance);
    return result;
}

AudioKitResult ResetForwarder(AudioKitDSPState* kitState)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return ToKitResult(definition.reset != nullptr ? definition.reset(&instance->state) : 0);
}

AudioKitResult ProcessForwarder(AudioKitDSPState* kitState, float* in, float* out, unsigned length, int inChannels,
                                int outChannels)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    AudioEffectState& state = instance->state;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    Refresh(state);
    // A side-chain target clears its buffer for the senders of the next block;
    // after a skipped block what it holds is stale, so it is cleared first.
    const bool sideChain = state.sideChainBuffer != nullptr && (state.flags & kAudioEffectStateSideChainTarget);
    // The clamp keeps a negative channel count from turning into a huge unsigned size.
    const size_t sideChainFloats = static_cast<size_t>(length) * std::max(inChannels, 0);
    // Consecutive blocks are exactly one length apart. With a length of 512, going from tick 1024
    // to 1536 is in step, while going from 1024 to 2048 means a block was missed.
    const bool skipped = state.currentTick - state.previousTick != length;
    if (sideChain && skipped)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + sideChainFloats, 0.0f);
    result = ToKitResult(
        definition.process != nullptr ? definition.process(&state, in, out, length, inChannels, outChannels) : 0);
    if (sideChain && !skipped)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + sideChainFloats, 0.0f);
    // Updated only after the process callback, which can therefore compare both ticks itself.
    state.previousTick = state.currentTick;
    return result;
}

AudioKitResult SetPositionForwarder(AudioKitDSPState* kitState, unsigned position)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return ToKitResult(definition.setPosition != nullptr ? definition.setPosition(&instance->state, position) : 0);
}

AudioKitResult SetFloatForwarder(AudioKitDSPState* kitState, int index, float value)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return ToKitResult(
        definition.setFloatParameter != nullptr ? definition.setFloatParameter(&instance->state, index, value) : 0);
}

AudioKitResult GetFloatForwarder(AudioKitDSPState* kitState, int index, float* value, char* valueText)
{
    AudioKitResult result;
    AudioEffectInstance* instance = InstanceOf(kitState, result);
    if (instance == nullptr)
        return result;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    return ToKitResult(definition.getFloatParameter != nullptr
                           ? definition.getFloatParameter(&instance->state, index, value, valueText)
                           : 0);
}

AudioEffectWrapper* CreateWrapper(const AudioEffectDefinition& definition)
{
    auto* wrapper = NewWithLabel<AudioEffectWrapper>(kMemAudio);
    wrapper->definition = definition;
    // Without a parameter array the stated count is ignored, so the copy below covers an empty
    // range.
    const uint32_t count = definition.parameters != nullptr ? definition.numParameters : 0;
    wrapper->parameters.assign(definition.parameters, definition.parameters + count);
    // Until here the copied definition still points at the caller's parameter array; now it uses
    // the wrapper's own.
    wrapper->definition.parameters = wrapper->parameters.data();
    wrapper->definition.numParameters = count;
    // Reserving for the full count keeps the vector from reallocating in the loop. A short string
    // can keep its characters inside the string object, so a move would invalidate the c_str
    // pointers already handed out.
    wrapper->texts.reserve(count);
    for (const AudioEffectParameterDefinition& parameter : wrapper->parameters)
    {
        AudioKitDSPParameterDesc& desc = wrapper->kitParameters.emplace_back();
        desc.min = parameter.min;
        desc.max = parameter.max;
        desc.defaultval = parameter.defaultValue;
        std::memcpy(desc.name, parameter.name, sizeof(desc.name));
        // A name that fills its whole array has no terminator, so the last byte is given up for
        // one, as with the unit and the effect name.
        desc.name[sizeof(desc.name) - 1] = '\0';
        std::memcpy(desc.label, parameter.unit, sizeof(desc.label));
        desc.label[sizeof(desc.label) - 1] = '\0';
        wrapper->texts.emplace_back(parameter.description != nullptr ? parameter.description : "");
        desc.description = wrapper->texts.back().c_str();
    }
    AudioKitDSPDescription& description = wrapper->description;
    std::memcpy(description.name, definition.name, sizeof(description.name));
    description.name[sizeof(description.name) - 1] = '\0';
    description.create = &CreateForwarder;
    description.release = &ReleaseForwarder;
    description.reset = &ResetForwarder;
    description.read = &ProcessForwarder;
    description.setposition = &SetPositionForwarder;
    description.setparameter = &SetFloatForwarder;
    description.getparameter = &GetFloatForwarder;
    description.numparameters = static_cast<int>(count);
    // Taken after the loop, since adding elements could have moved the array.
    description.paramdesc = wrapper->kitParameters.data();
    return wrapper;
}

bool SameName(const AudioEffectDefinition& a, const AudioEffectDefinition& b)
{
    // The comparison is bounded by the array size because a name of full length may lack a
    // terminator.
    return std::strncmp(a.name, b.name, sizeof(a.name)) == 0;
}
} // namespace

AudioEffectHolder* CreateEffectHolder(const AudioEffectDefinition& definition, bool trackInstances)
{
    auto* holder = NewWithLabel<AudioEffectHolder>(kMemAudio);
    holder->wrapper = CreateWrapper(definition);
    holder->present = 0;
    holder->kitDSPType = 0;
    holder->instances = trackInstances ? NewWithLabel<AudioEffectInstanceList>(kMemAudio) : nullptr;
    return holder;
}

void DestroyEffectHolder(AudioEffectHolder* holder)
{
    if (holder == nullptr)
        return;
    if (AudioEffectInstanceList* list = holder->instances)
    {
        // Takes the head anew on each pass, because releasing a unit frees its instance and
        // following its next link would read freed memory.
        while (AudioEffectInstance* instance = list->first)
        {
            // The release callback frees the state and takes it off the list.
            if (instance->dsp->Release() != kAudioKitOK && list->first == instance)
                FreeInstance(instance);
        }
        DeleteWithLabel(list, kMemAudio);
    }
    // Drops only the holder's reference: units of an untracked holder keep the wrapper alive until
    // the last of them is released.
    ReleaseWrapper(holder->wrapper);
    DeleteWithLabel(holder, kMemAudio);
}

const AudioEffectDefinition& GetEffectDefinition(const AudioEffectHolder& holder)
{
    return holder.wrapper->definition;
}

AudioKitDSP* CreateEffectDSP(AudioEffectHolder& holder, AudioKitSystem& system, void* effectData,
                             float* sideChainBuffer, void** spatializerData)
{
    AudioKitDSP* dsp = nullptr;
    // A built-in unit gets no instance, so effectData and sideChainBuffer are not used and
    // spatializerData is not written.
    if (holder.kitDSPType != 0)
        return system.CreateDSPByType(static_cast<AudioKitDSPType>(holder.kitDSPType), &dsp) == kAudioKitOK ? dsp
                                                                                                            : nullptr;
    AudioEffectWrapper* wrapper = holder.wrapper;
    auto* instance = NewWithLabel<AudioEffectInstance>(kMemAudio);
    // The zeroes matter: a null list marks the instance as untracked, and null spatializer data
    // tells FreeInstance there is none to free.
    std::memset(static_cast<void*>(instance), 0, sizeof(*instance));
    AudioEffectState& state = instance->state;
    state.structSize = sizeof(AudioEffectState);
    state.effectData = effectData;
    // Kept but not owned: FreeInstance leaves the side-chain buffer and effectData to the caller.
    state.sideChainBuffer = sideChainBuffer;
    state.clock = &gAudioClock;
    state.hostAPIVersion = kAudioEffectHostAPIVersion;
    if (wrapper->definition.flags & kAudioEffectTakesSideChain)
        state.flags |= kAudioEffectStateSideChainTarget;
    // Relaxed order is enough, as the holder's own reference keeps the wrapper alive meanwhile.
    wrapper->references.fetch_add(1, std::memory_order_relaxed);
    instance->wrapper = wrapper;
    if (holder.instances != nullptr)
        Link(*holder.instances, instance);

    // The units of a holder share one description, so the user data is set again before each
    // creation, and two creations from the same holder must not overlap.
    wrapper->description.userdata = &instance->state;
    if (system.CreateDSP(&wrapper->description, &dsp) == kAudioKitOK && dsp != nullptr)
    {
        instance->dsp = dsp;
        // CreateForwarder has made the data by now. For an effect that is not a spatializer the
        // caller's variable stays untouched, so the caller should set it beforehand.
        if (spatializerData != nullptr && state.spatializerData != nullptr)
            *spatializerData = state.spatializerData;
        return dsp;
    }
    // The failed unit is gone without its release: its state (with the
    // spatializer data its create made) goes here, and leaves the holder's list.
    FreeInstance(instance);
    return nullptr;
}

AudioEffectHolder** EnumerateEffects(AudioEffectHolders& holders, bool audioDisabled, int& count)
{
    count = 0;
    // Returns before the marks are reset, so disabling audio destroys no holder.
    if (audioDisabled)
        return nullptr;
    // Holders of built-in units count as present from the start, since no plugin definition will
    // mark them; the others must be found again below.
    for (AudioEffectHolder* holder : holders)
        holder->present = holder->kitDSPType != 0;
    const NativePluginAudioEffects& plugins = GetNativePluginAudioEffects();
    for (int plugin = 0; plugin < plugins.GetPluginCount(); ++plugin)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int definitionCount = plugins.GetAudioEffectDefinitions(plugin, &definitions);
        for (int i = 0; i < definitionCount; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            // Only the name decides: a definition with a known name keeps the existing holder and
            // its earlier copy, even if other fields differ.
            auto found = std::find_if(holders.begin(), holders.end(), [definition](const AudioEffectHolder* holder) {
                return SameName(holder->wrapper->definition, *definition);
            });
            if (found != holders.end())
                (*found)->present = 1;
            else
            {
                // Instances are tracked so that the units can be released when the effect
                // disappears.
                AudioEffectHolder* holder = CreateEffectHolder(*definition, true);
                holder->present = 1;
                holders.push_back(holder);
            }
        }
    }
    for (size_t i = 0; i < holders.size();)
    {
        if (holders[i]->present)
        {
            ++i;
            continue;
        }
        DestroyEffectHolder(holders[i]);
        // The last holder fills the gap and i stays put, so that holder is checked next. With A
        // gone, A B C becomes C B: the order is not kept.
        holders[i] = holders.back();
        holders.pop_back();
    }
    count = static_cast<int>(holders.size());
    // Points into the array's own storage, so the result is good only until holders changes.
    return count != 0 ? holders.data() : nullptr;
}

void GetSpatializerEffects(AudioEffectHolders& holders, bool audioDisabled,
                           dynamic_array<AudioEffectHolder*>& spatializers)
{
    int count = 0;
    AudioEffectHolder** all = EnumerateEffects(holders, audioDisabled, count);
    for (int i = 0; i < count; ++i)
    {
        // Reads the wrapper of built-in holders as well, so a holder in the array must have one
        // whatever its type.
        if (all[i]->wrapper->definition.flags & kAudioEffectIsSpatializer)
            spatializers.push_back(all[i]);
    }
}

NativePluginAudioEffects& GetNativePluginAudioEffects()
{
    return *gNativePluginAudioEffects;
}

void SetNativePluginAudioEffects(NativePluginAudioEffects* plugins)
{
    // Only the pointer is kept, so an installed object must live until it is replaced.
    gNativePluginAudioEffects = plugins != nullptr ? plugins : &gNoNativePlugins;
}
