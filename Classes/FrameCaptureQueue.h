#pragma once

#include <cstddef>
#include <deque>
#include <string>

// The frames a headless session asks for, each written by the engine's
// screenshot writer as "<folder>/<number>-<label>.png", numbered from 001 in
// the order asked, so that the names sort as the run went. The engine keeps
// one request at a time: a capture asked for while another still waits for
// its frame takes a later frame, one capture a presented frame.
class FrameCaptureQueue
{
public:
    explicit FrameCaptureQueue(std::string folder) : m_Folder(std::move(folder)) {}

    // From the session's capture line: the next presented frame that no
    // earlier capture takes.
    void Request(const std::string& label);
    // After each display refresh: hands the next waiting capture to the
    // engine once the previous one was taken.
    void Update();
    // Captures asked for whose frame was not taken yet.
    size_t GetUntakenCount() const;

private:
    void HandOver();

    std::string m_Folder;
    // Paths of the captures not yet handed to the engine.
    std::deque<std::string> m_Waiting;
    size_t m_Requested = 0;
};
