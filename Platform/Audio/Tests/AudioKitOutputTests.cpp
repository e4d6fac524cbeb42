// The outputs on a machine without a sound card: the WAV writer, and SDL's
// disk and dummy drivers, read back with sox.
#include "Platform/Audio/Tests/AudioKitTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace AudioKitTest;

namespace
{
// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv need not
        // stay good once the environment changes.
        if (const char* old = std::getenv(name))
            m_Old = old;
        // Kept apart from the text, so that a variable that was set to nothing is not mistaken for
        // one that was not set.
        m_HadOld = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    // Restores at the end of the scope, so a later system in the same process starts with its
    // usual environment.
    ~ScopedEnvironment()
    {
        if (m_HadOld)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    // Just the pointer is kept, so the name has to outlive the object. The tests pass literals.
    const char* m_Name;
    std::string m_Old;
    bool m_HadOld = false;
};

class AudioKitOutputs : public KitTest
{
protected:
    // Replaces the base class's start, because every test picks its output itself, and the SDL
    // variables have to be set before StartSystem.
    void SetUp() override {}

    // One second of a 440 Hz sine at volume 0.5, left half as loud.
    AudioKitChannel* PlayTestTone()
    {
        AudioKitChannel* channel = Play(RawSound(m_Sine, 1), true);
        channel->SetVolume(0.5f);
        // Takes half off the left side, so the peaks are 0.25 left and 0.5 right.
        channel->SetPan(0.5f);
        channel->SetPaused(false);
        return channel;
    }

    std::vector<float> m_Sine = Sine(kRate);
};

// The "RMS amplitude" line of sox's statistics of one channel.
double SoxRms(const std::string& input, int channel)
{
    // Sox prints its statistics on the error stream, hence the redirection. The remix effect picks
    // one channel, counted from 1.
    const std::string text = RunCommand("sox " + input + " -n remix " + std::to_string(channel) + " stat 2>&1");
    const size_t at = text.find("RMS     amplitude:");
    // 18 is the length of the searched label, so the number is read right behind it. Without the
    // label the answer is -1, which no level can be.
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 18);
}

TEST_F(AudioKitOutputs, SoxReadsTheWrittenWavsRateChannelsAndLength)
{
    const std::string path = TempPath("written.wav");
    ASSERT_EQ(StartSystem(kAudioKitOutputWavWriter, path), kAudioKitOK);
    PlayTestTone();
    // No buffer is passed: the mixed frames go to the file, and half a second gives the 24000
    // checked below.
    ASSERT_EQ(system->MixOutput(nullptr, kRate / 2), kAudioKitOK);
    // The file is closed before soxi and sox read it.
    ASSERT_EQ(system->Close(), kAudioKitOK);
    EXPECT_EQ(RunCommand("soxi -r '" + path + "'"), "48000\n");
    EXPECT_EQ(RunCommand("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(RunCommand("soxi -s '" + path + "'"), "24000\n");
    // A sine's RMS is its peak divided by the square root of 2, about 0.354 for the right side and
    // 0.177 for the left.
    EXPECT_NEAR(SoxRms("'" + path + "'", 2), 0.5 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(SoxRms("'" + path + "'", 1), 0.25 / std::sqrt(2.0), 0.002);
    std::remove(path.c_str());
}

TEST_F(AudioKitOutputs, TheWavWriterNeedsAFileAndADeviceOutputIsNotPulled)
{
    EXPECT_EQ(StartSystem(kAudioKitOutputWavWriter, ""), kAudioKitErrOutputInit);
    system->Release();
    system = nullptr;
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(StartSystem(kAudioKitOutputSDL), kAudioKitOK);
    // A device asks for its samples itself, so a pull from outside is refused.
    EXPECT_EQ(system->MixOutput(nullptr, kBlock), kAudioKitErrBadCommand);
}

TEST_F(AudioKitOutputs, TheDiskDriverGetsTheSameSineThatIsPulled)
{
    // The reference: the same tone pulled from the null output.
    ASSERT_EQ(StartSystem(kAudioKitOutputNoSound), kAudioKitOK);
    PlayTestTone();
    std::vector<float> pulled = Pull(kRate);
    double sums[2] = {0, 0};
    // Even indices are left samples and odd ones right, so each sum covers kRate frames.
    for (size_t i = 0; i < pulled.size(); ++i)
        sums[i % 2] += static_cast<double>(pulled[i]) * pulled[i];
    const double pulledRms[2] = {std::sqrt(sums[0] / kRate), std::sqrt(sums[1] / kRate)};
    system->Release();
    system = nullptr;

    const std::string path = TempPath("disk.raw");
    {
        // Both variables live in this scope, which also releases the system before they are put
        // back.
        ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
        ScopedEnvironment file("SDL_DISKAUDIOFILE", path);
        ASSERT_EQ(StartSystem(kAudioKitOutputSDL), kAudioKitOK);
        AudioKitChannel* channel = PlayTestTone();
        bool playing = true;
        // The tone plays in real time on the device, so the wait has a limit and a stuck output
        // fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (playing && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            system->Update();
            // Once Update has delivered the end, the handle answers an error, which counts as
            // played out too.
            if (channel->IsPlaying(&playing) != kAudioKitOK)
                playing = false;
        }
        EXPECT_FALSE(playing) << "the tone played out";
        ASSERT_EQ(system->Release(), kAudioKitOK);
        system = nullptr;
    }
    // The device stream: floats at the mixer's rate, two channels. The
    // silence before and after the tone is trimmed.
    const std::string input = "-t f32 -r 48000 -c 2 '" + path + "'";
    const std::string trimmed = "-t f32 -r 48000 -c 2 '" + path + ".tone'";
    // This use of the silence effect trims the front only, so the sound is reversed, trimmed again
    // and reversed back to lose the silence at its end.
    RunCommand("sox " + input + " " + trimmed + " silence 1 1 0.0001 reverse silence 1 1 0.0001 reverse 2>&1");
    EXPECT_NEAR(SoxRms(trimmed, 1), pulledRms[0], pulledRms[0] * 0.01);
    EXPECT_NEAR(SoxRms(trimmed, 2), pulledRms[1], pulledRms[1] * 0.01);
    const std::string statistics = RunCommand("sox " + trimmed + " -n stat 2>&1");
    const size_t length = statistics.find("Length (seconds):");
    ASSERT_NE(length, std::string::npos) << statistics;
    // 17 is the length of the searched label. The tone has kRate frames, so one second must
    // remain.
    EXPECT_NEAR(std::atof(statistics.c_str() + length + 17), 1.0, 0.01);
    std::remove(path.c_str());
    std::remove((path + ".tone").c_str());
}

TEST_F(AudioKitOutputs, TheDummyDriverPlaysAndClosesWithoutAnError)
{
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(StartSystem(kAudioKitOutputSDL), kAudioKitOK);
    int drivers = 0;
    EXPECT_EQ(system->GetNumDrivers(&drivers), kAudioKitOK);
    EXPECT_EQ(drivers, 1);
    PlayTestTone();
    // Gives the driver some time to run while the tone is still playing.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(system->Update(), kAudioKitOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Close stops the output but keeps the system object, unlike Release.
    EXPECT_EQ(system->Close(), kAudioKitOK);
    // Closed, the system can start again.
    EXPECT_EQ(system->Init(8, 0, nullptr), kAudioKitOK);
}
} // namespace
