#pragma once

#include <cstring>

// Whether the command line asks for the usage text (--help or -h). Looked at before the
// application object exists, so that the answer needs no display.
inline bool askedForHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}
