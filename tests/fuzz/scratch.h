/*
 * scratch.h: a fuzz target's own working directory, as the game has one,
 * removed with the one file the target writes when the run ends.
 */
#ifndef SCRATCH_H_INCLUDED
#define SCRATCH_H_INCLUDED

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline void enter_scratch_dir(const char *file)
{
    static char dir[] = "/tmp/quadfall-fuzz-XXXXXX";
    static std::string left;
    left = file;
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::fprintf(stderr, "fuzz: no working directory\n");
        std::abort();
    }
    std::atexit([] {
        unlink(left.c_str());
        rmdir(dir);
    });
}

#endif
