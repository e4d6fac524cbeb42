#pragma once

#include "Platform/Host/HostRunLoop.h"
#include "Platform/Media/FrameSequence.h"
#include "Platform/Media/MediaSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// A frame of one colour, B G R A.
inline std::vector<uint8_t> SolidFrame(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {b, g, r, 255});
    return pixels;
}

// A sequence of `times.size()` solid frames of the size, frame i of colour
// (10 * i + 10, 20 * i + 20, 30 * i + 30) in B G R.
inline std::vector<uint8_t> MakeSequenceFile(uint32_t width, uint32_t height, int32_t timescale, int64_t duration,
                                             const std::vector<int64_t>& times, bool hasAudio)
{
    FrameSequence sequence;
    sequence.width = times.empty() ? 0 : width;
    sequence.height = times.empty() ? 0 : height;
    sequence.timescale = timescale;
    sequence.duration = duration;
    sequence.hasAudio = hasAudio;
    std::vector<std::vector<uint8_t>> pixels;
    for (size_t i = 0; i < times.size(); ++i)
    {
        sequence.frames.push_back({times[i], 0});
        pixels.push_back(SolidFrame(width, height, uint8_t(10 * i + 10), uint8_t(20 * i + 20), uint8_t(30 * i + 30)));
    }
    return WriteFrameSequence(sequence, pixels);
}

// Media files of a test in a folder of their own, removed with the object.
class MediaFiles
{
public:
    MediaFiles()
        : m_Folder(std::filesystem::temp_directory_path() /
                   ("orvex-media-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::create_directories(m_Folder);
    }
    ~MediaFiles() { std::filesystem::remove_all(m_Folder); }
    MediaFiles(const MediaFiles&) = delete;
    MediaFiles& operator=(const MediaFiles&) = delete;

    // Writes the bytes to a file of the folder; answers its "file" URL.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = m_Folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return "file://" + path.string();
    }
    std::string MissingURL() const { return "file://" + (m_Folder / "missing.ovfs").string(); }

private:
    std::filesystem::path m_Folder;
};

// Media tests on the main run loop: pending work runs at the end, and served
// URLs are dropped.
class MediaTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Start = m_Now = GetMainRunLoop().Now(); }
    void TearDown() override
    {
        Advance(1.0);
        MediaStopServingURLs();
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return m_Files.Write(name, bytes);
    }
    std::string MissingFileURL() const { return m_Files.MissingURL(); }

    // Display refreshes of 1/60 s for the seconds, timed as the headless
    // backend times them: the start plus the refreshes counted.
    void Advance(double seconds)
    {
        for (long count = std::lround(seconds * 60.0); count > 0; --count)
        {
            m_Now = m_Start + double(++m_Refreshes) / 60.0;
            GetMainRunLoop().Refresh(m_Now);
        }
    }
    // One pass of the run loop without time passing.
    void Pass() { GetMainRunLoop().RunPass(m_Now); }

    MediaFiles m_Files;
    double m_Start = 0.0;
    double m_Now = 0.0;
    long m_Refreshes = 0;
};
