// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * scratch.h: a fuzz target's own working directory, as the game has one,
 * removed with what the target wrote into it when the run ends.
 */
#ifndef SCRATCH_H_INCLUDED
#define SCRATCH_H_INCLUDED

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "../support/temp_dir.h"

inline void enter_scratch_dir()
{
    static files::temp_dir dir("fuzz");
    if (chdir(dir.path().c_str()) != 0) {
        std::fprintf(stderr, "fuzz: no working directory\n");
        std::abort();
    }
}

#endif
