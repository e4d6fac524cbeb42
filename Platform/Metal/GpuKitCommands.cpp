/*
 * Records render and blit work as a list of command values, then plays back on commit the ones
 * that change textures or present a drawable. A queue makes command buffers; a command buffer
 * opens one encoder at a time, and the encoder checks each call and appends to the buffer's list
 * until EndEncoding. Commit walks the list at once, then hands the buffer to its queue, which
 * either completes it immediately or holds it until someone waits. Draws leave texels alone: they
 * are kept in the list with a snapshot of the pipeline and bound buffer bytes. A call that breaks
 * a rule is reported and adds nothing to the list. The same list can be turned into text, one line
 * per command.
 */
#include "Platform/Metal/GpuKitCommands.h"

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// Only reports; it neither throws nor returns a status, so callers must leave by themselves after
// it. Being void, it can stand in a return statement of a void method, which keeps a check and its
// exit on one line.
void Refuse(const char* operation, const char* problem)
{
    ErrorString(Format("GPU kit: %s refused: %s", operation, problem).c_str());
}

// The pixel format is written as its number, and the sample count only when above one. A 64 by 32
// texture of format number 7 with four samples gives "7 64x32 x4", with one sample "7 64x32".
std::string DescribeTexture(const GpuKitTexture* texture)
{
    if (texture == nullptr)
        return "none";
    std::string text =
        Format("%u %ux%u", unsigned(texture->GetPixelFormat()), texture->GetWidth(), texture->GetHeight()).c_str();
    if (texture->GetSampleCount() > 1)
        text += Format(" x%u", texture->GetSampleCount()).c_str();
    return text;
}

// clearValues says how many entries of clearValue mean something for this kind of attachment: four
// for a colour, one for depth or stencil. The values are printed only when the load action is
// clear, and the resolve target only when the store action is resolve.
std::string DescribeAttachment(const char* name, const GpuKitAttachmentRecord& record, int clearValues)
{
    std::string text = std::string(name) + "[" + DescribeTexture(record.texture.Get()) +
                       Format(" level %u slice %u load ", record.level, record.slice).c_str();
    switch (record.loadAction)
    {
    case kGpuKitLoadActionDontCare: text += "dontCare"; break;
    case kGpuKitLoadActionLoad: text += "load"; break;
    case kGpuKitLoadActionClear:
        text += "clear(";
        // The first value goes without a leading space, so an opaque black clear of a colour reads
        // "clear(0 0 0 1)" and a depth clear "clear(1)".
        for (int i = 0; i < clearValues; ++i)
            text += Format(i == 0 ? "%g" : " %g", record.clearValue[i]).c_str();
        text += ")";
        break;
    }
    text += " store ";
    switch (record.storeAction)
    {
    case kGpuKitStoreActionDontCare: text += "dontCare"; break;
    case kGpuKitStoreActionStore: text += "store"; break;
    case kGpuKitStoreActionMultisampleResolve:
        text += "resolve(" + DescribeTexture(record.resolveTexture.Get()) +
                Format(" level %u slice %u)", record.resolveLevel, record.resolveSlice).c_str();
        break;
    }
    return text + "]";
}

const char* StageName(GpuKitShaderStage stage)
{
    return stage == kGpuKitStageVertex ? "vertex" : "fragment";
}

// Keeps two cases apart in the text: "none" when no object was set, "unlabelled" when one was set
// but its label is empty.
std::string DescribeLabelled(const char* what, const GpuKitObject* object)
{
    return std::string(what) + " " +
           (object == nullptr            ? "none"
            : object->GetLabel().empty() ? "unlabelled"
                                         : object->GetLabel());
}

const char* PrimitiveName(GpuKitPrimitiveType primitive)
{
    // Indexed by the enum's value, so the names must stay in the enum's order. The bound on the
    // next line names the last entry and has to move with it when a primitive type is added.
    constexpr const char* kNames[] = {"point", "line", "lineStrip", "triangle", "triangleStrip"};
    return primitive <= kGpuKitPrimitiveTriangleStrip ? kNames[primitive] : "unknown";
}

// A record of an attachment the pass uses; false when the descriptor leaves
// it out.
bool RecordAttachment(const GpuKitRenderPassAttachmentDescriptor* attachment, GpuKitAttachmentRecord& record)
{
    // A descriptor without a texture counts as absent, just like a null one. The record is then
    // left as it was, with no texture, and the later steps take that as "not used".
    if (attachment == nullptr || !attachment->texture)
        return false;
    record.texture = attachment->texture;
    record.level = attachment->level;
    record.slice = attachment->slice;
    record.loadAction = attachment->loadAction;
    record.storeAction = attachment->storeAction;
    record.resolveTexture = attachment->resolveTexture;
    record.resolveLevel = attachment->resolveLevel;
    record.resolveSlice = attachment->resolveSlice;
    return true;
}

// What a pass cannot run with; null when it can.
const char* CheckAttachment(const GpuKitAttachmentRecord& record, bool depth, bool stencil)
{
    // The record must hold a texture, so this may run only after RecordAttachment answered true.
    const GpuKitTexture& texture = *record.texture;
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(texture.GetPixelFormat());
    // Both flags must match exactly. A colour place asks for neither depth nor stencil, and a
    // format that carries both flags fits none of the three places.
    if (!layout.renderable || layout.depth != depth || layout.stencil != stencil)
        return "an attachment's pixel format does not fit its place";
    if (record.level >= texture.GetMipmapLevelCount() || record.slice >= texture.GetSliceCount())
        return "an attachment names a level or slice its texture lacks";
    // The resolve fields are looked at only for a resolving store; with other store actions a
    // leftover resolve texture is ignored.
    if (record.storeAction != kGpuKitStoreActionMultisampleResolve)
        return nullptr;
    const GpuKitTexture* resolve = record.resolveTexture.Get();
    if (texture.GetSampleCount() < 2 || resolve == nullptr || resolve->GetSampleCount() != 1 ||
        resolve->GetPixelFormat() != texture.GetPixelFormat() ||
        record.resolveLevel >= resolve->GetMipmapLevelCount() || record.resolveSlice >= resolve->GetSliceCount())
        return "a multisample resolve needs a multisampled texture and a single-sample one of its format";
    // The levels may differ in number as long as their sizes agree. StoreAttachment relies on this
    // and on the equal formats, since it copies one byte count from source to target.
    const GpuKitSize from = texture.GetLevelSize(record.level);
    const GpuKitSize to = resolve->GetLevelSize(record.resolveLevel);
    if (from.width != to.width || from.height != to.height)
        return "a resolve texture differs in size";
    return nullptr;
}

// Fills just the level and slice the pass names; other levels and slices of the texture keep their
// texels. Load actions other than clear change nothing here.
void ClearAttachment(const GpuKitAttachmentRecord& record)
{
    if (record.texture && record.loadAction == kGpuKitLoadActionClear)
        record.texture->Fill(record.level, record.slice, record.clearValue);
}

// Only a resolve moves data; for the other store actions the attachment's texels simply stay where
// they are.
void StoreAttachment(const GpuKitAttachmentRecord& record)
{
    if (!record.texture || record.storeAction != kGpuKitStoreActionMultisampleResolve)
        return;
    const GpuKitSize size = record.texture->GetLevelSize(record.level);
    // The byte count comes from width and height alone, with no factor for samples, so the resolve
    // is a plain copy of one image. It fits the target because CheckAttachment demanded equal size
    // and format.
    const size_t bytes = GetGpuKitImageBytes(record.texture->GetPixelFormat(), size.width, size.height);
    std::memcpy(record.resolveTexture->GetImageData(record.resolveLevel, record.resolveSlice),
                record.texture->GetImageData(record.level, record.slice), bytes);
}

// Goes through a temporary buffer instead of copying directly, so source and destination may be
// the same texture, even with overlapping boxes: the whole box is read before the first texel is
// written.
void CopyTexels(const GpuKitCopyTextureCommand& copy)
{
    const GpuKitPixelFormat format = copy.source->GetPixelFormat();
    // The temporary buffer is packed to the copied box, not to the textures' widths, so both calls
    // below must be given these same strides. Its size is one image times the depth of the box.
    const size_t rowBytes = GetGpuKitRowBytes(format, copy.size.width);
    const size_t imageBytes = GetGpuKitImageBytes(format, copy.size.width, copy.size.height);
    std::vector<uint8_t> texels(imageBytes * copy.size.depth);
    copy.source->GetBytes(texels.data(), rowBytes, imageBytes, {copy.sourceOrigin, copy.size}, copy.sourceLevel,
                          copy.sourceSlice);
    copy.destination->ReplaceRegion({copy.destinationOrigin, copy.size}, copy.destinationLevel, copy.destinationSlice,
                                    texels.data(), rowBytes, imageBytes);
}

// Level and slice are tested first because GetLevelSize is then asked about a level that exists.
bool BoxInside(const GpuKitTexture& texture, uint32_t slice, uint32_t level, GpuKitOrigin origin, GpuKitSize size)
{
    if (level >= texture.GetMipmapLevelCount() || slice >= texture.GetSliceCount())
        return false;
    const GpuKitSize levelSize = texture.GetLevelSize(level);
    // The sums are made in 64 bits, since in 32 bits a large origin could wrap: x 4294967295 plus
    // width 2 would become 1 and seem to fit. A box that ends exactly at the edge is inside, such
    // as x 12 and width 4 on a level 16 wide.
    return uint64_t(origin.x) + size.width <= levelSize.width && uint64_t(origin.y) + size.height <= levelSize.height &&
           uint64_t(origin.z) + size.depth <= levelSize.depth;
}
} // namespace

std::string DescribeGpuKitCommand(const GpuKitCommand& command)
{
    // The lambda's return type is spelled out so that each branch builds a std::string while the
    // temporary that Format returned is still alive. A bare pointer from c_str would dangle once
    // the branch returned.
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, GpuKitRenderPassCommand>)
            {
                std::string text = "renderPass";
                for (int i = 0; i < kGpuKitMaxColorAttachments; ++i)
                {
                    // Unused places are skipped but the number is kept, so a pass with only the
                    // third colour attachment is described as "color2".
                    if (c.color[i].texture)
                        text += " " + DescribeAttachment(Format("color%d", i).c_str(), c.color[i], 4);
                }
                if (c.depth.texture)
                    text += " " + DescribeAttachment("depth", c.depth, 1);
                if (c.stencil.texture)
                    text += " " + DescribeAttachment("stencil", c.stencil, 1);
                return text;
            }
            else if constexpr (std::is_same_v<T, GpuKitBlitPassCommand>)
                return "blitPass";
            else if constexpr (std::is_same_v<T, GpuKitEndEncodingCommand>)
                return "endEncoding";
            else if constexpr (std::is_same_v<T, GpuKitViewportCommand>)
                return Format("viewport %g %g %g %g %g %g", c.viewport.originX, c.viewport.originY, c.viewport.width,
                              c.viewport.height, c.viewport.znear, c.viewport.zfar)
                    .c_str();
            else if constexpr (std::is_same_v<T, GpuKitScissorCommand>)
                return Format("scissor %u %u %u %u", c.rect.x, c.rect.y, c.rect.width, c.rect.height).c_str();
            else if constexpr (std::is_same_v<T, GpuKitTextureBindCommand>)
                return Format("%sTexture %u ", StageName(c.stage), c.index).c_str() + DescribeTexture(c.texture.Get());
            else if constexpr (std::is_same_v<T, GpuKitSamplerBindCommand>)
                return Format("%sSampler %u %s", StageName(c.stage), c.index,
                              c.sampler ? c.sampler->GetLabel().c_str() : "none")
                    .c_str();
            else if constexpr (std::is_same_v<T, GpuKitBufferBindCommand>)
                return Format("%sBuffer %u offset %zu length %zu", StageName(c.stage), c.index, c.offset,
                              c.buffer ? c.buffer->GetLength() : size_t(0))
                    .c_str();
            else if constexpr (std::is_same_v<T, GpuKitRenderPipelineStateCommand>)
                return DescribeLabelled("pipeline", c.state.Get());
            else if constexpr (std::is_same_v<T, GpuKitDepthStencilStateCommand>)
                return DescribeLabelled("depthStencil", c.state.Get());
            else if constexpr (std::is_same_v<T, GpuKitStencilReferenceCommand>)
                return Format("stencilReference %u", c.value).c_str();
            else if constexpr (std::is_same_v<T, GpuKitCullModeCommand>)
                return std::string("cullMode ") + (c.mode == kGpuKitCullNone    ? "none"
                                                   : c.mode == kGpuKitCullFront ? "front"
                                                                                : "back");
            else if constexpr (std::is_same_v<T, GpuKitWindingCommand>)
                return std::string("winding ") +
                       (c.winding == kGpuKitWindingClockwise ? "clockwise" : "counterClockwise");
            else if constexpr (std::is_same_v<T, GpuKitDepthBiasCommand>)
                return Format("depthBias %g %g %g", c.depthBias, c.slopeScale, c.clamp).c_str();
            else if constexpr (std::is_same_v<T, GpuKitFillModeCommand>)
                return std::string("fillMode ") + (c.mode == kGpuKitFillModeFill ? "fill" : "lines");
            else if constexpr (std::is_same_v<T, GpuKitPresentDrawableCommand>)
                return "present " + DescribeTexture(c.drawable->GetTexture());
            else if constexpr (std::is_same_v<T, GpuKitDrawCommand>)
                return Format("draw %s %u %u", PrimitiveName(c.primitive), c.vertexStart, c.vertexCount).c_str();
            else if constexpr (std::is_same_v<T, GpuKitDrawIndexedCommand>)
                return Format("drawIndexed %s %u %s offset %zu", PrimitiveName(c.primitive), c.indexCount,
                              c.indexType == kGpuKitIndexUInt16 ? "uint16" : "uint32", c.indexBufferOffset)
                    .c_str();
            else if constexpr (std::is_same_v<T, GpuKitCopyTextureCommand>)
                return "copy " + DescribeTexture(c.source.Get()) +
                       Format(" slice %u level %u (%u %u %u) size %ux%ux%u -> ", c.sourceSlice, c.sourceLevel,
                              c.sourceOrigin.x, c.sourceOrigin.y, c.sourceOrigin.z, c.size.width, c.size.height,
                              c.size.depth)
                           .c_str() +
                       DescribeTexture(c.destination.Get()) +
                       Format(" slice %u level %u (%u %u %u)", c.destinationSlice, c.destinationLevel,
                              c.destinationOrigin.x, c.destinationOrigin.y, c.destinationOrigin.z)
                           .c_str();
            else
                return "generateMipmaps " + DescribeTexture(c.texture.Get());
        },
        command);
}

// Answers null when nothing was bound to that slot at the time of the draw. The pointer leads into
// this state's own vector, so it lasts no longer than the state or the vector's next change.
const GpuKitDrawnBuffer* GpuKitDrawState::FindBuffer(GpuKitShaderStage stage, uint32_t index) const
{
    for (const GpuKitDrawnBuffer& bound : buffers)
        if (bound.stage == stage && bound.index == index)
            return &bound;
    return nullptr;
}

GpuKitCommandBuffer::GpuKitCommandBuffer(GpuKitCommandQueue& queue) : m_Queue(&queue) {}

GpuKitCommandBuffer::~GpuKitCommandBuffer() = default;

// The gate for opening an encoder and for presenting. It reports the reason itself, so callers
// just return on false. Holding to one open encoder keeps the commands of different passes from
// mixing in the list, which Execute depends on to pair a pass with its end.
bool GpuKitCommandBuffer::CanEncode(const char* operation) const
{
    if (m_Status != kGpuKitStatusNotEnqueued)
        Refuse(operation, "the command buffer is already committed");
    else if (m_EncoderOpen)
        Refuse(operation, "another encoder of the command buffer is still open");
    else
        return true;
    return false;
}

GpuKitRef<GpuKitRenderCommandEncoder>
GpuKitCommandBuffer::RenderCommandEncoder(const GpuKitRenderPassDescriptor& descriptor)
{
    const char* operation = "making a render command encoder";
    if (!CanEncode(operation))
        return nullptr;
    // The pass is built in a local and recorded only after every check has succeeded, so a refused
    // descriptor leaves the command buffer unchanged and still able to open another encoder.
    GpuKitRenderPassCommand pass;
    const GpuKitTexture* first = nullptr;
    uint32_t firstLevel = 0;
    const char* problem = nullptr;
    // Records and checks one attachment. The first one used sets the size that the later ones must
    // match, measured at the level each names: a 128x128 level 1 goes with a 128x128 level 0 of
    // another texture, but not with a 256x256 one. Once a problem is found the remaining calls do
    // nothing, so the first problem is the one reported.
    const auto take = [&](const GpuKitRenderPassAttachmentDescriptor* attachment, GpuKitAttachmentRecord& record,
                          bool depth, bool stencil) {
        if (problem != nullptr || !RecordAttachment(attachment, record))
            return;
        problem = CheckAttachment(record, depth, stencil);
        if (problem != nullptr)
            return;
        if (first == nullptr)
        {
            first = record.texture.Get();
            firstLevel = record.level;
            return;
        }
        const GpuKitSize a = first->GetLevelSize(firstLevel);
        const GpuKitSize b = record.texture->GetLevelSize(record.level);
        if (a.width != b.width || a.height != b.height)
            problem = "the attachments differ in size";
    };
    for (int i = 0; i < kGpuKitMaxColorAttachments; ++i)
    {
        const GpuKitRenderPassColorAttachmentDescriptor* color = descriptor.colorAttachments[i].Get();
        take(color, pass.color[i], false, false);
        // Clear values are filled in here and not in the lambda because they belong to the
        // descriptor of each kind of attachment, while the lambda sees only the common part. They
        // may be set for a place without a texture; that has no effect, as clearing and describing
        // test the texture first.
        if (color != nullptr)
        {
            const GpuKitClearColor& clear = color->clearColor;
            pass.color[i].clearValue[0] = clear.red;
            pass.color[i].clearValue[1] = clear.green;
            pass.color[i].clearValue[2] = clear.blue;
            pass.color[i].clearValue[3] = clear.alpha;
        }
    }
    take(descriptor.depthAttachment.Get(), pass.depth, true, false);
    if (descriptor.depthAttachment)
        pass.depth.clearValue[0] = descriptor.depthAttachment->clearDepth;
    take(descriptor.stencilAttachment.Get(), pass.stencil, false, true);
    if (descriptor.stencilAttachment)
        pass.stencil.clearValue[0] = descriptor.stencilAttachment->clearStencil;
    // Reached with no problem and no first attachment only when every place was empty, and then
    // there is no size to render at either.
    if (problem == nullptr && first == nullptr)
        problem = "a render pass needs at least one attachment";
    if (problem != nullptr)
    {
        Refuse(operation, problem);
        return nullptr;
    }
    Record(std::move(pass));
    m_EncoderOpen = true;
    return GpuKitMake<GpuKitRenderCommandEncoder>(*this);
}

// The pass command has no content of its own; it marks in the list where the blit commands begin.
GpuKitRef<GpuKitBlitCommandEncoder> GpuKitCommandBuffer::BlitCommandEncoder()
{
    if (!CanEncode("making a blit command encoder"))
        return nullptr;
    Record(GpuKitBlitPassCommand{});
    m_EncoderOpen = true;
    return GpuKitMake<GpuKitBlitCommandEncoder>(*this);
}

// Allowed only between encoders. The drawable is shown when Execute reaches the command on commit,
// so it comes after the passes encoded before it. The command holds a reference to the drawable
// until then.
void GpuKitCommandBuffer::PresentDrawable(GpuKitDrawable& drawable)
{
    if (CanEncode("presenting a drawable"))
        Record(GpuKitPresentDrawableCommand{GpuKitRef<GpuKitDrawable>(&drawable)});
}

// Handlers must be added before Commit, because Commit may complete the buffer, and so run its
// handlers, before it returns.
void GpuKitCommandBuffer::AddCompletedHandler(CompletedHandler handler)
{
    if (m_Status == kGpuKitStatusNotEnqueued)
        m_Handlers.push_back(std::move(handler));
    else
        Refuse("adding a completion handler", "the command buffer is already committed");
}

void GpuKitCommandBuffer::Commit()
{
    const char* operation = "committing a command buffer";
    if (m_Status != kGpuKitStatusNotEnqueued)
        return Refuse(operation, "it is already committed");
    if (m_EncoderOpen)
        return Refuse(operation, "an encoder is still open");
    // The status changes before anything is executed, so code reached from Execute or from a
    // handler can no longer encode into this buffer or commit it a second time.
    m_Status = kGpuKitStatusCommitted;
    // Texture contents are up to date as soon as this returns, even if the queue then holds the
    // completion back. Holding delays the completed status and the handlers, not the work.
    Execute();
    m_Queue->Committed(*this);
}

// Waiting here does not block: it makes the queue complete what it holds, up to this buffer. A
// buffer that has already completed passes both tests and returns at once.
void GpuKitCommandBuffer::WaitUntilCompleted()
{
    if (m_Status == kGpuKitStatusNotEnqueued)
        return Refuse("waiting for a command buffer", "it was never committed");
    if (m_Status == kGpuKitStatusCommitted)
        m_Queue->CompleteThrough(*this);
}

std::vector<std::string> GpuKitCommandBuffer::DescribeCommands() const
{
    std::vector<std::string> lines;
    for (const GpuKitCommand& command : m_Commands)
        lines.push_back(DescribeGpuKitCommand(command));
    return lines;
}

// Walks the list in recorded order. Attachments are cleared when a render pass begins and colour
// attachments resolved when it ends; copies, mipmaps and presents happen where they stand. State,
// binding and draw commands match no branch and are passed over.
void GpuKitCommandBuffer::Execute()
{
    // Points to the render pass now open, inside m_Commands, so the list must not change during
    // the walk. Render and blit passes end with the same command; a null here tells that the end
    // belongs to a blit pass, which has nothing to store.
    const GpuKitRenderPassCommand* pass = nullptr;
    for (const GpuKitCommand& command : m_Commands)
    {
        if (const auto* begin = std::get_if<GpuKitRenderPassCommand>(&command))
        {
            pass = begin;
            for (const GpuKitAttachmentRecord& color : begin->color)
                ClearAttachment(color);
            ClearAttachment(begin->depth);
            ClearAttachment(begin->stencil);
        }
        else if (std::holds_alternative<GpuKitEndEncodingCommand>(command) && pass != nullptr)
        {
            for (const GpuKitAttachmentRecord& color : pass->color)
                StoreAttachment(color);
            pass = nullptr;
        }
        else if (const auto* copy = std::get_if<GpuKitCopyTextureCommand>(&command))
            CopyTexels(*copy);
        else if (const auto* mipmaps = std::get_if<GpuKitGenerateMipmapsCommand>(&command))
            mipmaps->texture->GenerateMipmaps();
        else if (const auto* present = std::get_if<GpuKitPresentDrawableCommand>(&command))
            present->drawable->Present();
    }
}

void GpuKitCommandBuffer::Complete()
{
    // Set before the handlers run, so a handler that asks for the status sees completed, and one
    // that waits on this buffer returns at once.
    m_Status = kGpuKitStatusCompleted;
    // The handlers are moved to a local, so the buffer no longer holds them or what they captured,
    // and they are destroyed when this method returns.
    std::vector<CompletedHandler> handlers = std::move(m_Handlers);
    m_Handlers.clear();
    for (CompletedHandler& handler : handlers)
        handler(*this);
}

GpuKitCommandQueue::GpuKitCommandQueue(GpuKitDevice& device) : m_Device(&device) {}

GpuKitCommandQueue::~GpuKitCommandQueue() = default;

GpuKitRef<GpuKitCommandBuffer> GpuKitCommandQueue::CommandBuffer()
{
    return GpuKitMake<GpuKitCommandBuffer>(*this);
}

// Called from Commit after execution. Without holding, the handlers run right here, inside the
// caller's Commit. With holding, the queue stores the buffer at the end of its list, which keeps
// the order of commits.
void GpuKitCommandQueue::Committed(GpuKitCommandBuffer& buffer)
{
    if (m_HoldsCompletions)
        m_Held.emplace_back(&buffer);
    else
        buffer.Complete();
}

// Completes from the oldest on, so a buffer never completes before one committed earlier that is
// still held. With A, B and C held, waiting for B completes A and then B and leaves C.
void GpuKitCommandQueue::CompleteThrough(GpuKitCommandBuffer& buffer)
{
    while (!m_Held.empty() && buffer.GetStatus() != kGpuKitStatusCompleted)
    {
        // The buffer leaves the list before it completes, so a handler that comes back to the
        // queue does not meet it again. The local reference keeps it alive while its handlers run.
        GpuKitRef<GpuKitCommandBuffer> next = std::move(m_Held.front());
        m_Held.pop_front();
        next->Complete();
    }
}

// The list is tested anew on each turn, so a buffer that a handler commits and the queue holds is
// completed in this same call.
void GpuKitCommandQueue::CompleteHeldCommandBuffers()
{
    while (!m_Held.empty())
    {
        GpuKitRef<GpuKitCommandBuffer> next = std::move(m_Held.front());
        m_Held.pop_front();
        next->Complete();
    }
}

GpuKitRenderCommandEncoder::GpuKitRenderCommandEncoder(GpuKitCommandBuffer& commandBuffer)
    : m_CommandBuffer(&commandBuffer)
{
}

GpuKitRenderCommandEncoder::~GpuKitRenderCommandEncoder() = default;

// Each public call of the encoder starts here. After EndEncoding the encoder may still be
// referenced, but its calls are reported and dropped, so nothing lands in the list behind the end
// of its pass.
bool GpuKitRenderCommandEncoder::IsOpen(const char* operation) const
{
    if (m_Ended)
        Refuse(operation, "the render command encoder has ended");
    return !m_Ended;
}

void GpuKitRenderCommandEncoder::SetRenderPipelineState(GpuKitRenderPipelineState* state)
{
    if (!IsOpen("setting the pipeline state"))
        return;
    // Kept in the encoder as well as recorded, because TakeDrawState copies the current pipeline
    // into each draw. Setting null is accepted and leaves later draws without a pipeline.
    m_Pipeline = GpuKitRef<GpuKitRenderPipelineState>(state);
    m_CommandBuffer->Record(GpuKitRenderPipelineStateCommand{m_Pipeline});
}

// Unlike the pipeline, this state and the ones set by the next six methods are only recorded. To
// learn what applied to a draw, read back through the list to the last such command in the pass.
void GpuKitRenderCommandEncoder::SetDepthStencilState(GpuKitDepthStencilState* state)
{
    if (IsOpen("setting the depth-stencil state"))
        m_CommandBuffer->Record(GpuKitDepthStencilStateCommand{GpuKitRef<GpuKitDepthStencilState>(state)});
}

void GpuKitRenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    if (IsOpen("setting the stencil reference"))
        m_CommandBuffer->Record(GpuKitStencilReferenceCommand{value});
}

void GpuKitRenderCommandEncoder::SetCullMode(GpuKitCullMode mode)
{
    if (IsOpen("setting the cull mode"))
        m_CommandBuffer->Record(GpuKitCullModeCommand{mode});
}

void GpuKitRenderCommandEncoder::SetFrontFacingWinding(GpuKitWinding winding)
{
    if (IsOpen("setting the winding"))
        m_CommandBuffer->Record(GpuKitWindingCommand{winding});
}

void GpuKitRenderCommandEncoder::SetDepthBias(float depthBias, float slopeScale, float clamp)
{
    if (IsOpen("setting the depth bias"))
        m_CommandBuffer->Record(GpuKitDepthBiasCommand{depthBias, slopeScale, clamp});
}

void GpuKitRenderCommandEncoder::SetTriangleFillMode(GpuKitTriangleFillMode mode)
{
    if (IsOpen("setting the fill mode"))
        m_CommandBuffer->Record(GpuKitFillModeCommand{mode});
}

void GpuKitRenderCommandEncoder::SetViewport(const GpuKitViewport& viewport)
{
    if (IsOpen("setting the viewport"))
        m_CommandBuffer->Record(GpuKitViewportCommand{viewport});
}

void GpuKitRenderCommandEncoder::SetScissorRect(const GpuKitScissorRect& rect)
{
    if (IsOpen("setting the scissor rectangle"))
        m_CommandBuffer->Record(GpuKitScissorCommand{rect});
}

// A null texture is accepted and recorded as an empty binding, described as "none". Slots count
// from zero, so an index equal to the maximum is already refused. Texture and sampler bindings do
// not enter the draw snapshot.
void GpuKitRenderCommandEncoder::BindTexture(GpuKitShaderStage stage, GpuKitTexture* texture, uint32_t index)
{
    const char* operation = "binding a texture";
    if (!IsOpen(operation))
        return;
    if (index >= kGpuKitMaxTextureBindings)
        return Refuse(operation, "no such texture slot");
    m_CommandBuffer->Record(GpuKitTextureBindCommand{stage, GpuKitRef<GpuKitTexture>(texture), index});
}

void GpuKitRenderCommandEncoder::BindSampler(GpuKitShaderStage stage, GpuKitSamplerState* sampler, uint32_t index)
{
    const char* operation = "binding a sampler state";
    if (!IsOpen(operation))
        return;
    if (index >= kGpuKitMaxSamplerBindings)
        return Refuse(operation, "no such sampler slot");
    m_CommandBuffer->Record(GpuKitSamplerBindCommand{stage, GpuKitRef<GpuKitSamplerState>(sampler), index});
}

void GpuKitRenderCommandEncoder::BindBuffer(GpuKitShaderStage stage, GpuKitBuffer* buffer, size_t offset,
                                            uint32_t index)
{
    const char* operation = "binding a buffer";
    if (!IsOpen(operation))
        return;
    if (index >= kGpuKitMaxBufferBindings)
        return Refuse(operation, "no such buffer slot");
    // An offset equal to the length is accepted and gives a draw zero bytes of the buffer.
    // Anything larger is refused, and the subtraction in TakeDrawState needs that to stay above
    // zero.
    if (buffer != nullptr && offset > buffer->GetLength())
        return Refuse(operation, "the offset lies beyond the buffer");
    // Kept for the draws to come until the slot is bound again. A null buffer empties the slot,
    // and later snapshots then leave it out. The stage's enum value serves as the row index.
    m_Buffers[stage][index] = {GpuKitRef<GpuKitBuffer>(buffer), offset};
    m_CommandBuffer->Record(GpuKitBufferBindCommand{stage, GpuKitRef<GpuKitBuffer>(buffer), offset, index});
}

// Copies what is bound now, including the bytes, so that a draw keeps the contents it was issued
// with even if the buffer is rewritten for the next draw. Entries come vertex stage first, each
// stage by rising slot.
GpuKitDrawState GpuKitRenderCommandEncoder::TakeDrawState() const
{
    GpuKitDrawState state;
    state.pipeline = m_Pipeline;
    // Bound slots are counted first so that the vector is allocated once.
    size_t bound = 0;
    for (const auto& stage : m_Buffers)
        for (const BufferBinding& binding : stage)
            bound += binding.buffer ? 1 : 0;
    state.buffers.reserve(bound);
    for (const GpuKitShaderStage stage : {kGpuKitStageVertex, kGpuKitStageFragment})
    {
        for (uint32_t index = 0; index < kGpuKitMaxBufferBindings; ++index)
        {
            const BufferBinding& binding = m_Buffers[stage][index];
            if (!binding.buffer)
                continue;
            // Takes the bytes from the offset to the buffer's end, but no more than the fixed
            // limit, to bound the memory each draw costs. A 256-byte buffer bound at offset 192
            // gives at most 64 bytes.
            const size_t length = std::min(binding.buffer->GetLength() - binding.offset, kGpuKitDrawnBufferBytes);
            const uint8_t* bytes = static_cast<const uint8_t*>(binding.buffer->GetContents()) + binding.offset;
            state.buffers.push_back({stage, index, binding.buffer, binding.offset, {bytes, bytes + length}});
        }
    }
    return state;
}

void GpuKitRenderCommandEncoder::DrawPrimitives(GpuKitPrimitiveType primitive, uint32_t vertexStart,
                                                uint32_t vertexCount)
{
    if (IsOpen("drawing"))
        m_CommandBuffer->Record(GpuKitDrawCommand{primitive, vertexStart, vertexCount, TakeDrawState()});
}

void GpuKitRenderCommandEncoder::DrawIndexedPrimitives(GpuKitPrimitiveType primitive, uint32_t indexCount,
                                                       GpuKitIndexType indexType, GpuKitBuffer* indexBuffer,
                                                       size_t indexBufferOffset)
{
    const char* operation = "drawing indexed primitives";
    if (!IsOpen(operation))
        return;
    const size_t indexBytes = indexType == kGpuKitIndexUInt16 ? 2 : 4;
    // The offset is tested before it is subtracted, as the unsigned difference would otherwise
    // wrap, and the product is made in 64 bits so a huge count cannot overflow. Six 16-bit indices
    // at offset 4 need 12 bytes: a buffer of 16 bytes is enough, one of 15 is refused.
    if (indexBuffer == nullptr || indexBufferOffset > indexBuffer->GetLength() ||
        uint64_t(indexCount) * indexBytes > indexBuffer->GetLength() - indexBufferOffset)
        return Refuse(operation, "the indices lie outside the index buffer");
    m_CommandBuffer->Record(GpuKitDrawIndexedCommand{
        primitive, indexCount, indexType, GpuKitRef<GpuKitBuffer>(indexBuffer), indexBufferOffset, TakeDrawState()});
}

// The end command makes Execute resolve the pass's colour attachments, and EncoderEnded then tells
// the command buffer that this encoder is done. Commit refuses while an encoder is open, so this
// call must come first.
void GpuKitRenderCommandEncoder::EndEncoding()
{
    if (!IsOpen("ending a render pass"))
        return;
    m_Ended = true;
    m_CommandBuffer->Record(GpuKitEndEncodingCommand{});
    m_CommandBuffer->EncoderEnded();
}

GpuKitBlitCommandEncoder::GpuKitBlitCommandEncoder(GpuKitCommandBuffer& commandBuffer) : m_CommandBuffer(&commandBuffer)
{
}

GpuKitBlitCommandEncoder::~GpuKitBlitCommandEncoder() = default;

bool GpuKitBlitCommandEncoder::IsOpen(const char* operation) const
{
    if (m_Ended)
        Refuse(operation, "the blit command encoder has ended");
    return !m_Ended;
}

// Checks everything now and copies later: the texels are read when the command buffer is
// committed, so changes made to the source in between are part of the copy. The one size serves
// both textures, so the box is never scaled.
void GpuKitBlitCommandEncoder::CopyFromTexture(GpuKitTexture& source, uint32_t sourceSlice, uint32_t sourceLevel,
                                               GpuKitOrigin sourceOrigin, GpuKitSize sourceSize,
                                               GpuKitTexture& destination, uint32_t destinationSlice,
                                               uint32_t destinationLevel, GpuKitOrigin destinationOrigin)
{
    const char* operation = "copying between textures";
    if (!IsOpen(operation))
        return;
    if (source.GetPixelFormat() != destination.GetPixelFormat())
        return Refuse(operation, "the textures differ in pixel format");
    if (source.GetSampleCount() != 1 || destination.GetSampleCount() != 1)
        return Refuse(operation, "multisampled textures are not copied");
    if (sourceSize.width == 0 || sourceSize.height == 0 || sourceSize.depth == 0)
        return Refuse(operation, "the box is empty");
    // CopyTexels makes no checks of its own and relies on this one for both ends of the copy.
    if (!BoxInside(source, sourceSlice, sourceLevel, sourceOrigin, sourceSize) ||
        !BoxInside(destination, destinationSlice, destinationLevel, destinationOrigin, sourceSize))
        return Refuse(operation, "the box lies outside a texture");
    m_CommandBuffer->Record(GpuKitCopyTextureCommand{GpuKitRef<GpuKitTexture>(&source), sourceSlice, sourceLevel,
                                                     sourceOrigin, sourceSize, GpuKitRef<GpuKitTexture>(&destination),
                                                     destinationSlice, destinationLevel, destinationOrigin});
}

void GpuKitBlitCommandEncoder::GenerateMipmaps(GpuKitTexture& texture)
{
    const char* operation = "generating mipmaps";
    if (!IsOpen(operation))
        return;
    // Only renderable colour formats with a single sample get through. The levels themselves are
    // made on commit, after the copies encoded before this call, so a copy into the texture
    // followed by this call filters the copied texels.
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(texture.GetPixelFormat());
    if (!layout.renderable || layout.depth || layout.stencil || texture.GetSampleCount() != 1)
        return Refuse(operation, "the texture's format cannot be filtered into levels");
    m_CommandBuffer->Record(GpuKitGenerateMipmapsCommand{GpuKitRef<GpuKitTexture>(&texture)});
}

// Records the same end command as a render pass; Execute finds no open render pass at that point
// and stores nothing.
void GpuKitBlitCommandEncoder::EndEncoding()
{
    if (!IsOpen("ending a blit pass"))
        return;
    m_Ended = true;
    m_CommandBuffer->Record(GpuKitEndEncodingCommand{});
    m_CommandBuffer->EncoderEnded();
}
