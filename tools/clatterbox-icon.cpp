// Draws the application's icon as a PNG file of the given size:
//
//   clatterbox-icon SIZE FILE
//
// The build runs it for each size the icon theme gets and for the copy in the app's bundle.

#include "tools/icon/AppIcon.h"

#include <charconv>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    int size = 0;
    if (argc == 3) {
        std::string_view text(argv[1]);
        auto parsed = std::from_chars(text.data(), text.data() + text.size(), size);
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
            size = 0;
    }
    // Beyond a few thousand pixels an icon is a mistake, not a wish.
    if (size <= 0 || size > 4096) {
        std::fprintf(stderr, "usage: clatterbox-icon SIZE FILE (SIZE from 1 to 4096 pixels)\n");
        return 2;
    }
    if (!AppIcon::writePNG(size, argv[2])) {
        std::fprintf(stderr, "clatterbox-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
