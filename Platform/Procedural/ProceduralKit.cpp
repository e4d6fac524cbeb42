/*
 * Joins texture packages into one linked byte block, then renders flat-coloured outputs from such
 * a block. On the linker side, each pushed assembly is parsed and merged into the handle, outputs
 * are defined and inputs fixed on that merged package, and linking serialises it. On the render
 * side, a handle parses those bytes, takes input values by index, queues output UIDs and, when
 * started, allocates, fills and delivers one buffer per queued output. Both sides share one reader
 * and writer, so the two must change together. A handle keeps a plain pointer to its context,
 * which must outlive it.
 */
#include "Platform/Procedural/ProceduralKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr char kPackageMagic[4] = {'O', 'P', 'K', 'G'};
// The reader accepts exactly this value, so a change to the record layout needs a new number here.
constexpr uint32_t kPackageVersion = 1;
// Smallest record of each kind, to bound counts before anything is sized.
constexpr size_t kInputRecordMinSize = 4 + 4 + 16 + 4;
// These sum to 89 bytes: UID, width, height, colour input, the defined byte, pixel format, mip
// flag and the 68-byte shuffle. An input record above is at least 28 bytes, which is the case of
// an empty name.
constexpr size_t kOutputRecordMinSize = 4 + 2 + 2 + 4 + 1 + 4 + 4 + 68;
// A UID and four 32-bit values, 20 bytes in all.
constexpr size_t kFixedRecordSize = 4 + 16;
// The largest side an output is rendered at, as a power of two.
constexpr int kMaxOutputSizeLog2 = 12;
// An input with this name carries the base-two logarithms of width and height, not pixels.
const char kOutputSizeInput[] = "$outputsize";

// Totals over all linker handles in the process. They are atomic so that handles used on different
// threads don't lose increments.
std::atomic<uint64_t> gPushCount{0};
std::atomic<uint64_t> gLinkCount{0};

// Appends to a vector owned by the caller, which must outlive the writer. Wider integers are built
// from single bytes, low byte first, so 0x1234 is stored as 34 12 whatever the byte order of the
// host.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    void U8(uint8_t value) { m_Bytes.push_back(value); }
    void U16(uint16_t value)
    {
        U8(uint8_t(value));
        U8(uint8_t(value >> 8));
    }
    void U32(uint32_t value)
    {
        U16(uint16_t(value));
        U16(uint16_t(value >> 16));
    }
    // Copies the bit pattern rather than converting the value, so a float reads back exactly as it
    // was written.
    void F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }

private:
    std::vector<uint8_t>& m_Bytes;
};

// A cursor over bytes it does not own. Each read either succeeds and advances or returns false, so
// callers can chain reads with || and stop at the first one that runs out of data.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Remaining(size) {}
    size_t Remaining() const { return m_Remaining; }
    bool Raw(void* out, size_t size)
    {
        // Checked before anything moves, so a failed read leaves the cursor where it was and
        // m_Remaining can't wrap below zero.
        if (size > m_Remaining)
            return false;
        if (size != 0)
            std::memcpy(out, m_Data, size);
        m_Data += size;
        m_Remaining -= size;
        return true;
    }
    bool U8(uint8_t& value) { return Raw(&value, 1); }
    bool U16(uint16_t& value)
    {
        uint8_t bytes[2];
        if (!Raw(bytes, 2))
            return false;
        value = uint16_t(bytes[0] | bytes[1] << 8);
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!Raw(bytes, 4))
            return false;
        // Each byte is widened to unsigned before the shift. Without that, a top byte of 0x80 or
        // more would be shifted into the sign bit of an int.
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    }
    bool F32(float& value)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // A count of records of at least recordSize bytes each that still fit.
    bool Count(uint32_t& count, size_t recordSize) { return U32(count) && count <= m_Remaining / recordSize; }

private:
    const uint8_t* m_Data;
    size_t m_Remaining;
};

// The integer types are not contiguous: the single integer is 4 and the vectors are 8 to 10, with
// image, string and font between them.
bool IsIntegerType(uint32_t type)
{
    return type == kProceduralInputInteger || (type >= kProceduralInputInteger2 && type <= kProceduralInputInteger4);
}

// Maps 0..1 to 0..255 with rounding to nearest, halves going up: 0.5 gives 127.5 and so 128.
uint8_t ToByte(float value)
{
    // Written as a negated comparison so that NaN also lands here and becomes 0 instead of
    // reaching lround.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(std::lround(value * 255.0f));
}
} // namespace

// Writes fields in exactly the order ReadProceduralPackage takes them. Names are stored as a
// length followed by raw bytes with no terminator, and fixed inputs come out in ascending UID
// order because they sit in a map.
std::vector<uint8_t> WriteProceduralPackage(const ProceduralPackage& package)
{
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.Raw(kPackageMagic, 4);
    out.U32(kPackageVersion);
    out.U32(uint32_t(package.inputs.size()));
    for (const ProceduralPackageInput& input : package.inputs)
    {
        out.U32(input.uid);
        out.U32(input.type);
        for (float value : input.defaultValue)
            out.F32(value);
        out.U32(uint32_t(input.name.size()));
        out.Raw(input.name.data(), input.name.size());
    }
    out.U32(uint32_t(package.outputs.size()));
    for (const ProceduralPackageOutput& output : package.outputs)
    {
        out.U32(output.uid);
        out.U16(output.width);
        out.U16(output.height);
        out.U32(output.colorInput);
        out.U8(output.defined ? 1 : 0);
        out.U32(output.pixelFormat);
        out.U32(output.mipMaps);
        for (const ProceduralChannel& channel : output.shuffle.channels)
        {
            out.U32(channel.sourceUID);
            out.U32(channel.sourceChannel);
            out.F32(channel.first);
            out.F32(channel.second);
        }
        out.U32(output.shuffle.rangesUsed);
    }
    out.U32(uint32_t(package.fixedInputs.size()));
    for (const auto& [uid, values] : package.fixedInputs)
    {
        out.U32(uid);
        // The record always has four values, so a shorter vector is padded with zeros.
        for (int i = 0; i < 4; ++i)
            out.U32(uint32_t(i < int(values.size()) ? values[i] : 0));
    }
    return bytes;
}

// Returns true only if the whole buffer is one well-formed package. On failure the package may be
// partly filled, so callers must discard it.
bool ReadProceduralPackage(const uint8_t* data, size_t size, ProceduralPackage& package)
{
    package = ProceduralPackage();
    if (data == nullptr)
        return false;
    ByteReader in(data, size);
    char magic[4];
    uint32_t version = 0;
    if (!in.Raw(magic, 4) || std::memcmp(magic, kPackageMagic, 4) != 0 || !in.U32(version) ||
        version != kPackageVersion)
        return false;
    uint32_t count = 0;
    // Count divides the remaining bytes instead of multiplying the count, which can't overflow.
    // With 100 bytes left and 28 per record, 3 inputs pass and 4 are refused before the vector is
    // resized.
    if (!in.Count(count, kInputRecordMinSize))
        return false;
    package.inputs.resize(count);
    for (ProceduralPackageInput& input : package.inputs)
    {
        uint32_t nameSize = 0;
        if (!in.U32(input.uid) || !in.U32(input.type))
            return false;
        for (float& value : input.defaultValue)
        {
            if (!in.F32(value))
                return false;
        }
        // The length is compared with what is left before the string is sized, so a corrupt length
        // fails here rather than asking for a huge allocation.
        if (!in.U32(nameSize) || nameSize > in.Remaining())
            return false;
        input.name.resize(nameSize);
        if (!in.Raw(input.name.data(), nameSize))
            return false;
    }
    if (!in.Count(count, kOutputRecordMinSize))
        return false;
    package.outputs.resize(count);
    for (ProceduralPackageOutput& output : package.outputs)
    {
        uint8_t defined = 0;
        if (!in.U32(output.uid) || !in.U16(output.width) || !in.U16(output.height) || !in.U32(output.colorInput) ||
            !in.U8(defined) || !in.U32(output.pixelFormat) || !in.U32(output.mipMaps))
            return false;
        output.defined = defined != 0;
        for (ProceduralChannel& channel : output.shuffle.channels)
        {
            if (!in.U32(channel.sourceUID) || !in.U32(channel.sourceChannel) || !in.F32(channel.first) ||
                !in.F32(channel.second))
                return false;
        }
        if (!in.U32(output.shuffle.rangesUsed))
            return false;
    }
    if (!in.Count(count, kFixedRecordSize))
        return false;
    // Entries are stored by UID, so if one UID occurs twice the later record wins. Every vector
    // read here has exactly four values, which InputValue relies on when it indexes them.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t uid = 0;
        std::vector<int32_t> values(4);
        if (!in.U32(uid))
            return false;
        for (int32_t& value : values)
        {
            uint32_t raw = 0;
            if (!in.U32(raw))
                return false;
            value = int32_t(raw);
        }
        package.fixedInputs[uid] = values;
    }
    // Leftover bytes make the read fail, so a package with anything appended is rejected.
    return in.Remaining() == 0;
}

// Sizes below 1 count as 1. Block formats round up to whole 4x4 blocks: a 5x5 level has 2x2
// blocks, which is 64 bytes in BC3 and 32 in the 8-byte formats. Those take the default case, as
// does an unknown format number.
size_t ProceduralKitLevelSize(uint32_t pixelFormat, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    switch (pixelFormat)
    {
    case kProceduralPixelRGBA8: return size_t(width) * size_t(height) * 4;
    // Half a byte per pixel, but never less than an 8x8 area, so a 4x4 level still takes 32 bytes.
    case kProceduralPixelPVRTC4: return size_t(std::max(width, 8)) * size_t(std::max(height, 8)) / 2;
    case kProceduralPixelBC3: return size_t((width + 3) / 4) * size_t((height + 3) / 4) * 16;
    default: return size_t((width + 3) / 4) * size_t((height + 3) / 4) * 8;
    }
}

// Counts halvings of the longer side down to 1, plus the top level. 256x64 gives 8 halvings and so
// 9 levels.
int ProceduralKitFullMipCount(int width, int height)
{
    int side = std::max({width, height, 1});
    int count = 1;
    while (side > 1)
    {
        side >>= 1;
        ++count;
    }
    return count;
}

// Each side is halved per level and held at 1 once it runs out. RGBA8 at 4x2 with 3 levels is 32 +
// 8 + 4 = 44 bytes.
size_t ProceduralKitChainSize(uint32_t pixelFormat, int width, int height, int mipCount)
{
    size_t size = 0;
    for (int level = 0; level < mipCount; ++level)
        size += ProceduralKitLevelSize(pixelFormat, std::max(width >> level, 1), std::max(height >> level, 1));
    return size;
}

// Shared by the handles created with it; it carries the rename callback, and null means that
// renames go unreported.
struct ProceduralLinkerContext
{
    ProceduralLinkerUIDCollision collision = nullptr;
};

// Accumulates everything pushed so far in merged. Inputs and outputs draw their UIDs from one
// common space, so a UID must be unused in both lists before it is taken. linked owns the bytes
// that the last link returned.
struct ProceduralLinkerHandle
{
    ProceduralLinkerContext* context = nullptr;
    ProceduralPackage merged;
    std::vector<uint32_t> selected;
    std::vector<uint8_t> linked;

    // One above the highest UID in either list, or 1 when both are empty. With an input 3 and an
    // output 7 it gives 8. It never gives 0, which as a colour input means none.
    uint32_t NextFreeUID() const
    {
        uint32_t next = 1;
        for (const ProceduralPackageInput& input : merged.inputs)
            next = std::max(next, input.uid + 1);
        for (const ProceduralPackageOutput& output : merged.outputs)
            next = std::max(next, output.uid + 1);
        return next;
    }
    bool HasInput(uint32_t uid) const
    {
        return std::any_of(merged.inputs.begin(), merged.inputs.end(),
                           [uid](const ProceduralPackageInput& input) { return input.uid == uid; });
    }
    // The pointer goes into the outputs vector, so it must not be used after another output is
    // added.
    const ProceduralPackageOutput* FindOutput(uint32_t uid) const
    {
        for (const ProceduralPackageOutput& output : merged.outputs)
        {
            if (output.uid == uid)
                return &output;
        }
        return nullptr;
    }
    void Renamed(int kind, uint32_t oldUID, uint32_t newUID)
    {
        if (context->collision != nullptr)
            context->collision(kind, oldUID, newUID);
    }
};

int ProceduralLinkerCreateContext(ProceduralLinkerContext** context, uint32_t version, uint32_t /*options*/)
{
    if (context == nullptr || version != kProceduralLinkerVersion)
        return kProceduralKitInvalidArgument;
    *context = new (std::nothrow) ProceduralLinkerContext();
    return *context != nullptr ? kProceduralKitOk : kProceduralKitOutOfMemory;
}

// Passing a null function turns the notifications off again.
int ProceduralLinkerSetCallback(ProceduralLinkerContext* context, int callback, ProceduralLinkerUIDCollision function)
{
    if (context == nullptr || callback != kProceduralLinkerUIDCollisionCallback)
        return kProceduralKitInvalidArgument;
    context->collision = function;
    return kProceduralKitOk;
}

int ProceduralLinkerCreateHandle(ProceduralLinkerHandle** handle, ProceduralLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kProceduralKitInvalidArgument;
    *handle = new (std::nothrow) ProceduralLinkerHandle();
    if (*handle == nullptr)
        return kProceduralKitOutOfMemory;
    (*handle)->context = context;
    return kProceduralKitOk;
}

// Parses into a local package first, so bad data leaves the handle and the push count unchanged.
// Inputs are merged before outputs because the outputs' colour references need the finished rename
// table.
int ProceduralLinkerPushAssembly(ProceduralLinkerHandle* handle, const uint8_t* data, uint32_t size)
{
    ProceduralPackage package;
    if (handle == nullptr)
        return kProceduralKitInvalidArgument;
    if (!ReadProceduralPackage(data, size, package))
        return kProceduralKitBadData;
    ++gPushCount;
    // A UID already taken by an earlier push is renamed, and the caller told.
    std::map<uint32_t, uint32_t> inputRenames;
    for (ProceduralPackageInput& input : package.inputs)
    {
        if (handle->HasInput(input.uid) || handle->FindOutput(input.uid) != nullptr)
        {
            // The new UID is free among merged items only, so a later item of this package may
            // hold it and be renamed in turn. With UIDs 1 and 2 merged, pushing inputs 1 and 3
            // turns 1 into 3 and then 3 into 4.
            const uint32_t renamed = handle->NextFreeUID();
            handle->Renamed(1, input.uid, renamed);
            inputRenames[input.uid] = renamed;
            input.uid = renamed;
        }
        handle->merged.inputs.push_back(input);
    }
    for (ProceduralPackageOutput& output : package.outputs)
    {
        // Looks up the UID as the package wrote it, exactly once. With renames 1 to 3 and 3 to 4,
        // a reference to 1 becomes 3 and must not be followed on to 4.
        const auto renamedInput = inputRenames.find(output.colorInput);
        if (renamedInput != inputRenames.end())
            output.colorInput = renamedInput->second;
        if (handle->HasInput(output.uid) || handle->FindOutput(output.uid) != nullptr)
        {
            const uint32_t renamed = handle->NextFreeUID();
            handle->Renamed(0, output.uid, renamed);
            output.uid = renamed;
        }
        // Pushed outputs count as plain sources whatever the package says; only
        // ProceduralLinkerDefineOutput creates defined ones.
        output.defined = false;
        handle->merged.outputs.push_back(output);
    }
    return kProceduralKitOk;
}

// Adds a new output whose four channels are each taken from a pushed output. The sources stay in
// the package, since rendering looks them up for their colours.
int ProceduralLinkerDefineOutput(ProceduralLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat,
                                 uint32_t mipMaps, uint32_t /*mode*/, const ProceduralShuffle& shuffle)
{
    if (handle == nullptr || newUID == nullptr)
        return kProceduralKitInvalidArgument;
    // May be null here. The loop below checks channel 0 first and returns if its source is
    // missing, so source is valid once the loop ends. The new output takes its size from this
    // source alone.
    const ProceduralPackageOutput* source = handle->FindOutput(shuffle.channels[0].sourceUID);
    for (const ProceduralChannel& channel : shuffle.channels)
    {
        const ProceduralPackageOutput* found = handle->FindOutput(channel.sourceUID);
        // A defined output can't serve as a source, so shuffles never chain and a colour lookup
        // stays one step deep.
        if (found == nullptr || found->defined || channel.sourceChannel > 3)
            return kProceduralKitIndexOutOfRange;
    }
    ProceduralPackageOutput output;
    output.uid = handle->NextFreeUID();
    output.width = source->width;
    output.height = source->height;
    output.defined = true;
    output.pixelFormat = pixelFormat;
    output.mipMaps = mipMaps;
    output.shuffle = shuffle;
    handle->merged.outputs.push_back(output);
    *newUID = output.uid;
    return kProceduralKitOk;
}

// Needs four readable integers whatever the input's type. Fixing the same UID again replaces its
// values, and a fixed input is no longer listed by handles created from the linked data.
int ProceduralLinkerFixInput(ProceduralLinkerHandle* handle, uint32_t uid, const int32_t values[4])
{
    if (handle == nullptr || !handle->HasInput(uid))
        return kProceduralKitIndexOutOfRange;
    handle->merged.fixedInputs[uid] = std::vector<int32_t>(values, values + 4);
    return kProceduralKitOk;
}

int ProceduralLinkerSelectOutputs(ProceduralLinkerHandle* handle, int kind, uint32_t uid)
{
    if (handle == nullptr)
        return kProceduralKitInvalidArgument;
    if (kind == 2 && uid == 0)
    {
        handle->selected.clear();
        return kProceduralKitOk;
    }
    if (kind != 1 || handle->FindOutput(uid) == nullptr)
        return kProceduralKitIndexOutOfRange;
    handle->selected.push_back(uid);
    return kProceduralKitOk;
}

// Serialises the merged package as it stands, so outputs and fixes added later need another link.
// The returned pointer refers to a buffer in the handle, which the next link on that handle
// replaces.
int ProceduralLinkerLink(ProceduralLinkerHandle* handle, const uint8_t** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kProceduralKitInvalidArgument;
    if (handle->merged.outputs.empty())
        return kProceduralKitNothingToLink;
    ++gLinkCount;
    handle->linked = WriteProceduralPackage(handle->merged);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kProceduralKitOk;
}

void ProceduralLinkerReleaseHandle(ProceduralLinkerHandle* handle)
{
    delete handle;
}

void ProceduralLinkerReleaseContext(ProceduralLinkerContext* context)
{
    delete context;
}

uint64_t ProceduralLinkerPushCount()
{
    return gPushCount.load();
}

uint64_t ProceduralLinkerLinkCount()
{
    return gLinkCount.load();
}

// The parsed package plus the state of rendering. values runs parallel to inputs, with four floats
// per entry, so both must grow together. pushed holds distinct UIDs that were found in the
// package, and the outputs don't change after creation.
class ProceduralKitHandle
{
public:
    ProceduralKitContext* context = nullptr;
    ProceduralPackage data;
    // Indices of the inputs that are not fixed, in package order.
    std::vector<size_t> inputs;
    std::vector<std::vector<float>> values;
    std::vector<uint32_t> pushed;
    uint64_t memoryBudget = 0;
    uint64_t renderCount = 0;

    const ProceduralPackageOutput* FindOutput(uint32_t uid) const
    {
        for (const ProceduralPackageOutput& output : data.outputs)
        {
            if (output.uid == uid)
                return &output;
        }
        return nullptr;
    }

    // The value of an input by UID: a fixed constant, else the set value.
    bool InputValue(uint32_t uid, float value[4]) const
    {
        // Fixed values are stored as integers and converted here; they win over anything set on
        // the handle. If the UID is unknown the caller's array is left untouched, which
        // SourceColor depends on.
        const auto fixed = data.fixedInputs.find(uid);
        if (fixed != data.fixedInputs.end())
        {
            for (int i = 0; i < 4; ++i)
                value[i] = float(fixed->second[i]);
            return true;
        }
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            if (data.inputs[inputs[i]].uid == uid)
            {
                std::copy(values[i].begin(), values[i].end(), value);
                return true;
            }
        }
        return false;
    }

    // The size input overrides the size of every output: values 9 and 8 give 512x256. Fractions
    // are cut off and exponents are held to 0..12, so no side exceeds 4096. Without such an input
    // the output's own size is used, with 0 raised to 1.
    void OutputSize(const ProceduralPackageOutput& output, int& width, int& height) const
    {
        width = output.width;
        height = output.height;
        for (const ProceduralPackageInput& input : data.inputs)
        {
            float value[4];
            if (input.name == kOutputSizeInput && InputValue(input.uid, value))
            {
                width = 1 << std::clamp(int(value[0]), 0, kMaxOutputSizeLog2);
                height = 1 << std::clamp(int(value[1]), 0, kMaxOutputSizeLog2);
            }
        }
        width = std::clamp(width, 1, 1 << kMaxOutputSizeLog2);
        height = std::clamp(height, 1, 1 << kMaxOutputSizeLog2);
    }

    // Fills white first and then lets InputValue overwrite it, so a missing output, a colour input
    // of 0 or an unknown UID all leave opaque white.
    void SourceColor(uint32_t uid, float color[4]) const
    {
        const ProceduralPackageOutput* source = FindOutput(uid);
        std::fill(color, color + 4, 1.0f);
        if (source != nullptr && source->colorInput != 0)
            InputValue(source->colorInput, color);
    }

    // Computes the single pixel that fills the whole output. A plain output shows its own colour;
    // a defined one picks each channel from its source.
    void Pixel(const ProceduralPackageOutput& output, uint8_t pixel[4]) const
    {
        float color[4];
        if (!output.defined)
        {
            SourceColor(output.uid, color);
            for (int i = 0; i < 4; ++i)
                pixel[i] = ToByte(color[i]);
            return;
        }
        for (int i = 0; i < 4; ++i)
        {
            const ProceduralChannel& channel = output.shuffle.channels[i];
            SourceColor(channel.sourceUID, color);
            // The mask keeps the index within the four floats, because reading a package does not
            // check the channel number.
            float value = color[channel.sourceChannel & 3];
            // With first 1 and second 0 the channel is inverted: 0.25 becomes 0.75 and is stored
            // as 191. When ranges are off, first and second are ignored.
            if (output.shuffle.rangesUsed != 0)
                value = channel.first + (channel.second - channel.first) * std::clamp(value, 0.0f, 1.0f);
            pixel[i] = ToByte(value);
        }
    }
};

// Parses the bytes into the handle's own package, so the caller's buffer isn't needed afterwards.
// The handle is handed out only on success.
int ProceduralKitCreateHandle(ProceduralKitHandle** handle, ProceduralKitContext* context, const uint8_t* data,
                              size_t size)
{
    if (handle == nullptr || context == nullptr)
        return kProceduralKitInvalidArgument;
    auto* created = new (std::nothrow) ProceduralKitHandle();
    if (created == nullptr)
        return kProceduralKitOutOfMemory;
    if (!ReadProceduralPackage(data, size, created->data))
    {
        delete created;
        return kProceduralKitBadData;
    }
    created->context = context;
    for (size_t i = 0; i < created->data.inputs.size(); ++i)
    {
        const ProceduralPackageInput& input = created->data.inputs[i];
        // Fixed inputs are left out, so public indices count only the settable ones. With inputs
        // 10, 11 and 12 and 11 fixed, index 1 means UID 12.
        if (created->data.fixedInputs.count(input.uid) != 0)
            continue;
        created->inputs.push_back(i);
        created->values.emplace_back(input.defaultValue, input.defaultValue + 4);
    }
    *handle = created;
    return kProceduralKitOk;
}

// Reports the default from the package, not the value currently set.
int ProceduralKitGetInputDescription(ProceduralKitHandle* handle, int index, ProceduralInputDescription* description)
{
    if (handle == nullptr || description == nullptr)
        return kProceduralKitInvalidArgument;
    if (index < 0 || size_t(index) >= handle->inputs.size())
        return kProceduralKitIndexOutOfRange;
    const ProceduralPackageInput& input = handle->data.inputs[handle->inputs[index]];
    description->uid = input.uid;
    description->type = input.type;
    std::copy(input.defaultValue, input.defaultValue + 4, description->defaultValue);
    return kProceduralKitOk;
}

int ProceduralKitSetInput(ProceduralKitHandle* handle, uint32_t flags, int index, uint32_t type, const void* value)
{
    if (handle == nullptr || index < 0 || size_t(index) >= handle->inputs.size())
        return kProceduralKitIndexOutOfRange;
    // A hint returns before the type and value are looked at, so it changes nothing and may pass a
    // null value.
    if ((flags & kProceduralKitHint) != 0)
        return kProceduralKitOk;
    const ProceduralPackageInput& input = handle->data.inputs[handle->inputs[index]];
    // The type must equal the declared one exactly, because it decides how the untyped pointer is
    // read below. Four elements are read even for a single float or integer.
    if (input.type != type || value == nullptr)
        return kProceduralKitInvalidArgument;
    if (type == kProceduralInputImage)
        return kProceduralKitOk;
    std::vector<float>& stored = handle->values[index];
    for (int i = 0; i < 4; ++i)
    {
        if (IsIntegerType(type))
            stored[i] = float(static_cast<const int32_t*>(value)[i]);
        else
            stored[i] = static_cast<const float*>(value)[i];
    }
    return kProceduralKitOk;
}

int ProceduralKitPushOutputs(ProceduralKitHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count)
{
    if (handle == nullptr || (flags & kProceduralKitListHoldsLinkedUIDs) == 0 || (count != 0 && uids == nullptr))
        return kProceduralKitInvalidArgument;
    // All UIDs are checked before any is queued, so a call with one unknown UID queues nothing.
    // ProceduralKitStart dereferences its lookup on the strength of this check.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (handle->FindOutput(uids[i]) == nullptr)
            return kProceduralKitIndexOutOfRange;
    }
    if ((flags & kProceduralKitHint) != 0)
        return kProceduralKitOk;
    for (uint32_t i = 0; i < count; ++i)
    {
        // An output already waiting is not queued twice: pushing 5, 5, 7 renders 5 and 7 once
        // each.
        if (std::find(handle->pushed.begin(), handle->pushed.end(), uids[i]) == handle->pushed.end())
            handle->pushed.push_back(uids[i]);
    }
    return kProceduralKitOk;
}

// Uses the input values as they are now, not as they were when the outputs were pushed. The
// delivery callback must not release the handle, which is still in use after the call.
int ProceduralKitStart(ProceduralKitHandle* handle, uint32_t /*flags*/)
{
    if (handle == nullptr)
        return kProceduralKitInvalidArgument;
    std::vector<uint32_t> pushed;
    // Takes the queue out of the handle before rendering, so a delivery callback may push more
    // outputs without disturbing the loop; those wait for the next start. If an allocation fails,
    // the outputs not yet rendered are no longer queued.
    pushed.swap(handle->pushed);
    for (uint32_t uid : pushed)
    {
        const ProceduralPackageOutput& output = *handle->FindOutput(uid);
        int width = 0;
        int height = 0;
        handle->OutputSize(output, width, height);
        const int levels = output.mipMaps != 0 ? ProceduralKitFullMipCount(width, height) : 1;
        ProceduralRenderedOutput rendered;
        rendered.uid = uid;
        rendered.width = uint16_t(width);
        rendered.height = uint16_t(height);
        rendered.formatBytes[0] = uint8_t(output.pixelFormat);
        // 0 tells the receiver to expect the full chain, whose real length is in levels and was
        // used for the buffer size.
        rendered.mipCount = output.mipMaps != 0 ? 0 : 1;
        rendered.size = ProceduralKitChainSize(output.pixelFormat, width, height, levels);
        rendered.pixels = static_cast<uint8_t*>(handle->context->allocate(rendered.size, 16));
        if (rendered.pixels == nullptr)
            return kProceduralKitOutOfMemory;
        if (output.pixelFormat == kProceduralPixelRGBA8)
        {
            uint8_t pixel[4];
            handle->Pixel(output, pixel);
            // All levels have the same colour, so the chain is filled as one run without regard to
            // level borders. An RGBA8 size is a multiple of 4, so the last copy ends exactly at
            // the end.
            for (size_t offset = 0; offset < rendered.size; offset += 4)
                std::memcpy(rendered.pixels + offset, pixel, 4);
        }
        else
        {
            std::memset(rendered.pixels, 0, rendered.size);
        }
        // Counted before delivery, so a callback that reads the render count already sees this
        // output included.
        ++handle->renderCount;
        if (handle->context->deliver != nullptr)
            handle->context->deliver(handle, rendered, handle->context->userData);
        else
            handle->context->free(rendered.pixels);
    }
    return kProceduralKitOk;
}

// Drops outputs that are queued but not started; input values and the render count stay.
void ProceduralKitFlush(ProceduralKitHandle* handle)
{
    if (handle != nullptr)
        handle->pushed.clear();
}

int ProceduralKitSetHardResources(ProceduralKitHandle* handle, const uint8_t description[kProceduralHardResourcesSize])
{
    if (handle == nullptr || description == nullptr)
        return kProceduralKitInvalidArgument;
    // Assembles a 64-bit little-endian number, starting with the highest byte at offset 79. Bytes
    // 00 00 00 20 followed by four zeros give 0x20000000, or 512 MiB. The budget is only recorded;
    // rendering does not consult it.
    uint64_t budget = 0;
    for (int i = 7; i >= 0; --i)
        budget = budget << 8 | description[kProceduralHardResourcesBudgetOffset + i];
    handle->memoryBudget = budget;
    return kProceduralKitOk;
}

// Null is accepted, as delete ignores it. Buffers already delivered belong to their receiver and
// are not touched.
void ProceduralKitReleaseHandle(ProceduralKitHandle* handle)
{
    delete handle;
}

uint64_t ProceduralKitGetMemoryBudget(const ProceduralKitHandle* handle)
{
    return handle != nullptr ? handle->memoryBudget : 0;
}

uint64_t ProceduralKitRenderCount(const ProceduralKitHandle* handle)
{
    return handle != nullptr ? handle->renderCount : 0;
}
