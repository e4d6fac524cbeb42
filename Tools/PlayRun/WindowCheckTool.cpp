// orvex-windowcheck FRAME WINDOW X Y WIDTH HEIGHT: checks that the window's
// picture (WINDOW, an X window dump) shows the frame the player captured
// (FRAME, a PNG file): no channel of a pixel differs by 2/255 or more once
// the frame is scaled to the window's size; and that the text in the box at
// X, Y (WIDTH by HEIGHT pixels of the window, from its top left) is drawn as
// glyphs, not as filled quads. Prints both measures and every fault, and
// fails on any.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/PlayRun/FrameCheck.h"
#include "Tools/PlayRun/WindowCheck.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Few of a glyph's pixels are inside its strokes; most of a filled quad's are.
constexpr double kMostGlyphSolidity = 0.4;
constexpr int kLeastDifference = 2;
} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: orvex-windowcheck FRAME WINDOW X Y WIDTH HEIGHT\n");
        return 2;
    }
    SetMainThread();
    InitializeThreadMemory();
    Image frame;
    Image window;
    std::string error;
    if (!ReadPngFile(argv[1], frame))
    {
        std::fprintf(stderr, "orvex-windowcheck: '%s' is not a PNG picture\n", argv[1]);
        return 1;
    }
    if (!ReadXwdFile(argv[2], window, error))
    {
        std::fprintf(stderr, "orvex-windowcheck: '%s': %s\n", argv[2], error.c_str());
        return 1;
    }
    bool passed = true;
    const int difference = LargestWindowDifference(frame, window);
    std::printf("the window's %dx%d pixels differ from the frame's %dx%d by at most %d/255\n", window.GetWidth(),
                window.GetHeight(), frame.GetWidth(), frame.GetHeight(), difference);
    if (difference >= kLeastDifference)
    {
        std::printf("orvex-windowcheck: the window does not show the frame\n");
        passed = false;
    }
    const double solid =
        SolidInkShare(window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    std::printf("%.0f%% of the text's ink is solid\n", solid * 100.0);
    if (solid <= 0.0 || solid >= kMostGlyphSolidity)
    {
        std::printf("orvex-windowcheck: the text shows %s\n", solid <= 0.0 ? "no ink" : "filled boxes, not glyphs");
        passed = false;
    }
    return passed ? 0 : 1;
}
