// orvex-windowcheck compares the player's window, as the X server dumped it
// (WINDOW, written by xwd), with a frame the player captured (FRAME, a PNG
// file), and tells glyphs from filled quads in the window's text. Boxes are
// X Y WIDTH HEIGHT in the window's pixels, from its top left.
//
//   orvex-windowcheck FRAME WINDOW X Y WIDTH HEIGHT
//       the whole window shows the frame (no channel of a pixel differs by
//       2/255 or more once the frame is scaled to the window's size), and
//       the text in the box is drawn as glyphs;
//   orvex-windowcheck -shows FRAME WINDOW X Y WIDTH HEIGHT
//       the box shows the frame's: at least 98% of its pixels within 8/255;
//   orvex-windowcheck -glyphs WINDOW X Y WIDTH HEIGHT [X Y WIDTH HEIGHT]...
//       the text in each box is drawn as glyphs;
//   orvex-windowcheck -png WINDOW PNG
//       writes the window's picture as a PNG file.
//
// Prints each measure and every fault, and fails on any.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/PlayRun/FrameCheck.h"
#include "Tools/PlayRun/WindowCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Few of a glyph's pixels are inside its strokes; most of a filled quad's are.
constexpr double kMostGlyphSolidity = 0.4;
constexpr int kLeastDifference = 2;
// A box of the window shows the frame's when nearly all of its pixels do,
// within a small difference.
constexpr double kLeastShowingShare = 0.98;
constexpr int kShowingTolerance = 8;

struct Box
{
    int x, y, width, height;
};

Box BoxFrom(char** arguments)
{
    return {std::atoi(arguments[0]), std::atoi(arguments[1]), std::atoi(arguments[2]), std::atoi(arguments[3])};
}

bool ReadFrame(const char* path, Image& frame)
{
    if (ReadPngFile(path, frame))
        return true;
    std::fprintf(stderr, "orvex-windowcheck: '%s' is not a PNG picture\n", path);
    return false;
}

bool ReadWindow(const char* path, Image& window)
{
    std::string error;
    if (ReadXwdFile(path, window, error))
        return true;
    std::fprintf(stderr, "orvex-windowcheck: '%s': %s\n", path, error.c_str());
    return false;
}

bool DrawsGlyphs(const Image& window, const Box& box)
{
    const double solid = SolidInkShare(window, box.x, box.y, box.width, box.height);
    std::printf("%.0f%% of the ink of the text at %d,%d (%dx%d) is solid\n", solid * 100.0, box.x, box.y, box.width,
                box.height);
    if (solid > 0.0 && solid < kMostGlyphSolidity)
        return true;
    std::printf("orvex-windowcheck: the text at %d,%d shows %s\n", box.x, box.y,
                solid <= 0.0 ? "no ink" : "filled boxes, not glyphs");
    return false;
}

int CheckWholeWindow(char** arguments)
{
    Image frame;
    Image window;
    if (!ReadFrame(arguments[0], frame) || !ReadWindow(arguments[1], window))
        return 1;
    bool passed = true;
    const int difference = LargestWindowDifference(frame, window);
    std::printf("the window's %dx%d pixels differ from the frame's %dx%d by at most %d/255\n", window.GetWidth(),
                window.GetHeight(), frame.GetWidth(), frame.GetHeight(), difference);
    if (difference >= kLeastDifference)
    {
        std::printf("orvex-windowcheck: the window does not show the frame\n");
        passed = false;
    }
    passed = DrawsGlyphs(window, BoxFrom(arguments + 2)) && passed;
    return passed ? 0 : 1;
}

int CheckShows(char** arguments)
{
    Image frame;
    Image window;
    if (!ReadFrame(arguments[0], frame) || !ReadWindow(arguments[1], window))
        return 1;
    const Box box = BoxFrom(arguments + 2);
    const double share = ShowingShare(frame, window, box.x, box.y, box.width, box.height, kShowingTolerance);
    std::printf("%.1f%% of the window's box at %d,%d (%dx%d) shows the frame's\n", share * 100.0, box.x, box.y,
                box.width, box.height);
    if (share >= kLeastShowingShare)
        return 0;
    std::printf("orvex-windowcheck: the box at %d,%d does not show the frame's\n", box.x, box.y);
    return 1;
}

int CheckGlyphs(int count, char** arguments)
{
    Image window;
    if (!ReadWindow(arguments[0], window))
        return 1;
    bool passed = true;
    for (int i = 1; i + 4 <= count; i += 4)
        passed = DrawsGlyphs(window, BoxFrom(arguments + i)) && passed;
    return passed ? 0 : 1;
}

int WritePicture(char** arguments)
{
    Image window;
    if (!ReadWindow(arguments[0], window))
        return 1;
    if (WritePngFile(arguments[1], window))
        return 0;
    std::fprintf(stderr, "orvex-windowcheck: '%s' cannot be written\n", arguments[1]);
    return 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: orvex-windowcheck FRAME WINDOW X Y WIDTH HEIGHT\n"
                         "       orvex-windowcheck -shows FRAME WINDOW X Y WIDTH HEIGHT\n"
                         "       orvex-windowcheck -glyphs WINDOW X Y WIDTH HEIGHT [X Y WIDTH HEIGHT]...\n"
                         "       orvex-windowcheck -png WINDOW PNG\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    SetMainThread();
    InitializeThreadMemory();
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "-shows") == 0)
        return argc == 8 ? CheckShows(argv + 2) : Usage();
    if (std::strcmp(mode, "-glyphs") == 0)
        return argc >= 7 && (argc - 3) % 4 == 0 ? CheckGlyphs(argc - 2, argv + 2) : Usage();
    if (std::strcmp(mode, "-png") == 0)
        return argc == 4 ? WritePicture(argv + 2) : Usage();
    return argc == 7 ? CheckWholeWindow(argv + 1) : Usage();
}
