// orvex-framecheck SHARE CLEAR[,CLEAR]... FRAME...: checks that each PNG frame
// shows a screen (at least the share, 0 to 1, of its pixels has none of the
// clear colours, RRGGBB) and that no two frames are alike; prints each
// frame's share and every fault, and fails on any.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/PlayRun/FrameCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: orvex-framecheck SHARE CLEAR[,CLEAR]... FRAME...\n");
        return 2;
    }
    SetMainThread();
    InitializeThreadMemory();
    const double least = std::atof(argv[1]);
    std::vector<FrameColour> clearColours;
    std::istringstream colours(argv[2]);
    for (std::string text; std::getline(colours, text, ',');)
    {
        FrameColour colour;
        if (!ParseFrameColour(text, colour))
        {
            std::fprintf(stderr, "orvex-framecheck: '%s' is no RRGGBB colour\n", text.c_str());
            return 2;
        }
        clearColours.push_back(colour);
    }
    bool passed = true;
    std::vector<std::unique_ptr<Image>> frames;
    for (int i = 3; i < argc; ++i)
    {
        frames.push_back(std::make_unique<Image>());
        if (!ReadPngFile(argv[i], *frames.back()))
        {
            std::fprintf(stderr, "orvex-framecheck: '%s' is not a PNG picture\n", argv[i]);
            return 1;
        }
        const double share = ShownShare(*frames.back(), clearColours);
        std::printf("%s shows %.1f%%\n", argv[i], share * 100.0);
        if (share < least)
        {
            std::printf("orvex-framecheck: %s shows less than %.1f%%\n", argv[i], least * 100.0);
            passed = false;
        }
        for (size_t j = 0; j + 1 < frames.size(); ++j)
        {
            if (!FramesDiffer(*frames[j], *frames.back()))
            {
                std::printf("orvex-framecheck: %s is alike %s\n", argv[i], argv[3 + j]);
                passed = false;
            }
        }
    }
    return passed ? 0 : 1;
}
