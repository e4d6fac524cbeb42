#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A small deterministic procedural-texture kit. A package holds inputs (typed
// values with defaults) and outputs; an output's pixels are one colour taken
// from a float input, the same on every mip level, so that what the engine
// passes can be read back from what the kit renders. The linker joins
// packages, renames colliding UIDs, defines output layouts (channel shuffles
// and pixel formats), fixes inputs as constants and writes linked data; a
// handle renders the pushed outputs of linked data and hands them to the
// context's delivery function.

// Answers of every kit call: 0 success, anything else a failure code.
enum ProceduralKitResult : int
{
    kProceduralKitOk = 0,
    kProceduralKitInvalidArgument = 1,
    kProceduralKitBadData = 2,
    kProceduralKitOutOfMemory = 3,
    kProceduralKitIndexOutOfRange = 4,
    kProceduralKitNothingToLink = 5,
};

// Value types of inputs, in the numbering the engine stores.
enum ProceduralKitInputType : uint32_t
{
    kProceduralInputFloat = 0,
    kProceduralInputFloat2 = 1,
    kProceduralInputFloat3 = 2,
    kProceduralInputFloat4 = 3,
    kProceduralInputInteger = 4,
    kProceduralInputImage = 5,
    kProceduralInputString = 6,
    kProceduralInputFont = 7,
    kProceduralInputInteger2 = 8,
    kProceduralInputInteger3 = 9,
    kProceduralInputInteger4 = 10,
};

// Pixel formats an output can be defined with. RGBA8 outputs hold the
// rendered colour; the block formats are delivered at their size, zeroed.
enum ProceduralKitPixelFormat : uint32_t
{
    kProceduralPixelRGBA8 = 0,
    kProceduralPixelBC1 = 1,
    kProceduralPixelPVRTC4 = 7,
    kProceduralPixelETC1 = 11,
    kProceduralPixelBC3 = 17,
};

// Flags of ProceduralKitSetInput and ProceduralKitPushOutputs.
constexpr uint32_t kProceduralKitListHoldsLinkedUIDs = 2;
constexpr uint32_t kProceduralKitHint = 2048;
// The only linker version this kit reads.
constexpr uint32_t kProceduralLinkerVersion = 65537;
// The only linker callback: a UID was renamed (kind 0 output, 1 input).
constexpr int kProceduralLinkerUIDCollisionCallback = 4;
// Size of the hard-resource description; the memory budget is at byte 72.
constexpr size_t kProceduralHardResourcesSize = 112;
constexpr size_t kProceduralHardResourcesBudgetOffset = 72;
constexpr size_t kProceduralHardResourcesProcessorOffset = 4;
constexpr int kProceduralHardResourcesProcessorSlots = 32;

struct ProceduralPackageInput
{
    uint32_t uid = 0;
    uint32_t type = kProceduralInputFloat4;
    float defaultValue[4] = {0, 0, 0, 0};
    std::string name;
};

// One shuffled destination channel: the source output, its channel (0 red to
// 3 alpha) and, when ranges are used, the value maps 0 to first and 1 to second.
struct ProceduralChannel
{
    uint32_t sourceUID = 0;
    uint32_t sourceChannel = 0;
    float first = 0.0f;
    float second = 1.0f;
};

// The 68-byte channel layout of a defined output, in destination memory order.
struct ProceduralShuffle
{
    ProceduralChannel channels[4];
    uint32_t rangesUsed = 0;
};
static_assert(sizeof(ProceduralShuffle) == 68);

struct ProceduralPackageOutput
{
    uint32_t uid = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    // UID of the float input whose value is the output's colour; 0 or an
    // unknown UID renders opaque white.
    uint32_t colorInput = 0;
    // Set on outputs the linker defined.
    bool defined = false;
    uint32_t pixelFormat = kProceduralPixelRGBA8;
    uint32_t mipMaps = 0;
    ProceduralShuffle shuffle;
};

// A package assembly, and also the form of linked data (where inputs may be
// fixed and outputs defined and selected).
struct ProceduralPackage
{
    std::vector<ProceduralPackageInput> inputs;
    std::vector<ProceduralPackageOutput> outputs;
    // Fixed inputs: UID to value.
    std::map<uint32_t, std::vector<int32_t>> fixedInputs;
};

// The byte form: "OPKG", version 1, then counts and records, little-endian.
// Reading bounds every count by the bytes that remain.
std::vector<uint8_t> WriteProceduralPackage(const ProceduralPackage& package);
bool ReadProceduralPackage(const uint8_t* data, size_t size, ProceduralPackage& package);

// One rendered output as delivered: all mip levels (mipCount 0 means the full
// chain down to 1x1) in a buffer from the context's allocation function.
struct ProceduralRenderedOutput
{
    uint32_t uid = 0;
    uint8_t* pixels = nullptr;
    size_t size = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t formatBytes[2] = {0, 0};
    uint8_t mipCount = 0;
};

class ProceduralKitHandle;
typedef void* (*ProceduralKitAllocate)(size_t size, size_t alignment);
typedef void (*ProceduralKitFree)(void* pointer);
// Receives each rendered output; the pixels belong to the receiver from then on.
typedef void (*ProceduralKitDeliver)(ProceduralKitHandle* handle, const ProceduralRenderedOutput& output,
                                     void* userData);

struct ProceduralKitContext
{
    ProceduralKitAllocate allocate = nullptr;
    ProceduralKitFree free = nullptr;
    ProceduralKitDeliver deliver = nullptr;
    void* userData = nullptr;
};

// Bytes of one level and of a chain of levels in a kit pixel format.
size_t ProceduralKitLevelSize(uint32_t pixelFormat, int width, int height);
int ProceduralKitFullMipCount(int width, int height);
size_t ProceduralKitChainSize(uint32_t pixelFormat, int width, int height, int mipCount);

// The linker.
struct ProceduralLinkerContext;
struct ProceduralLinkerHandle;
typedef void (*ProceduralLinkerUIDCollision)(int kind, uint32_t oldUID, uint32_t newUID);

int ProceduralLinkerCreateContext(ProceduralLinkerContext** context, uint32_t version, uint32_t options);
int ProceduralLinkerSetCallback(ProceduralLinkerContext* context, int callback, ProceduralLinkerUIDCollision function);
int ProceduralLinkerCreateHandle(ProceduralLinkerHandle** handle, ProceduralLinkerContext* context);
int ProceduralLinkerPushAssembly(ProceduralLinkerHandle* handle, const uint8_t* data, uint32_t size);
int ProceduralLinkerDefineOutput(ProceduralLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat,
                                 uint32_t mipMaps, uint32_t mode, const ProceduralShuffle& shuffle);
int ProceduralLinkerFixInput(ProceduralLinkerHandle* handle, uint32_t uid, const int32_t values[4]);
// Kind 2 with UID 0 clears the selection; kind 1 selects the output.
int ProceduralLinkerSelectOutputs(ProceduralLinkerHandle* handle, int kind, uint32_t uid);
// The data stays valid until the handle is released.
int ProceduralLinkerLink(ProceduralLinkerHandle* handle, const uint8_t** data, size_t* size);
void ProceduralLinkerReleaseHandle(ProceduralLinkerHandle* handle);
void ProceduralLinkerReleaseContext(ProceduralLinkerContext* context);
// How many assemblies were pushed into handles since the process started.
uint64_t ProceduralLinkerPushCount();
uint64_t ProceduralLinkerLinkCount();

// Handles over linked data.
struct ProceduralInputDescription
{
    uint32_t uid = 0;
    uint32_t type = 0;
    float defaultValue[4] = {0, 0, 0, 0};
};

int ProceduralKitCreateHandle(ProceduralKitHandle** handle, ProceduralKitContext* context, const uint8_t* data,
                              size_t size);
int ProceduralKitGetInputDescription(ProceduralKitHandle* handle, int index, ProceduralInputDescription* description);
// The value points at four floats or four 32-bit integers by type; a hint has none.
int ProceduralKitSetInput(ProceduralKitHandle* handle, uint32_t flags, int index, uint32_t type, const void* value);
int ProceduralKitPushOutputs(ProceduralKitHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count);
// Renders the pushed outputs and delivers each.
int ProceduralKitStart(ProceduralKitHandle* handle, uint32_t flags);
void ProceduralKitFlush(ProceduralKitHandle* handle);
int ProceduralKitSetHardResources(ProceduralKitHandle* handle, const uint8_t description[kProceduralHardResourcesSize]);
void ProceduralKitReleaseHandle(ProceduralKitHandle* handle);
// What the last hard-resource description gave as memory budget.
uint64_t ProceduralKitGetMemoryBudget(const ProceduralKitHandle* handle);
// How many outputs this handle has rendered.
uint64_t ProceduralKitRenderCount(const ProceduralKitHandle* handle);
