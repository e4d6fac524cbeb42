// orvex-contactsheet SHEET LABEL FRAME [LABEL FRAME]...: writes the PNG frames
// as one contact sheet, a PNG file of labelled thumbnails in the given order.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/PlayRun/ContactSheet.h"
#include "Tools/PlayRun/FrameCheck.h"

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    // The program's name and SHEET make two arguments and each frame adds two, so a valid count is
    // even and at least 4.
    if (argc < 4 || argc % 2 != 0)
    {
        std::fprintf(stderr, "usage: orvex-contactsheet SHEET LABEL FRAME [LABEL FRAME]...\n");
        return 2;
    }
    // Both calls come before the first Image, whose memory the engine's manager provides.
    SetMainThread();
    InitializeThreadMemory();
    // Owns the pictures that `frames` points to. Holding them by unique_ptr keeps those pointers
    // valid when the vector grows.
    std::vector<std::unique_ptr<Image>> images;
    std::vector<ContactSheetFrame> frames;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        images.push_back(std::make_unique<Image>());
        if (!ReadPngFile(argv[i + 1], *images.back()))
        {
            std::fprintf(stderr, "orvex-contactsheet: '%s' is not a PNG picture\n", argv[i + 1]);
            return 1;
        }
        frames.push_back({argv[i], images.back().get()});
    }
    Image sheet;
    std::string error;
    // From here on, as for an unreadable frame, a failure exits with 1; 2 is kept for wrong usage.
    if (!ComposeContactSheet(frames, ORVEX_LABEL_FONT_FILE, sheet, error))
    {
        std::fprintf(stderr, "orvex-contactsheet: %s\n", error.c_str());
        return 1;
    }
    if (!WritePngFile(argv[1], sheet))
    {
        std::fprintf(stderr, "orvex-contactsheet: '%s' cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
