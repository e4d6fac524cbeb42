/*
 * Records graphics commands into display lists on the client. BeginRecording makes the second
 * context and its stream current, EndRecording turns the recorded bytes into a list, returns to
 * the main context and plays the list there, and RestoreDisplayListState brings stage flags and
 * stencil bits into the current context. Recordings do not nest.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>

bool GfxDeviceClient::BeginRecording()
{
    // The client has one recording context besides the main one.
    if (m_RecordingDepth != 0)
    {
        ErrorString("GfxDevice: a display list is already being recorded; a second one cannot be opened");
        return false;
    }
    const ThreadedRecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    ThreadedRecordingContext& context = *m_Contexts[m_RecordingDepth];
    // The active stages carry over into the recording, while shader state and stencil bits start
    // afresh.
    std::copy(std::begin(previous.shaderStageActive), std::end(previous.shaderStageActive), context.shaderStageActive);
    context.hasShaderState = false;
    context.stencilRefBits = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream.get();
    UpdateRecordFlag();
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const Lumacode::PropertySheet* patchSource)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
    {
        ErrorString("GfxDevice: no display list is being recorded");
        return false;
    }
    ThreadedRecordingContext& context = *m_CurrentContext;
    CommandStreamBuffer& stream = *context.stream;
    WriteCommand(stream, kGfxCmd_DisplayListEnd);
    // Copied before Reset below; the list too is built from the stream and context before they are
    // reset.
    const bool invalid = context.invalid;
    ThreadedDisplayList* list = ThreadedDisplayList::Create(stream.GetBuffer(), stream.GetCurrentSize(), context);
    context.Reset();
    --m_RecordingDepth;
    m_CurrentContext = m_Contexts[m_RecordingDepth].get();
    m_CurrentStream = m_CurrentContext->stream.get();
    UpdateRecordFlag();

    // Nothing ran while the list was recorded.
    list->PlayOn(*this, patchSource);
    // PlayOn was already called, even for an invalid list; only handing the list out is refused.
    if (invalid || outList == nullptr)
    {
        list->Release();
        return false;
    }
    *outList = list;
    return true;
}

void GfxDeviceClient::RestoreDisplayListState(const bool* shaderStageActive, int32_t stencilRefBits)
{
    if (shaderStageActive != nullptr)
        std::copy(shaderStageActive, shaderStageActive + kShaderTypeCount, m_CurrentContext->shaderStageActive);
    SetStencilRefBits(stencilRefBits);
}
