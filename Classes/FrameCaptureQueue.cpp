/*
 * Turns each capture request into a numbered path and feeds the engine one path at a time, in the
 * order asked.
 */
#include "Classes/FrameCaptureQueue.h"

#include "Classes/Engine/EngineEntryPoints.h"

#include <cstdio>

void FrameCaptureQueue::Request(const std::string& label)
{
    char number[24];
    // Counted before printing, so the first is 001; past 999 the number just grows wider.
    std::snprintf(number, sizeof(number), "%03zu", ++m_Requested);
    m_Waiting.push_back(m_Folder + "/" + number + "-" + label + ".png");
    HandOver();
}

void FrameCaptureQueue::Update()
{
    HandOver();
}

size_t FrameCaptureQueue::GetUntakenCount() const
{
    return m_Waiting.size() + (EngineIsScreenshotRequested() ? 1 : 0);
}

void FrameCaptureQueue::HandOver()
{
    if (m_Waiting.empty() || EngineIsScreenshotRequested())
        return;
    EngineRequestScreenshot(m_Waiting.front().c_str());
    m_Waiting.pop_front();
}
