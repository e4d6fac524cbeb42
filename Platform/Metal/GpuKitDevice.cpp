/*
 * Makes the objects of an in-memory GPU and stands in for the Metal framework that hands that GPU
 * out. Texture and pipeline descriptors first pass a check that answers null or the text of the
 * problem; texture problems go to the log, pipeline and library problems into the caller's error
 * object. The framework side rests on three process-wide flags: offered, has a device, loaded. A
 * host gets a device in a fixed order: the framework is offered, its bundle is found by path, Load
 * is called, then the creation function is looked up and run. Descriptor classes are found by name
 * whether or not the bundle is loaded.
 */
#include "Platform/Metal/GpuKitDevice.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Gives back a null of the texture type, so NewTexture can report and refuse in one statement.
GpuKitRef<GpuKitTexture> RefuseTexture(const char* problem)
{
    ErrorString(Format("GPU kit: making a texture refused: %s", problem).c_str());
    return nullptr;
}

// What the device cannot make a texture of; null when it can.
const char* CheckTexture(const GpuKitTextureProperties& p)
{
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(p.pixelFormat);
    if (!IsValidGpuKitPixelFormat(p.pixelFormat))
        return "invalid pixel format";
    // Volume textures are held to 2048 in each direction, the other types to 16384. Zero sizes are
    // refused here too, which the chain length below relies on.
    const uint32_t largest = p.textureType == kGpuKitTexture3D ? kGpuKitMax3DTextureSize : kGpuKitMaxTextureSize;
    if (p.width == 0 || p.height == 0 || p.depth == 0 || p.width > largest || p.height > largest || p.depth > largest)
        return "size out of range";
    if (p.arrayLength != 1)
        return "texture arrays are not made";
    if (p.textureType != kGpuKitTexture3D && p.depth != 1)
        return "only volume textures have depth";
    // A full mip chain takes at most a third more than its first level.
    const uint64_t firstLevelBytes = uint64_t(GetGpuKitImageBytes(p.pixelFormat, p.width, p.height)) * p.depth;
    // The limit is three quarters of 1 GiB, 768 MiB, so that a full mip chain at 4/3 of the first
    // level still stays within 1 GiB. At 4 bytes a pixel, an 8192x8192 2D texture takes 256 MiB
    // and passes, while a cube of that size counts six faces, 1536 MiB, and is refused.
    if (firstLevelBytes * (p.textureType == kGpuKitTextureCube ? 6 : 1) > kGpuKitMaxTextureBytes * 3 / 4)
        return "the texture needs more memory than the device gives one texture";
    // A full chain halves the largest side down to 1, which takes as many levels as that side has
    // binary digits: 256 gives 9, 300 also 9, and 1 gives 1.
    const uint32_t chainLength = std::bit_width(std::max({p.width, p.height, p.depth}));
    if (p.mipmapLevelCount == 0 || p.mipmapLevelCount > chainLength)
        return "more mipmap levels than the size has";
    switch (p.textureType)
    {
    case kGpuKitTexture2D:
    case kGpuKitTexture3D:
        if (p.sampleCount != 1)
            return "only 2D multisample textures take samples";
        return nullptr;
    case kGpuKitTextureCube:
        if (p.sampleCount != 1)
            return "only 2D multisample textures take samples";
        return p.width == p.height ? nullptr : "cube faces are square";
    case kGpuKitTexture2DMultisample:
        if (p.sampleCount != 2 && p.sampleCount != 4)
            return "sample counts are 2 or 4";
        if (p.mipmapLevelCount != 1)
            return "multisampled textures have one level";
        // The layout's renderable flag matters only for this type; single-sampled textures may
        // have formats no pass can render into.
        return layout.renderable ? nullptr : "multisampled textures are render targets";
    default: return "unknown texture type";
    }
}

// One instance per descriptor type gives the class table plain function pointers of a single
// signature. The new object is owned by whoever calls the factory: GpuKitClass::NewObject adopts
// it into a GpuKitRef.
template<class T>
GpuKitObject* NewDescriptor()
{
    return new T();
}

// The framework's classes of the descriptors the kit has.
constexpr GpuKitClass kClasses[] = {
    {"MTLRenderPassDescriptor", &NewDescriptor<GpuKitRenderPassDescriptor>},
    {"MTLRenderPassAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassAttachmentDescriptor>},
    {"MTLRenderPassColorAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassColorAttachmentDescriptor>},
    {"MTLRenderPassDepthAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassDepthAttachmentDescriptor>},
    {"MTLRenderPassStencilAttachmentDescriptor", &NewDescriptor<GpuKitRenderPassStencilAttachmentDescriptor>},
    {"MTLSamplerDescriptor", &NewDescriptor<GpuKitSamplerDescriptor>},
    {"MTLTextureDescriptor", &NewDescriptor<GpuKitTextureDescriptor>},
    {"MTLRenderPipelineDescriptor", &NewDescriptor<GpuKitRenderPipelineDescriptor>},
    {"MTLRenderPipelineColorAttachmentDescriptor", &NewDescriptor<GpuKitRenderPipelineColorAttachmentDescriptor>},
    {"MTLVertexDescriptor", &NewDescriptor<GpuKitVertexDescriptor>},
    {"MTLVertexAttributeDescriptor", &NewDescriptor<GpuKitVertexAttributeDescriptor>},
    {"MTLVertexBufferLayoutDescriptor", &NewDescriptor<GpuKitVertexBufferLayoutDescriptor>},
    {"MTLDepthStencilDescriptor", &NewDescriptor<GpuKitDepthStencilDescriptor>},
    {"MTLStencilDescriptor", &NewDescriptor<GpuKitStencilDescriptor>},
};

// Lists the accepted formats one by one, so a number cast to the enum that matches none of them
// falls to the default and is refused.
bool IsValidVertexFormat(GpuKitVertexFormat format)
{
    switch (format)
    {
    case kGpuKitVertexFormatUChar2:
    case kGpuKitVertexFormatUChar3:
    case kGpuKitVertexFormatUChar4:
    case kGpuKitVertexFormatUChar4Normalized:
    case kGpuKitVertexFormatHalf2:
    case kGpuKitVertexFormatHalf3:
    case kGpuKitVertexFormatHalf4:
    case kGpuKitVertexFormatFloat:
    case kGpuKitVertexFormatFloat2:
    case kGpuKitVertexFormatFloat3:
    case kGpuKitVertexFormatFloat4: return true;
    default: return false;
    }
}

bool FitsPipelineAttachment(GpuKitPixelFormat format, bool depth, bool stencil)
{
    // An invalid format means that the attachment is not used, which fits every place.
    if (format == kGpuKitPixelInvalid)
        return true;
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(format);
    return layout.renderable && layout.depth == depth && layout.stencil == stencil;
}

// Copies the descriptor into plain values; what the device cannot make a
// pipeline of, null when it can.
const char* TakePipelineProperties(const GpuKitRenderPipelineDescriptor& descriptor,
                                   GpuKitRenderPipelineProperties& properties)
{
    // The properties are filled while they are checked, so after a problem they are only partly
    // set and the caller has to drop them.
    properties.vertexFunction = descriptor.vertexFunction;
    properties.fragmentFunction = descriptor.fragmentFunction;
    if (!properties.vertexFunction)
        return "no vertex function is set";
    if (properties.vertexFunction->GetFunctionType() != kGpuKitFunctionVertex)
        return "the vertex function is not a vertex function";
    // A pipeline may go without a fragment function; only one of the wrong kind is refused.
    if (properties.fragmentFunction && properties.fragmentFunction->GetFunctionType() != kGpuKitFunctionFragment)
        return "the fragment function is not a fragment function";
    for (int i = 0; i < kGpuKitMaxRenderColorAttachments; ++i)
    {
        // A null slot keeps the default properties, and their format still goes through the check
        // below.
        if (descriptor.colorAttachments[i])
            properties.colorAttachments[i] = *descriptor.colorAttachments[i];
        if (!FitsPipelineAttachment(properties.colorAttachments[i].pixelFormat, false, false))
            return "a colour attachment's pixel format is not a renderable colour format";
    }
    properties.depthAttachmentPixelFormat = descriptor.depthAttachmentPixelFormat;
    properties.stencilAttachmentPixelFormat = descriptor.stencilAttachmentPixelFormat;
    if (!FitsPipelineAttachment(properties.depthAttachmentPixelFormat, true, false))
        return "the depth attachment's pixel format is not a depth format";
    if (!FitsPipelineAttachment(properties.stencilAttachmentPixelFormat, false, true))
        return "the stencil attachment's pixel format is not a stencil format";
    properties.sampleCount = descriptor.sampleCount;
    if (properties.sampleCount != 1 && properties.sampleCount != 2 && properties.sampleCount != 4)
        return "sample counts are 1, 2 or 4";
    // Without a vertex descriptor the layouts and attributes stay unused and the pipeline is still
    // accepted.
    if (const GpuKitVertexDescriptor* vertex = descriptor.vertexDescriptor.Get())
    {
        // Layouts are taken before attributes because each attribute is checked against the layout
        // of the buffer it reads.
        for (int i = 0; i < kGpuKitMaxVertexBufferLayouts; ++i)
        {
            if (const GpuKitVertexBufferLayoutDescriptor* layout = vertex->layouts[i].Get())
                properties.layouts[i] = {true, layout->stride, layout->stepFunction, layout->stepRate};
        }
        for (int i = 0; i < kGpuKitMaxVertexAttributes; ++i)
        {
            const GpuKitVertexAttributeDescriptor* attribute = vertex->attributes[i].Get();
            if (attribute == nullptr)
                continue;
            properties.attributes[i] = {true, attribute->format, attribute->offset, attribute->bufferIndex};
            if (!IsValidVertexFormat(attribute->format))
                return "a vertex attribute has an invalid format";
            // The range test has to come first: it keeps the index within the layouts array when
            // the second test reads it.
            if (attribute->bufferIndex >= uint32_t(kGpuKitMaxVertexBufferLayouts) ||
                !properties.layouts[attribute->bufferIndex].used)
                return "a vertex attribute reads a buffer that has no layout";
        }
        // Covers every used layout, also those no attribute reads. A stride of 0 is allowed only
        // with the constant step function, which does not advance from one vertex or instance to
        // the next.
        for (const GpuKitRenderPipelineProperties::Layout& layout : properties.layouts)
        {
            if (layout.used && layout.stepFunction != kGpuKitStepFunctionConstant && layout.stride == 0)
                return "a layout stepping per vertex or instance has a stride of 0";
        }
    }
    return nullptr;
}

// A null description means success and resets the caller's reference, so an error left from an
// earlier call does not look like a new one. Callers that pass no place for the error are skipped.
void SetGpuKitError(GpuKitRef<GpuKitError>* error, const char* description, const std::string& reason)
{
    if (error != nullptr)
        *error = description != nullptr ? GpuKitMake<GpuKitError>(description, reason) : nullptr;
}
} // namespace

GpuKitDevice::GpuKitDevice(std::string name) : m_Name(std::move(name)) {}

GpuKitRef<GpuKitCommandQueue> GpuKitDevice::NewCommandQueue()
{
    return GpuKitMake<GpuKitCommandQueue>(*this);
}

GpuKitRef<GpuKitBuffer> GpuKitDevice::NewBuffer(size_t length, uint32_t options)
{
    // Goes through the other overload with no source bytes, so both share one length check.
    return NewBuffer(nullptr, length, options);
}

GpuKitRef<GpuKitBuffer> GpuKitDevice::NewBuffer(const void* bytes, size_t length, uint32_t)
{
    // A length of exactly 256 MiB is still accepted. Unlike a refused texture, a refused buffer is
    // not reported.
    if (length == 0 || length > kGpuKitMaxBufferLength)
        return nullptr;
    return GpuKitMake<GpuKitBuffer>(*this, bytes, length);
}

GpuKitRef<GpuKitTexture> GpuKitDevice::NewTexture(const GpuKitTextureDescriptor& descriptor)
{
    if (const char* problem = CheckTexture(descriptor))
        return RefuseTexture(problem);
    return GpuKitMake<GpuKitTexture>(*this, descriptor);
}

GpuKitRef<GpuKitSamplerState> GpuKitDevice::NewSamplerState(const GpuKitSamplerDescriptor& descriptor)
{
    return GpuKitMake<GpuKitSamplerState>(*this, descriptor);
}

GpuKitRef<GpuKitLibrary> GpuKitDevice::NewLibraryWithSource(const char* source, GpuKitRef<GpuKitError>* error)
{
    if (source == nullptr || *source == '\0')
    {
        SetGpuKitError(error, "Compilation failed", "the source is empty");
        return nullptr;
    }
    const GpuKitCompileOutcome& outcome = m_CompileOutcome;
    // The error is settled before the library is decided, because an outcome can have both: with
    // reportsError and makesLibrary set, the caller gets a library and an error, as with compiler
    // warnings. Without reportsError, makesLibrary is not looked at and a library is made.
    SetGpuKitError(error, outcome.reportsError ? outcome.description.c_str() : nullptr, outcome.failureReason);
    if (outcome.reportsError && !outcome.makesLibrary)
        return nullptr;
    return GpuKitMake<GpuKitLibrary>(source);
}

GpuKitRef<GpuKitRenderPipelineState>
GpuKitDevice::NewRenderPipelineState(const GpuKitRenderPipelineDescriptor& descriptor, GpuKitRef<GpuKitError>* error)
{
    // The state is built from this copy, so later changes to the descriptor's own fields, such as
    // its sample count or attachment formats, do not reach the pipeline.
    GpuKitRenderPipelineProperties properties;
    if (const char* problem = TakePipelineProperties(descriptor, properties))
    {
        SetGpuKitError(error, "Render pipeline state creation failed", problem);
        return nullptr;
    }
    SetGpuKitError(error, nullptr, {});
    GpuKitRef<GpuKitRenderPipelineState> state = GpuKitMake<GpuKitRenderPipelineState>(*this, std::move(properties));
    state->SetLabel(descriptor.GetLabel().c_str());
    return state;
}

GpuKitRef<GpuKitDepthStencilState> GpuKitDevice::NewDepthStencilState(const GpuKitDepthStencilDescriptor& descriptor)
{
    return GpuKitMake<GpuKitDepthStencilState>(*this, descriptor);
}

GpuKitRef<GpuKitDevice> GpuKitCreateSystemDefaultDevice()
{
    return GpuKitMake<GpuKitDevice>("Orvex GPU kit (in memory)");
}

// Compares whole names, case included. The result points into the constant class table, so it
// stays valid for the life of the process and is not the caller's to free.
const GpuKitClass* GpuKitBundle::ClassNamed(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const GpuKitClass& objectClass : kClasses)
    {
        if (std::strcmp(objectClass.GetName(), name) == 0)
            return &objectClass;
    }
    return nullptr;
}

const GpuKitBundle& GpuKitLoadFrameworkBundle()
{
    // The bundle has no fields; its loaded state is in the flags below. That is why Load and
    // Unload can be const and why every caller shares one state.
    static const GpuKitBundle bundle;
    return bundle;
}

namespace
{
// By default no framework is offered, so the path look-up answers null and Load answers false
// until GpuKitSetFrameworkOffered is called.
std::atomic<bool> gFrameworkOffered{false};
std::atomic<bool> gFrameworkHasDevice{true};
std::atomic<bool> gFrameworkLoaded{false};

GpuKitRef<GpuKitDevice> CreateSystemDefaultDeviceOfTheFramework()
{
    // The device flag is read at each call, so a function pointer looked up earlier follows later
    // changes to it.
    return gFrameworkHasDevice.load() ? GpuKitCreateSystemDefaultDevice() : nullptr;
}
} // namespace

bool GpuKitBundle::Load() const
{
    // Loads are not counted: after two calls of Load, a single Unload leaves the framework
    // unloaded.
    if (gFrameworkOffered.load())
        gFrameworkLoaded.store(true);
    return gFrameworkLoaded.load();
}

void GpuKitBundle::Unload() const
{
    gFrameworkLoaded.store(false);
}

bool GpuKitBundle::IsLoaded() const
{
    return gFrameworkLoaded.load();
}

const GpuKitBundle* GpuKitBundleWithPath(const char* path)
{
    // The path has to match exactly; the same path with a trailing slash finds nothing.
    const bool framework = path != nullptr && std::strcmp(path, kGpuKitFrameworkPath) == 0;
    return framework && gFrameworkOffered.load() ? &GpuKitLoadFrameworkBundle() : nullptr;
}

void GpuKitSetFrameworkOffered(bool offered, bool hasDevice)
{
    gFrameworkOffered.store(offered);
    gFrameworkHasDevice.store(hasDevice);
    // Withdrawing the offer also unloads, so look-ups answer null at once. Offering it again does
    // not load it: Load has to be called anew.
    if (!offered)
        gFrameworkLoaded.store(false);
}

GpuKitCreateSystemDefaultDeviceFunction GpuKitLookUpCreateSystemDefaultDevice()
{
    // Being offered is not enough: the answer stays null until Load has succeeded, and is null
    // again after Unload.
    return gFrameworkLoaded.load() ? &CreateSystemDefaultDeviceOfTheFramework : nullptr;
}
