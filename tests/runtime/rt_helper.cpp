/*
 * rt_helper.cpp - a second process for the tests that need one: another
 * copy of the program, a copy that dies holding the lock, a start without
 * a display. Prints what it saw; its exit status is 0 when it saw what the
 * mode expects.
 */
#include "runtime/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "no-display") == 0)
        return InitCVIRTDll(argc, argv) == 0 ? 0 : 1;

    if (InitCVIRTDll(argc, argv) != 1)
        return 3;
    int found = -1;
    const int result = CheckForDuplicateAppInstance(1, &found);
    std::printf("result %d found %d\n", result, found);
    std::fflush(stdout);
    if (std::strcmp(mode, "second-copy") == 0)
        return result == 0 && found == 1 ? 0 : 1;
    if (std::strcmp(mode, "hold-and-die") == 0) {
        // Ends without releasing anything, as a crash would.
        std::_Exit(result == 0 && found == 0 ? 0 : 1);
    }
    return 2;
}
