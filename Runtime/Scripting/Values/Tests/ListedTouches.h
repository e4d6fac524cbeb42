/*
 * An in-memory touch source for tests: the constructor installs it as the current source, and the
 * destructor puts the null source back.
 */
#pragma once

#include "Runtime/Scripting/Values/TouchSource.h"

#include <vector>

// Touches the test sets, installed while it lives.
class ListedTouches final : public TouchSource
{
public:
    ListedTouches() { SetTouchSource(this); }
    ~ListedTouches() override { SetTouchSource(nullptr); }
    ListedTouches(const ListedTouches&) = delete;
    ListedTouches& operator=(const ListedTouches&) = delete;

    int GetTouchCount() override { return static_cast<int>(m_Touches.size()); }
    bool GetTouch(int index, TouchRecord& destination) override
    {
        if (m_CopyFails)
            return false;
        // The index is not checked here; callers must keep it between 0 and GetTouchCount() - 1.
        destination = m_Touches[static_cast<size_t>(index)];
        return true;
    }
    bool IsMousePresent() override { return m_MousePresent; }

    std::vector<TouchRecord> m_Touches;
    bool m_CopyFails = false;
    bool m_MousePresent = false;
};
